// The program's icon in the desktop's system tray.
#pragma once

#include "store/DateTimeText.h"

#include <QSystemTrayIcon>

class QAction;
class QTimer;

namespace platform {
class Clock;
}
namespace store {
class CustomerTable;
}

namespace remind {

/**
 * Shows how many reminders today still holds in its tooltip, brought up to date
 * when reminders change and every minute (the day moves on). A click asks for the
 * main window; its menu offers the main window and "退出".
 */
class TrayIcon final : public QSystemTrayIcon
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)

public:
    TrayIcon(const store::CustomerTable &table, platform::Clock &clock, store::DateTimeFormat format, const QIcon &icon,
             QObject *parent = nullptr);
    ~TrayIcon() override;

    /// Counts today's remaining reminders again, soon (many changes, one count).
    void recountSoon();
    /// Counts them now.
    void recount();
    QAction *quitAction() const { return m_quit; }

Q_SIGNALS:
    void showRequested();
    void quitRequested();

private:
    const store::CustomerTable &m_table;
    platform::Clock &m_clock;
    store::DateTimeFormat m_format;
    QTimer *m_recount = nullptr;
    QTimer *m_everyMinute = nullptr;
    QAction *m_quit = nullptr;
};

} // namespace remind
