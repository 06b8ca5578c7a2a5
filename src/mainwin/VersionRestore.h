// 历史版本's 恢复: a kept version read on a thread, then the table replaced by its rows in one step.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

class QMainWindow;

namespace platform {
struct Platform;
}
namespace store {
class CustomerTable;
struct DataFormat;
} // namespace store

namespace mainwin {

/**
 * Replaces the table by the rows of a kept version of the data file. The
 * version is read on a thread of its own; a version that cannot be read is told
 * over `window` and changes nothing. The replacement is one step, which 撤销
 * takes back, ids and all; the table's reset keeps a version of the present
 * rows first.
 */
class VersionRestore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VersionRestore)

public:
    VersionRestore(store::CustomerTable &table, platform::Platform &platform, QMainWindow &window);
    ~VersionRestore() override;

    /// Reads the version at `path`, written in `format`; nothing while one is read.
    void start(const QString &path, const store::DataFormat &format);
    /// Whether a version is being read.
    bool isRunning() const { return m_thread != nullptr; }
    /// Waits for a version being read (the window is closing).
    void wait();

Q_SIGNALS:
    /// The version has been read, or could not be.
    void ended();
    /// Within the step that replaced the table: what shows the table follows it.
    void tableReplaced();

private:
    store::CustomerTable &m_table;
    platform::Platform &m_platform;
    QMainWindow &m_window;
    QPointer<QThread> m_thread;
};

} // namespace mainwin
