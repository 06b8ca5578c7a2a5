// frmStats: scope choice, figure labels and the four charts.
#include "stats/StatsWindow.h"

#include "platform/Platform.h"
#include "stats/Charts.h"
#include "store/Threads.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace stats {

// Builds the statistics window and keeps its labels and four charts in step with the customers in
// scope. Showing the window or choosing another scope leads straight to recompute, while table
// notices go through a one-second timer first. recompute takes a snapshot on the window's thread,
// has a worker thread count it, and passes the result to showFigures, which fills the labels and
// charts and then emits figuresShown. m_thread marks a running computation and m_again remembers a
// request made meanwhile, so two never run at once. The constructor computes nothing itself.
StatsWindow::StatsWindow(store::CustomerTable &table, platform::Platform &platform, store::DateTimeFormat format,
                         std::function<Scope()> visibleList, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_table(table)
    , m_platform(platform)
    , m_format(std::move(format))
    , m_visibleList(std::move(visibleList))
{
    setObjectName(QStringLiteral("frmStats"));
    setWindowTitle(tr("统计"));
    // Closing destroys the window, so a plain pointer to it must not be used after close().
    setAttribute(Qt::WA_DeleteOnClose);

    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("cboScope"));
    // The order matters: recompute and noteListChange test for index 1, the current list.
    m_scope->addItems({tr("全部客户"), tr("当前列表")});
    auto *scopeLabel = new QLabel(tr("范围(&R)："), this);
    scopeLabel->setBuddy(m_scope);
    auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    m_revenue = label("lblRevenueTotal");
    m_handled = label("lblHandled");
    m_pending = label("lblPending");
    m_state = label("lblState");
    auto *top = new QHBoxLayout;
    top->addWidget(scopeLabel);
    top->addWidget(m_scope);
    top->addSpacing(fontMetrics().height());
    for (QLabel *l : {m_revenue, m_handled, m_pending}) {
        top->addWidget(l);
        top->addSpacing(fontMetrics().height());
    }
    top->addStretch();
    top->addWidget(m_state);

    m_groups = new GroupChart(this);
    m_status = new StatusChart(this);
    m_ratings = new RatingChart(this);
    m_months = new MonthChart(this);
    auto *grid = new QGridLayout;
    grid->addWidget(buildPanel(tr("各分组收入"), m_groups, "chartGroups"), 0, 0, 2, 1);
    grid->addWidget(buildPanel(tr("已处理与待处理"), m_status, "chartStatus"), 0, 1);
    grid->addWidget(buildPanel(tr("星级与潜力"), m_ratings, "chartRatings"), 1, 1);
    grid->addWidget(buildPanel(tr("每月客户（近24个月）"), m_months, "chartMonths"), 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid, 1);
    const int line = fontMetrics().height();
    resize(line * 58, line * 44);
    if (parent) {
        // Over the main window, within its screen.
        QRect frame(QPoint(), size());
        frame.moveCenter(parent->window()->geometry().center());
        const QRect room = parent->window()->screen()->availableGeometry();
        // std::clamp needs its lower bound not above its upper one, which a window larger than the
        // screen would break. The std::max then makes both bounds the room's left or top edge, so
        // the title bar's corner stays reachable.
        move(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width())),
             std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height())));
    }

    m_delay = new QTimer(this);
    m_delay->setObjectName(QStringLiteral("tmrRecompute"));
    m_delay->setSingleShot(true);
    m_delay->setInterval(kRecomputeDelayMs);
    connect(m_delay, &QTimer::timeout, this, &StatsWindow::recompute);
    // Connected after the items are added, because adding the first one already changes the
    // current index and would start a computation before the window is shown.
    connect(m_scope, &QComboBox::currentIndexChanged, this, &StatsWindow::recompute);
    // The table's notices (a sort among them: scattered removals come as a
    // reorder too).
    connect(&m_table, &store::CustomerTable::cellChanged, this, &StatsWindow::noteChange);
    connect(&m_table, &store::CustomerTable::rowsInserted, this, &StatsWindow::noteChange);
    connect(&m_table, &store::CustomerTable::rowsRemoved, this, &StatsWindow::noteChange);
    connect(&m_table, &store::CustomerTable::rowsChanged, this, &StatsWindow::noteChange);
    connect(&m_table, &store::CustomerTable::layoutChanged, this, &StatsWindow::noteChange);
    connect(&m_table, &store::CustomerTable::reset, this, &StatsWindow::noteChange);
}

// Only the connections from the thread to this window are cut. The one to the thread's own
// deleteLater stays, which is how the thread is freed after the window has gone.
StatsWindow::~StatsWindow()
{
    // A computation still running ends on its own and deletes its thread; it
    // holds only its own snapshot.
    if (m_thread)
        disconnect(m_thread, nullptr, this, nullptr);
}

// The title serves three times: as the box's heading, the chart's accessible name and the
// suggested file name in saveChart. The actions belong to the chart, so the chart pointer they
// capture is valid whenever they can fire. Laying the chart out in the box also makes the box its
// parent.
QWidget *StatsWindow::buildPanel(const QString &title, Chart *chart, const char *name)
{
    chart->setObjectName(QLatin1String(name));
    chart->setAccessibleName(title);
    auto *box = new QGroupBox(title, this);
    auto *copy = new QAction(tr("复制图表"), chart);
    copy->setObjectName(QStringLiteral("mnuCopyChart"));
    auto *save = new QAction(tr("保存为图片…"), chart);
    save->setObjectName(QStringLiteral("mnuSaveChart"));
    connect(copy, &QAction::triggered, this, [this, chart]() { copyChart(chart); });
    connect(save, &QAction::triggered, this, [this, chart, title]() { saveChart(chart, title); });
    chart->addActions({copy, save});
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QAction *action : {copy, save}) {
        auto *button = new QToolButton(box);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        buttons->addWidget(button);
    }
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(chart, 1);
    layout->addLayout(buttons);
    return box;
}

// noteChange drops changes while the window is hidden, so each showing has to take the figures
// afresh.
void StatsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    recompute();
}

void StatsWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc closes the window, as it closes a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A running timer is not restarted, so a steady stream of changes can't put the computation off:
// changes at 0, 400 and 900 ms give one at about 1000 ms.
void StatsWindow::noteChange()
{
    // Many changes in a row (an import, a mark over a million rows) make one
    // computation, at most a second after the first of them.
    if (isVisible() && !m_delay->isActive())
        m_delay->start();
}

void StatsWindow::noteListChange()
{
    if (m_scope->currentIndex() == 1)
        noteChange();
}

void StatsWindow::recompute()
{
    // The figures are about to be taken from the present state, so a pending delayed run would
    // only repeat the work.
    m_delay->stop();
    if (m_thread) {
        // Any number of requests during a run leave this one flag, and so cause one further run.
        m_again = true;
        return;
    }
    m_again = false;
    const bool visibleOnly = m_scope->currentIndex() == 1 && m_visibleList;
    // The scope is taken here, on the window's thread, since the worker must not read the live
    // table or call m_visibleList. With no such function set, the whole table is used. Worker and
    // done handler share scope and result, which therefore outlive the window if it closes early.
    auto scope = std::make_shared<Scope>(visibleOnly ? m_visibleList() : Scope::wholeTable(m_table));
    auto result = std::make_shared<Figures>();
    const QDate today = m_platform.clock.now().date();
    m_state->setText(tr("正在计算…"));
    auto *thread = new store::WorkThread(
        [scope, result, today, format = m_format]() { *result = computeFigures(*scope, today, format); });
    // Set before the start, so that the done handler's reset comes after it even if the work ends
    // at once.
    m_thread = thread;
    connect(thread, &store::WorkThread::done, thread, &QObject::deleteLater);
    connect(thread, &store::WorkThread::done, this, [this, result]() {
        // Cleared before recompute is called below; otherwise that call would see a computation
        // still running and only set m_again.
        m_thread = nullptr;
        showFigures(*result);
        if (m_again)
            recompute();
    });
    thread->startOrRunHere();
}

// m_figures is replaced first and the signal sent last, so whoever receives figuresShown finds
// figures(), the labels and the charts in agreement.
void StatsWindow::showFigures(const Figures &figures)
{
    m_figures = figures;
    m_revenue->setText(store::totalRevenueText(figures.revenue));
    m_handled->setText(tr("已处理：") + countAndShare(figures.handled, figures.customers));
    m_pending->setText(tr("待处理：") + countAndShare(figures.pending, figures.customers));
    m_state->setText(tr("共 %1 位客户，%2 个分组").arg(figures.customers).arg(figures.groupCount));
    m_groups->setFigures(figures);
    m_status->setFigures(figures);
    m_ratings->setFigures(figures);
    m_months->setFigures(figures);
    Q_EMIT figuresShown();
}

void StatsWindow::copyChart(Chart *chart)
{
    m_platform.clipboard.setImage(chart->picture());
}

void StatsWindow::saveChart(Chart *chart, const QString &title)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QString path = m_platform.fileDialogs.saveFileName(this, tr("保存为图片"), QDir(folder).filePath(title + u".png"),
                                                       tr("PNG 图片 (*.png)"));
    if (path.isEmpty())
        return;
    // "a.PNG" is kept as it is, while "report.v2" becomes "report.v2.png". The path has then
    // changed, so an existing file needs a question of its own.
    if (QFileInfo(path).suffix().compare(u"png", Qt::CaseInsensitive) != 0) {
        path += QStringLiteral(".png");
        // The dialog asked about the name typed, not about this one.
        if (QFileInfo::exists(path)
            && !m_platform.messageBoxes.confirm(this, tr("提示"),
                                                tr("%1 已存在。\n要替换它吗？").arg(QDir::toNativeSeparators(path))))
            return;
    }
    // The picture is drawn only now, after the dialogs, so it shows the figures of a computation
    // that ended while they were open.
    if (!chart->picture().save(path, "PNG"))
        m_platform.messageBoxes.warning(this, tr("统计"),
                                        tr("无法保存图片：\n%1\n\n请检查文件夹是否存在、是否可写，以及磁盘空间。")
                                            .arg(QDir::toNativeSeparators(path)));
}

} // namespace stats
