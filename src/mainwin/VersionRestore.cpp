// 历史版本's 恢复: a kept version read on a thread, then the table replaced by its rows in one step.
#include "mainwin/VersionRestore.h"

#include "history/VersionFile.h"
#include "platform/MessageBoxes.h"
#include "platform/Platform.h"
#include "store/CustomerTable.h"
#include "store/DataFile.h"
#include "store/Threads.h"
#include "store/UserStep.h"

#include <QDir>
#include <QMainWindow>
#include <QStatusBar>

#include <memory>

namespace mainwin {

VersionRestore::VersionRestore(store::CustomerTable &table, platform::Platform &platform, QMainWindow &window)
    : QObject(&window)
    , m_table(table)
    , m_platform(platform)
    , m_window(window)
{ }

VersionRestore::~VersionRestore()
{
    wait();
}

void VersionRestore::wait()
{
    if (m_thread)
        m_thread->wait();
}

void VersionRestore::start(const QString &path, const store::DataFormat &format)
{
    if (m_thread)
        return; // one at a time
    auto loaded = std::make_shared<history::LoadedVersion>();
    QThread *const windowThread = thread();
    auto *worker = new store::WorkThread([loaded, path, format, windowThread]() {
        *loaded = history::loadVersion(path, format);
        if (loaded->table)
            loaded->table->moveToThread(windowThread); // handed over to the window's thread
    });
    worker->setParent(this);
    m_thread = worker;
    connect(worker, &store::WorkThread::done, this, [this, worker, loaded, path]() {
        worker->deleteLater();
        m_thread = nullptr;
        Q_EMIT ended();
        if (!loaded->table) {
            m_platform.messageBoxes.warning(&m_window, platform::applicationTitle(),
                                            tr("无法读取这个历史版本：\n%1\n\n原因：%2\n\n客户资料没有改变。")
                                                .arg(QDir::toNativeSeparators(path), loaded->error));
            return;
        }
        const qsizetype rows = loaded->table->rowCount();
        {
            // One step: 撤销 brings back the table as it was before, ids and all.
            store::UserStep step(m_table, tr("恢复历史版本"));
            m_table.takeRowsOf(*loaded->table);
            Q_EMIT tableReplaced();
        }
        m_window.statusBar()->showMessage(tr("已恢复历史版本，共 %1 位客户").arg(rows), 5000);
    });
    worker->startOrRunHere();
}

} // namespace mainwin
