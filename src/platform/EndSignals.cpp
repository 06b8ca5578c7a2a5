// The signals that end a program, through a pipe into the event loop.
#include "platform/EndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The pipe is made once per process and never closed: a handler may run at any
// moment until the process is gone, on any of its threads.
int g_pipe[2] = {-1, -1};

extern "C" void onEndSignal(int signal)
{
    // Only what is safe in a handler: one write, errno as it was.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(g_pipe[1], &number, 1);
    errno = saved;
}

bool catchEndSignals()
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {
    };
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // Calls under way on other threads (a save's writes) go on as if nothing came.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace

EndSignals::EndSignals(QObject *parent)
    : QObject(parent)
{
    // Without a pipe (no file descriptors left) the signals keep their default:
    // they end the program as before, which is all that can be done then.
    if (!catchEndSignals())
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readPipe);
}

EndSignals::~EndSignals() = default;

void EndSignals::readPipe()
{
    unsigned char numbers[64];
    ssize_t got = 0;
    while ((got = ::read(g_pipe[0], numbers, sizeof numbers)) > 0) {
        if (m_received != 0)
            continue;
        m_received = numbers[0];
        Q_EMIT ending(m_received);
    }
}

} // namespace platform
