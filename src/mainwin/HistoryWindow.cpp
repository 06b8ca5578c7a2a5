// frmHistory: the version list, the comparison on a thread, the restore button.
#include "mainwin/HistoryWindow.h"

#include "history/VersionKeeper.h"
#include "mainwin/CustomerListModel.h"
#include "platform/Modeless.h"
#include "platform/Platform.h"
#include "store/CustomerRow.h"
#include "store/CustomerTable.h"
#include "store/Threads.h"

#include <QBrush>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mainwin {

namespace {

// The name says path, but the data is the row's index into m_list; chosenVersion() reads it back.
constexpr int kPathRole = Qt::UserRole;
constexpr qsizetype kShown = 100; // rows listed of each kind of difference
const QColor kChangedCell(255, 236, 150);
const QColor kUnreadable(192, 0, 0);

// Below 1 MB the size is rounded up to whole KB, so 1 byte gives 1 KB, 1025 bytes give 2 KB and an
// empty file gives 0 KB. From 1 MB on it has one decimal: 1572864 bytes give 1.5 MB.
QString sizeText(qint64 bytes)
{
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(std::max<qint64>((bytes + 1023) / 1024, bytes > 0 ? 1 : 0));
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

QTreeWidget *makeList(QWidget *parent, const char *name, const QStringList &headers)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setRootIsDecorated(false);
    // Rows of one height spare the view from measuring each one.
    list->setUniformRowHeights(true);
    list->setHeaderLabels(headers);
    list->setAllColumnsShowFocus(true);
    return list;
}

} // namespace

/// A comparison under way: the thread writes, the window reads once it ends.
struct HistoryWindow::Job {
    QString path;
    store::DataFormat format;
    // The table as it was when the comparison began; the thread works on this and not on the live
    // table.
    store::TableSnapshot present;
    history::CompareProgress progress;
    // Raised by the window while the thread runs, hence atomic.
    std::atomic<bool> cancel = false;
    // Not atomic: the window reads result and error after the thread's done() and not before.
    history::Comparison result;
    // Empty means the comparison succeeded.
    QString error;
};

// The table, the version keeper and the platform are held by reference and must outlive the
// window.
HistoryWindow::HistoryWindow(store::CustomerTable &table, history::VersionKeeper &versions,
                             platform::Platform &platform, store::DateTimeFormat dateTime, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_table(table)
    , m_versions(versions)
    , m_platform(platform)
    , m_dateTime(std::move(dateTime))
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(tr("历史版本"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    // Closing destroys the window, and with it goes any comparison still running (see the
    // destructor).
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 620);
    platform::centreOnScreen(this); // as the program's other windows open

    auto *layout = new QVBoxLayout(this);
    auto *where = new QLabel(
        tr("程序在修改前自动保存的客户数据，保存在 %1").arg(QDir::toNativeSeparators(m_versions.folder())), this);
    where->setObjectName(QStringLiteral("lblFolder"));
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(where);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    m_listView = makeList(splitter, "lstVersions", {tr("时间"), tr("类型"), tr("客户数"), tr("大小")});
    m_listView->setAccessibleName(tr("历史版本"));
    auto *lower = new QWidget(splitter);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    m_summary = new QLabel(tr("请选择一个版本，与当前的客户资料比较。"), lower);
    m_summary->setObjectName(QStringLiteral("lblCompare"));
    m_summary->setWordWrap(true);
    m_progress = new QProgressBar(lower);
    m_progress->setObjectName(QStringLiteral("prgCompare"));
    // Progress is counted in thousandths.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->hide();
    // The kind of change takes column 0, so a customer's cell c stands in column c + 1.
    m_differences = makeList(lower, "lstDifferences", QStringList {tr("变化")} + CustomerListModel::columnHeaders());
    m_differences->setAccessibleName(tr("不同之处"));
    lowerLayout->addWidget(m_summary);
    lowerLayout->addWidget(m_progress);
    lowerLayout->addWidget(m_differences);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_restore = new QPushButton(tr("恢复此版本"), this);
    m_restore->setObjectName(QStringLiteral("cmdRestore"));
    // Stays disabled until the chosen version has been read and compared without error.
    m_restore->setEnabled(false);
    auto *close = new QPushButton(tr("关闭"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(m_restore);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(100);
    // The thread touches no widget: it writes its progress to the job, and this timer fetches it.
    // With reading at 1000 and comparing at 500 the bar stands at 600 + 200 = 800.
    connect(m_progressTimer, &QTimer::timeout, this, [this]() {
        // Reading is the longer half of the work: it fills the bar's first 60%.
        if (m_job)
            m_progress->setValue(m_job->progress.reading.load() * 6 / 10 + m_job->progress.comparing.load() * 4 / 10);
    });
    connect(m_listView, &QTreeWidget::currentItemChanged, this, &HistoryWindow::chosen);
    connect(m_restore, &QPushButton::clicked, this, &HistoryWindow::askToRestore);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);
    // A version kept while the window is open appears at once; refresh() also starts the
    // comparison of the chosen one anew.
    connect(&m_versions, &history::VersionKeeper::versionKept, this, &HistoryWindow::refresh);
    refresh();
}

HistoryWindow::~HistoryWindow()
{
    // Raises the cancel flag first, so that the wait below is short.
    stopCompare();
    // Comparisons given up may still be ending: they are children of the window.
    for (QThread *thread : findChildren<QThread *>(Qt::FindDirectChildrenOnly))
        thread->wait();
}

// Rebuilds the list from the folder and finds the earlier choice again by its path, since indexes
// shift when a version is added or goes.
void HistoryWindow::refresh()
{
    const history::VersionInfo *was = chosenVersion();
    // Copied, because the pointer leads into m_list, which is replaced below.
    const QString chosenPath = was ? was->path : QString();
    // Without this, clearing and filling the list could call chosen() while the rows and m_list do
    // not match.
    const QSignalBlocker quiet(m_listView);
    m_listView->clear();
    m_list = history::listVersions(m_versions.folder());
    QTreeWidgetItem *again = nullptr;
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        const history::VersionInfo &v = m_list[i];
        auto *item = new QTreeWidgetItem(m_listView);
        // The rows are in the order of m_list and each carries its index there.
        item->setData(0, kPathRole, qlonglong(i));
        item->setText(0, store::generalDateTimeText(v.time, m_dateTime));
        item->setText(3, sizeText(v.bytes));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        if (v.readable) {
            item->setText(1, history::kindText(v.kind));
            item->setText(2, QString::number(v.customers));
        } else {
            item->setText(1, tr("无法读取"));
            item->setText(2, QStringLiteral("—"));
            for (int c = 0; c < 4; ++c) {
                item->setForeground(c, kUnreadable);
                item->setToolTip(c, QStringLiteral("%1\n%2").arg(v.fileName, v.problem));
            }
        }
        if (v.path == chosenPath)
            again = item;
    }
    for (int c = 0; c < 3; ++c)
        m_listView->resizeColumnToContents(c);
    if (again) {
        m_listView->setCurrentItem(again);
        // The signals are blocked here, so setCurrentItem() alone would not reach chosen().
        chosen(again); // the table may have changed since: compare anew
    } else {
        // Nothing was chosen, or the chosen version is gone: the old differences are cleared and
        // the hint is shown.
        chosen(nullptr);
    }
}

// The pointer leads into m_list and is good until the next refresh(). Null when no row is current
// or its index is out of range.
const history::VersionInfo *HistoryWindow::chosenVersion() const
{
    const QTreeWidgetItem *item = m_listView ? m_listView->currentItem() : nullptr;
    if (!item)
        return nullptr;
    const qsizetype i = item->data(0, kPathRole).toLongLong();
    return i >= 0 && i < m_list.size() ? &m_list[i] : nullptr;
}

void HistoryWindow::chosen(QTreeWidgetItem *item)
{
    // Comes first, so that a comparison of the version chosen before cannot fill the list cleared
    // below.
    stopCompare();
    m_differences->clear();
    // The item tells merely whether there is a choice; the version itself is looked up through the
    // list's current row, which is already the new one when the signal comes.
    const history::VersionInfo *v = item ? chosenVersion() : nullptr;
    // compareEnded() enables it again once this version proves readable.
    m_restore->setEnabled(false);
    if (!v) {
        m_summary->setText(m_list.isEmpty()
                               ? tr("还没有历史版本。每次启动后和每天第一次保存前，以及删除超过 10 位客户之前，"
                                    "程序都会自动保存一个。")
                               : tr("请选择一个版本，与当前的客户资料比较。"));
        return;
    }
    if (!v->readable) {
        m_summary->setText(tr("无法读取这个文件：%1").arg(v->problem));
        return;
    }
    startCompare(v->path);
}

// Expects that no comparison is current; chosen() has stopped the last one. The job is shared by
// the window, the thread's work and the done handler, so it lives as long as any of them needs it.
void HistoryWindow::startCompare(const QString &path)
{
    auto job = std::make_shared<Job>();
    job->path = path;
    job->format = m_versions.format();
    // Taken on the window's thread, so that the user can go on changing the table meanwhile.
    job->present = m_table.snapshot();
    m_job = job;
    m_summary->setText(tr("正在读取并比较……"));
    m_progress->setValue(0);
    m_progress->show();
    m_progressTimer->start();
    // The work holds the job and not the window, so a comparison that was given up touches nothing
    // of the window's.
    auto *thread = new store::WorkThread([job]() {
        job->result = history::compareVersion(job->path, job->format, job->present, &job->error, &job->progress,
                                              &job->cancel, kShown);
    });
    // As a child of the window the thread is found, and waited for, by the destructor.
    thread->setParent(this);
    // With the window as context the handler runs on the window's thread, where widgets may be
    // touched.
    connect(thread, &store::WorkThread::done, this, [this, thread, job]() {
        thread->deleteLater();
        compareEnded(job);
    });
    // Started last, when m_job, the parent and the connection are in place, so that no done() is
    // missed.
    thread->startOrRunHere();
}

void HistoryWindow::stopCompare()
{
    // Given up, not waited for: the thread sees the flag soon and ends by
    // itself; its result is passed over (see compareEnded).
    if (!m_job)
        return;
    m_job->cancel = true;
    // Letting go of the job is what marks it as given up; the thread keeps its own share until it
    // ends.
    m_job.reset();
    m_progressTimer->stop();
    m_progress->hide();
}

void HistoryWindow::compareEnded(const std::shared_ptr<Job> &job)
{
    // When the user picks A and then B, A's end arrives while m_job is B's job, and must change
    // neither the progress bar nor the list.
    if (job != m_job)
        return; // one that was given up
    m_job.reset();
    m_progressTimer->stop();
    m_progress->hide();
    if (!job->error.isEmpty()) {
        m_summary->setText(tr("无法读取这个版本：%1").arg(job->error));
        // The current row is the version compared: another choice would have replaced m_job, and
        // the check above would have returned.
        if (QTreeWidgetItem *item = m_listView->currentItem()) {
            item->setText(1, tr("无法读取"));
            item->setToolTip(1, job->error);
            for (int c = 0; c < 4; ++c)
                item->setForeground(c, kUnreadable);
        }
        return;
    }
    showComparison(job->result);
    // While a restore runs the button stays disabled; restoreEnded() then enables it.
    m_restore->setEnabled(!m_restoring);
}

void HistoryWindow::showComparison(const history::Comparison &c)
{
    if (c.added + c.removed + c.changed == 0) {
        m_summary->setText(tr("这个版本与当前的客户资料相同。"));
        return;
    }
    QString text = tr("与当前相比：这个版本之后新增 %1 位客户，删除 %2 位，修改 %3 位。")
                       .arg(c.added)
                       .arg(c.removed)
                       .arg(c.changed);
    // The counts are totals, while the lists hold the first kShown of each kind. With 250
    // customers added and 100 listed, the text says that the lists are cut.
    if (c.added > c.firstAdded.size() || c.removed > c.firstRemoved.size() || c.changed > c.firstChanged.size())
        text += tr("下面每类只列出前 %1 位；修改过的格子标为黄色。").arg(kShown);
    else
        text += tr("修改过的格子标为黄色。");
    m_summary->setText(text);
    for (const history::Comparison::Change &change : c.firstChanged)
        addDifference(tr("修改"), change.after, change.before);
    for (const QString &line : c.firstAdded)
        addDifference(tr("新增"), line);
    for (const QString &line : c.firstRemoved)
        addDifference(tr("删除"), line);
    for (int column = 0; column < m_differences->columnCount(); ++column)
        m_differences->resizeColumnToContents(column);
}

// Adds one row, with the cells of line. A null before means there is nothing to compare with, as
// for customers added or removed, and then no cell is marked.
void HistoryWindow::addDifference(const QString &what, const QString &line, const QString &before)
{
    auto *item = new QTreeWidgetItem(m_differences);
    item->setText(0, what);
    const store::CustomerRow now = store::CustomerRow::fromLine(line);
    const store::CustomerRow then = store::CustomerRow::fromLine(before);
    for (int cell = 0; cell < store::kColumnCount; ++cell) {
        const store::Column column = store::columnAt(cell);
        item->setText(cell + 1, now.cell(column).toString());
        // The null test is needed: before parses to a row even when it is null, and its cells
        // would then count as different.
        if (!before.isNull() && now.cell(column) != then.cell(column)) {
            item->setBackground(cell + 1, kChangedCell);
            item->setToolTip(cell + 1, tr("这个版本中：%1").arg(then.cell(column).toString()));
        }
    }
}

void HistoryWindow::askToRestore()
{
    const history::VersionInfo *v = chosenVersion();
    if (!v || !v->readable || m_restoring)
        return;
    const QString question = tr("用 %1 的版本（%2 位客户）替换当前的 %3 位客户？\n\n"
                                "替换前，当前的客户资料会先保存为一个历史版本。")
                                 .arg(store::generalDateTimeText(v->time, m_dateTime))
                                 .arg(v->customers)
                                 .arg(m_table.rowCount());
    if (!m_platform.messageBoxes.confirm(this, tr("提示"), question))
        return;
    // Set before the signal, since a directly connected slot may call restoreEnded() before the
    // emit returns.
    m_restoring = true;
    m_restore->setEnabled(false);
    Q_EMIT restoreRequested(v->path);
}

// To be called after a failed restore as well as a successful one: until then m_restoring keeps
// askToRestore() from asking again.
void HistoryWindow::restoreEnded()
{
    m_restoring = false;
    // If a comparison is still running, the button waits for compareEnded() to enable it.
    m_restore->setEnabled(chosenVersion() && !m_job && chosenVersion()->readable);
}

} // namespace mainwin
