// frmHistory: the kept versions of the data file, each compared with the table.
#pragma once

#include "history/VersionCompare.h"
#include "history/VersionFile.h"
#include "store/DateTimeText.h"

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {
struct Platform;
}
namespace store {
class CustomerTable;
}
namespace history {
class VersionKeeper;
}

namespace mainwin {

/**
 * Lists the versions in 历史版本/ (newest first: time, kind, customers, size) and
 * compares the chosen one with the table as it is, by QQ number, on a thread of
 * its own with progress: how many customers were added, removed and changed
 * since, and the first of each, the changed cells marked. "恢复此版本" asks, then
 * emits restoreRequested(); the main window does the rest. Modeless.
 */
class HistoryWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryWindow)

public:
    HistoryWindow(store::CustomerTable &table, history::VersionKeeper &versions, platform::Platform &platform,
                  store::DateTimeFormat dateTime, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    /// Reads the folder again, keeping the chosen version chosen.
    void refresh();
    /// Whether a comparison is under way (tests wait for it to end).
    bool isComparing() const { return m_job != nullptr; }
    /// The restore asked for has ended (either way): the button is free again.
    void restoreEnded();

Q_SIGNALS:
    void restoreRequested(const QString &path);

private:
    struct Job;
    void chosen(QTreeWidgetItem *item);
    void startCompare(const QString &path);
    void stopCompare();
    void compareEnded(const std::shared_ptr<Job> &job);
    void showComparison(const history::Comparison &c);
    void addDifference(const QString &what, const QString &line, const QString &before = {});
    void askToRestore();
    const history::VersionInfo *chosenVersion() const;

    store::CustomerTable &m_table;
    history::VersionKeeper &m_versions;
    platform::Platform &m_platform;
    store::DateTimeFormat m_dateTime;
    QList<history::VersionInfo> m_list;
    QTreeWidget *m_listView = nullptr;
    QLabel *m_summary = nullptr;
    QProgressBar *m_progress = nullptr;
    QTreeWidget *m_differences = nullptr;
    QPushButton *m_restore = nullptr;
    QTimer *m_progressTimer = nullptr;
    std::shared_ptr<Job> m_job;
    bool m_restoring = false;
};

} // namespace mainwin
