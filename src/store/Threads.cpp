// Threads the program starts: each start checked, the work done here without one.
#include "store/Threads.h"

#include <QMetaObject>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

namespace store {

WorkThread::~WorkThread() = default;

bool WorkThread::startOrRunHere()
{
    start();
    // A thread that could not be made is neither running nor finished (Qt has
    // said so on the terminal); one that was made is one or the other.
    if (isRunning() || isFinished())
        return true;
    m_work->run();
    QMetaObject::invokeMethod(this, &WorkThread::done, Qt::QueuedConnection);
    return false;
}

bool canMakeThread()
{
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

int keepPoolThreads(QThreadPool &pool, int count)
{
    pool.setExpiryTimeout(-1);
    pool.setMaxThreadCount(count);
    // Shared with the jobs: one that comes after the deadline below finds them still.
    auto started = std::make_shared<QSemaphore>();
    auto release = std::make_shared<QSemaphore>();
    int made = 0;
    while (made < count) {
        // The pool cannot tell that its thread failed (the job is lost, the thread
        // counted as busy for ever): the system is asked first, a moment before.
        if (!canMakeThread())
            break;
        pool.start([started, release]() {
            started->release();
            release->acquire(); // each job holds its thread until all are made
        });
        // A thread that can be made at all starts at once; the deadline only covers
        // one that another thread took the last room from since the question.
        if (!started->tryAcquire(1, 30000)) {
            release->release(); // should it start after all, it ends at once
            break;
        }
        ++made;
    }
    release->release(made);
    pool.setMaxThreadCount(std::max(made, 1));
    return made;
}

} // namespace store
