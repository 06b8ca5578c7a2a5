// frmToday.
#include "remind/TodayWindow.h"

#include "platform/Modeless.h"
#include "platform/Platform.h"
#include "platform/Twips.h"
#include "remind/AfterChanges.h"
#include "remind/DueReminderModel.h"
#include "remind/Snooze.h"
#include "remind/SnoozeButton.h"
#include "reportlist/ReportList.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace remind {

namespace {

// Shows the due reminders in a list with a summary and buttons that act on the selected rows.
// Everything runs through refresh(): a table change, the midnight timer and the window's own
// commands lead to it, and it reads the reminders anew, restarts the timer, fills the model and
// restores the selection. Selected rows are remembered by customer id, because row numbers mean
// nothing once the list is rebuilt. The commands collect those ids, hand them to functions that
// write to the table, and refresh at once.
constexpr double kWidths[] = {900, 1900, 1500, 1500, 4000};

} // namespace

TodayWindow::TodayWindow(store::CustomerTable &table, const ReminderRows &known, platform::Platform &platform,
                         store::DateTimeFormat format, QWidget *parent)
    : QDialog(parent)
    , m_table(table)
    , m_known(known)
    , m_platform(platform)
    , m_format(std::move(format))
{
    using platform::twips;
    setObjectName(QStringLiteral("frmToday"));
    setWindowTitle(tr("今日提醒"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);

    m_model = new DueReminderModel(m_table, this);
    m_list = new reportlist::ReportList(reportlist::ReportList::MenuOn::Press, this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setAccessibleName(tr("今日提醒"));
    m_list->setModel(m_model);
    // The scaled design width is only a lower bound: a header that needs more room, through its
    // font or its translation, gets it.
    for (int c = 0; c < 5; ++c)
        m_list->setColumnWidth(c, std::max(twips(kWidths[c]), m_list->horizontalHeader()->sectionSizeHint(c)));
    // A sample with two digits in month, day, hour, minute and second stands for a long date text,
    // so column 1 has room for the real ones in the user's format.
    m_list->widenToShow(1, store::generalDateTimeText(QDateTime(QDate(2088, 12, 28), QTime(23, 58, 58)), m_format));

    m_snooze = new SnoozeButton(this);
    m_clear = new QPushButton(tr("清除提醒"), this);
    m_clear->setObjectName(QStringLiteral("cmdClear"));
    auto *closeButton = new QPushButton(tr("关闭"), this);
    closeButton->setObjectName(QStringLiteral("cmdClose"));
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    // Enter belongs to the list (it opens the customer), never to a button.
    for (QPushButton *b : {static_cast<QPushButton *>(m_snooze), m_clear, closeButton})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_summary, 1);
    buttons->addWidget(m_snooze);
    buttons->addWidget(m_clear);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(twips(10380), twips(5400));
    platform::centreOnScreen(this);

    auto *open = new QAction(tr("查看"), m_list);
    open->setObjectName(QStringLiteral("mnuDetail"));
    open->setShortcuts({Qt::Key_Enter, Qt::Key_Return});
    // The shortcut works only while the list itself has the focus, so Enter on a button does not
    // open a customer.
    open->setShortcutContext(Qt::WidgetShortcut);
    m_list->addAction(open);
    connect(open, &QAction::triggered, this, &TodayWindow::openCurrent);
    connect(m_list, &reportlist::ReportList::listDoubleClicked, this, &TodayWindow::openCurrent);
    connect(m_snooze, &SnoozeButton::chosen, this, &TodayWindow::snooze);
    connect(m_clear, &QPushButton::clicked, this, &TodayWindow::clearReminders);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    // Connected after setModel(), which gives a view a new selection model; a connection made
    // earlier would be to the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TodayWindow::enableCommands);

    // Moves and sorts count too: the list holds the customers' places.
    m_refresh = afterChanges(m_table, this, [this]() { refresh(); });
    m_midnight = new QTimer(this);
    m_midnight->setObjectName(QStringLiteral("tmrMidnight"));
    // Fires once; refresh() starts it again for the next midnight.
    m_midnight->setSingleShot(true);
    // A coarse timer of fifteen hours may be three quarters of an hour off.
    m_midnight->setTimerType(Qt::PreciseTimer);
    connect(m_midnight, &QTimer::timeout, this, &TodayWindow::refresh);
    // Fills the list and starts the midnight timer, so it needs the model, the label and both
    // timers to exist already.
    refresh();
}

void TodayWindow::refresh()
{
    // This rebuild covers whatever change was waiting, so a pending one is dropped.
    m_refresh->stop();
    // Selection and current row are read before setReminders() replaces the rows they refer to.
    const std::vector<store::RowId> selected = selectedIds();
    const int currentRow = m_list->currentRow();
    const store::RowId current = currentRow >= 0 ? m_model->reminder(currentRow).id : store::kNoRowId;

    // The clock is read once, so the grouping of the rows and the wait until midnight rest on the
    // same moment. At 23:59:30 the timer gets 30000 + 1000 ms, that is 31 seconds.
    const QDateTime now = m_platform.clock.now();
    std::vector<DueReminder> due = dueReminders(m_table, m_known, now, m_format);
    // A second past midnight, so that the clock has surely turned the day.
    m_midnight->start(int(std::clamp<qint64>(now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0))) + 1000, 1000,
                                             qint64(25) * 3600 * 1000)));
    // Indexed by the group's number, in the order the summary names them: overdue, today, within
    // seven days. The groups must therefore stay numbered 0 to 2.
    qsizetype counts[3] = {};
    for (const DueReminder &d : due)
        ++counts[int(d.group)];
    // Moves the reminders out of due, so the counting has to come first.
    m_model->setReminders(std::move(due));
    m_summary->setText(tr("已过期 %1 个，今天 %2 个，七天内 %3 个").arg(counts[0]).arg(counts[1]).arg(counts[2]));
    reselect(selected, current);
    // Qt clears a selection without selectionChanged when a model is reset, so the buttons are not
    // left to that signal alone.
    enableCommands();
}

std::vector<store::RowId> TodayWindow::selectedIds() const
{
    std::vector<store::RowId> ids;
    for (const int r : m_list->selectedRowNumbers())
        ids.push_back(m_model->reminder(r).id);
    return ids;
}

// Finds the remembered customers in the rebuilt list and selects them wherever they now stand. A
// customer no longer listed simply drops out of the selection.
void TodayWindow::reselect(const std::vector<store::RowId> &ids, store::RowId current)
{
    if (ids.empty() && current == store::kNoRowId)
        return;
    const QSet<store::RowId> wanted(ids.begin(), ids.end());
    QItemSelection selection;
    int currentRow = -1;
    for (int r = 0, n = m_model->rowCount(); r < n; ++r) {
        const store::RowId id = m_model->reminder(r).id;
        if (id == current)
            currentRow = r;
        // Collects whole rows, from the first column to the last, and applies them in one step
        // after the loop.
        if (wanted.contains(id))
            selection.select(m_model->index(r, 0), m_model->index(r, m_model->columnCount() - 1));
    }
    QItemSelectionModel *model = m_list->selectionModel();
    // NoUpdate moves the current row without selecting it: the current row need not have been
    // among the selected ones.
    if (currentRow >= 0)
        model->setCurrentIndex(m_model->index(currentRow, 0), QItemSelectionModel::NoUpdate);
    // Replaces the selection as a whole; if none of the customers is listed any more, nothing
    // stays selected.
    model->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TodayWindow::snooze(int minutes)
{
    const std::vector<store::RowId> ids = selectedIds();
    if (ids.empty())
        return;
    // The qualified name is needed, since inside the class plain snooze means this method.
    remind::snooze(m_table, ids, snoozedUntil(m_platform.clock.now(), minutes), m_format);
    refresh(); // at once: the next command must see the list as it now is
}

void TodayWindow::clearReminders()
{
    const std::vector<store::RowId> ids = selectedIds();
    if (ids.empty())
        return;
    // Qualified for the same reason as in snooze(): the unqualified name would find the member.
    remind::clearReminders(m_table, ids);
    refresh();
}

void TodayWindow::openCurrent()
{
    const int row = m_list->currentRow();
    // There is no current row in an empty list, and then nothing is asked for.
    if (row >= 0)
        Q_EMIT customerOpened(m_model->reminder(row).id);
}

void TodayWindow::enableCommands()
{
    const bool any = m_list->selectionModel()->hasSelection();
    m_snooze->setEnabled(any);
    m_clear->setEnabled(any);
}

void TodayWindow::done(int result)
{
    QDialog::done(result);
    // Deletion waits for the event loop, so the code that closed the window can still return
    // through it.
    deleteLater();
}

} // namespace remind
