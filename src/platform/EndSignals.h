// SIGTERM, SIGHUP and SIGINT: the system asking the program to end, told in the event loop.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

/**
 * The signals with which a desktop, a terminal or the system ends a program:
 * SIGTERM (logging out, shutting down, `kill`), SIGHUP (its terminal closed) and
 * SIGINT (Ctrl+C in that terminal). From the moment this is made they no longer
 * end the process: the handler only writes the signal's number into a pipe, and
 * ending() is emitted from the event loop of the thread that made this, where the
 * program can save and end as it does at the end of the desktop session.
 *
 * Nothing is done inside the handler, so a signal may come at any moment, in the
 * middle of a save too, and cut nothing. Once caught they stay caught until the
 * process ends, also after this object goes: a second signal, or one during the
 * program's last steps, never ends it half-way (SIGKILL still does).
 */
class EndSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EndSignals)

public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;

    /// The first of the signals that came, or 0.
    int received() const { return m_received; }

Q_SIGNALS:
    /// The first signal that came; later ones are not told again.
    void ending(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    int m_received = 0;
};

} // namespace platform
