// How due reminders reach the user: the reminder window, the tray, the desktop's notification.
#pragma once

#include "store/DateTimeText.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <vector>

class QDBusConnection;
class QStatusBar;
class QWidget;

namespace platform {
struct Platform;
}
namespace store {
class CustomerTable;
}

namespace remind {

class DesktopNotifier;
class OverdueNotice;
class ReminderService;
class ReminderWindow;
class TrayIcon;

/**
 * Shows what the reminder service finds due over `window`: the reminder window
 * (opened, or brought forward with the new customers added), the tray icon with
 * today's remaining reminders, the desktop's notification, and the overdue
 * notice in the status bar; and keeps the desktop's autostart entry. What only
 * the main window can do comes up as signals.
 */
class ReminderPresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderPresenter)

public:
    /// The overdue notice goes into `bar`; the reminder sound is looked for in
    /// `dataDirectory` first.
    ReminderPresenter(store::CustomerTable &table, ReminderService &reminders, platform::Platform &platform,
                      store::DateTimeFormat format, QString dataDirectory, QWidget &window, QStatusBar &bar);
    ~ReminderPresenter() override;

    /// The program's icon in the system tray, with today's remaining reminders in
    /// its tooltip. Made at start where the desktop has a tray.
    void showInTray();
    /// Whether the tray icon is there.
    bool isInTray() const { return m_tray != nullptr; }
    /// Due reminders also go to the desktop's notification service on `bus`.
    void notifyOnDesktop(const QDBusConnection &bus);
    /// "打开" of a notification: the reminder window comes forward, and the main
    /// window too when it is minimised or in the tray.
    void showReminders();

    /// "登录时自动启动": writes or removes the desktop's autostart entry; a failure
    /// is told in a message box. The entry starts `command` (set by the program:
    /// this executable, with --data-dir when its data directory is not the usual).
    void setAutostart(bool on);
    void setStartCommand(QStringList command) { m_startCommand = std::move(command); }
    const QStringList &startCommand() const { return m_startCommand; }
    /// Where the reminder sound is: a file in the data directory, else the
    /// program's own (platform::findResource); empty when there is none.
    QString reminderSoundPath() const;

Q_SIGNALS:
    /// The main window shown, restored and in front.
    void showMainWindowRequested();
    /// "今日提醒" asked for (the overdue notice, a click on the notification).
    void todayRequested();
    /// "退出" in the tray's menu.
    void quitRequested();
    /// The autostart entry was written or removed: `on` is whether it is there now.
    void autostartChanged(bool on);

private:
    void announce(const std::vector<qsizetype> &customers);

    store::CustomerTable &m_table;
    ReminderService &m_reminders;
    platform::Platform &m_platform;
    store::DateTimeFormat m_format;
    QString m_dataDirectory;
    QWidget &m_window;
    QStringList m_startCommand;
    OverdueNotice *m_overdue = nullptr;
    TrayIcon *m_tray = nullptr;
    DesktopNotifier *m_notifier = nullptr;
    QPointer<ReminderWindow> m_remindWindow;
};

} // namespace remind
