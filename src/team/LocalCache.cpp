// The last state of the team's list this copy saw, kept in its data directory.
#include "team/LocalCache.h"

#include "store/CustomerTable.h"
#include "store/DataFile.h"
#include "store/PrivateFile.h"
#include "store/Threads.h"

#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <memory>

namespace team {

using store::CustomerTable;

LocalCache::LocalCache(CustomerTable &table, QString path, std::function<bool()> mayWrite, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_path(std::move(path))
    , m_mayWrite(std::move(mayWrite))
    , m_timer(new QTimer(this))
{
    // Others' changes come all day: one write for each quiet spell is enough.
    m_timer->setSingleShot(true);
    m_timer->setInterval(10000);
    connect(m_timer, &QTimer::timeout, this, &LocalCache::writeLater);
    m_table.onAnyChange(this, &LocalCache::changed);
    // The team's whole list, for this copy alone: a cache an older version left
    // readable by others is taken back (a new one is made the owner's alone).
    store::restrictToOwner(m_path);
}

// A write under way is waited for, but a change still waiting for the timer is not saved here;
// flush() does that.
LocalCache::~LocalCache()
{
    waitForWrite();
}

void LocalCache::setDelay(int ms)
{
    m_timer->setInterval(ms);
}

void LocalCache::changed()
{
    // A running timer is left alone, so steady changes cannot put the write off: with changes at
    // 0, 3 and 9 seconds it still comes at 10.
    if (!m_timer->isActive())
        m_timer->start();
}

void LocalCache::waitForWrite()
{
    // Blocks without running the event loop, so `written` and the thread's deletion come later and
    // `m_writing` may still be set on return.
    if (m_writing)
        m_writing->wait();
}

void LocalCache::writeLater()
{
    if (m_writing) {
        m_timer->start(); // one write at a time
        return;
    }
    if (!m_mayWrite())
        return;
    auto error = std::make_shared<QString>();
    auto ok = std::make_shared<bool>(false);
    auto *thread = new store::WorkThread([rows = m_table.snapshot(), path = m_path, error, ok] {
        *ok = store::SaveDataSnapshot(rows, path, store::DataFormat(), error.get());
    });
    thread->setParent(this); // a cache that goes first still takes the finished thread along
    connect(thread, &store::WorkThread::done, this, [this, thread, error, ok] {
        thread->deleteLater();
        Q_EMIT written(*ok, *error);
    });
    m_writing = thread;
    thread->startOrRunHere(); // written here, now, where no thread can be made
}

bool LocalCache::flush(QString *error)
{
    // Stopping the timer and waiting first keeps two writers off the same path. When writing is
    // not allowed, nothing is saved and the result is still true.
    m_timer->stop();
    waitForWrite();
    if (!m_mayWrite())
        return true;
    return store::SaveDataFile(m_table, m_path, store::DataFormat(), error);
}

bool LocalCache::read(CustomerTable &table, const QString &path, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = tr("本机没有团队数据库的副本。");
        return false;
    }
    const store::LoadResult result = store::LoadDataFile(table, path, store::DataFormat());
    if (!result.ok() && error)
        *error = tr("无法读取本机的副本：%1").arg(result.error);
    return result.ok();
}

} // namespace team
