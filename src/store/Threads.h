// Threads the program starts, for a system that may have none left to give.
#pragma once

#include <QThread>

#include <memory>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace store {

/**
 * A thread that runs one piece of work and ends. Where the system cannot make a
 * thread (the process's address space or thread count used up: `ulimit -v`,
 * `ulimit -u`), startOrRunHere() does the work on the calling thread instead, so
 * that nobody waits for a thread that never came. done() follows either way.
 */
class WorkThread final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkThread)

public:
    template<typename Work>
    explicit WorkThread(Work &&work, QObject *parent = nullptr)
        : QThread(parent)
        , m_work(std::make_unique<WorkOf<std::decay_t<Work>>>(std::forward<Work>(work)))
    {
        connect(this, &QThread::finished, this, &WorkThread::done, Qt::DirectConnection);
    }
    ~WorkThread() override;

    /// Starts the thread; true when the work runs on it. False when no thread
    /// could be made: the work has then been done here before this returns.
    bool startOrRunHere();

Q_SIGNALS:
    /// The work has ended: emitted as the thread finishes (as finished() is), or,
    /// when it ran on the calling thread, from that thread's event loop once the
    /// call that started it has returned.
    void done();

protected:
    void run() override { m_work->run(); }

private:
    struct Work {
        virtual ~Work() = default;
        virtual void run() = 0;
    };
    template<typename F> struct WorkOf final : Work {
        explicit WorkOf(F f)
            : function(std::move(f))
        { }
        void run() override { function(); }
        F function;
    };
    std::unique_ptr<Work> m_work;
};

/// Whether the system gives the process one more thread now: asked before handing
/// work to a thread of Qt's own that Qt would wait for without end should it not
/// come (its D-Bus connection, its pools).
bool canMakeThread();

/**
 * Makes up to `count` threads of `pool` now, while the system can still make
 * them, and keeps them for the pool's life (they no longer expire), the pool
 * never growing past them; returns how many it made. A QThreadPool that cannot
 * make the thread for a job loses the job, and whoever waits for it waits for
 * ever: with its threads made beforehand no job needs a new one. With none made
 * (0), the pool must not be given a job.
 */
int keepPoolThreads(QThreadPool &pool, int count);

} // namespace store
