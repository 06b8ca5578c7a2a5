// The reminder window, the tray icon, the desktop's notification and the overdue notice.
#include "remind/ReminderPresenter.h"

#include "platform/Autostart.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "remind/DesktopNotifier.h"
#include "remind/OverdueNotice.h"
#include "remind/ReminderService.h"
#include "remind/ReminderWindow.h"
#include "remind/TrayIcon.h"
#include "store/CustomerTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <QToolButton>
#include <QWidget>

namespace remind {

// Carries the reminder service's due() signal to what the user sees, and turns clicks there into
// signals for the main window. The reminder window and the overdue notice work from construction
// on; notifyOnDesktop() and showInTray() each add one more listener to due() when called. The rows
// in that signal are table positions, good only while the table's rows stay as they are. This
// object is a child of the main window and goes with it.
ReminderPresenter::ReminderPresenter(store::CustomerTable &table, ReminderService &reminders,
                                     platform::Platform &platform, store::DateTimeFormat format, QString dataDirectory,
                                     QWidget &window, QStatusBar &bar)
    : QObject(&window)
    , m_table(table)
    , m_reminders(reminders)
    , m_platform(platform)
    , m_format(std::move(format))
    , m_dataDirectory(std::move(dataDirectory))
    , m_window(window)
    , m_startCommand {QCoreApplication::applicationFilePath()}
{
    setObjectName(QStringLiteral("reminderPresenter"));
    // Connected before the notifier and the tray, so it runs first: when they hear of the same
    // rows, the reminder window has already replaced those reminder cells with "已提醒".
    connect(&m_reminders, &ReminderService::due, this, &ReminderPresenter::announce);
    m_overdue = new OverdueNotice(m_table, m_platform.clock, m_format, &bar);
    bar.addPermanentWidget(m_overdue);
    connect(m_overdue, &QToolButton::clicked, this, &ReminderPresenter::todayRequested);
}

ReminderPresenter::~ReminderPresenter() = default;

// A closed reminder window is deleted only when the event loop runs, so the pointer may still lead
// to one that is hidden. Testing visibility as well as null makes a new window in that case.
void ReminderPresenter::announce(const std::vector<qsizetype> &customers)
{
    // A window still open takes the new customers too: no reminder is lost.
    if (!m_remindWindow || !m_remindWindow->isVisible())
        m_remindWindow = new ReminderWindow(m_table, m_platform, reminderSoundPath(), m_format, &m_window);
    m_remindWindow->announce(customers);
}

void ReminderPresenter::notifyOnDesktop(const QDBusConnection &bus)
{
    // A second call would connect another notifier to due() and announce each reminder twice.
    if (m_notifier)
        return;
    m_notifier = new DesktopNotifier(bus, m_table, m_platform.clock, m_format, m_window.windowIcon(), this);
    m_notifier->setObjectName(QStringLiteral("desktopNotifier"));
    connect(&m_reminders, &ReminderService::due, m_notifier, &DesktopNotifier::notify);
    connect(m_notifier, &DesktopNotifier::openRequested, this, &ReminderPresenter::showReminders);
    // A click on the notification itself: 今日提醒, with the main window.
    connect(m_notifier, &DesktopNotifier::notificationClicked, this, [this] {
        Q_EMIT showMainWindowRequested();
        Q_EMIT todayRequested();
    });
}

void ReminderPresenter::showReminders()
{
    // With no reminder window open there is nothing else to bring forward, so the main window is
    // asked for even when it is already showing.
    if (m_window.isMinimized() || m_window.isHidden() || !m_remindWindow || !m_remindWindow->isVisible())
        Q_EMIT showMainWindowRequested();
    // Comes after the request above, so that the reminder window is raised last.
    if (m_remindWindow && m_remindWindow->isVisible()) {
        m_remindWindow->raise();
        m_remindWindow->activateWindow();
    }
}

void ReminderPresenter::showInTray()
{
    if (m_tray)
        return;
    m_tray = new TrayIcon(m_table, m_platform.clock, m_format, m_window.windowIcon(), this);
    connect(m_tray, &TrayIcon::showRequested, this, &ReminderPresenter::showMainWindowRequested);
    connect(m_tray, &TrayIcon::quitRequested, this, &ReminderPresenter::quitRequested);
    // The loop needs one pointer type, which these three signals share.
    for (auto signal :
         {&store::CustomerTable::rowsChanged, &store::CustomerTable::rowsInserted, &store::CustomerTable::rowsRemoved})
        connect(&m_table, signal, m_tray, &TrayIcon::recountSoon);
    connect(&m_table, &store::CustomerTable::cellChanged, m_tray, &TrayIcon::recountSoon);
    connect(&m_table, &store::CustomerTable::reset, m_tray, &TrayIcon::recountSoon);
    connect(&m_reminders, &ReminderService::due, m_tray, &TrayIcon::recountSoon);
    m_tray->show();
}

void ReminderPresenter::setAutostart(bool on)
{
    QString error;
    const bool done = on ? platform::Autostart::turnOn(m_startCommand, &error) : platform::Autostart::turnOff(&error);
    // Passes on the state read back rather than the one asked for, so after a failed change
    // listeners still get the real one, and they get it before the warning appears.
    Q_EMIT autostartChanged(platform::Autostart::isOn());
    if (!done)
        m_platform.messageBoxes.warning(&m_window, platform::applicationTitle(),
                                        (on ? tr("无法设置登录时自动启动。") : tr("无法取消登录时自动启动。"))
                                            + QLatin1Char('\n') + error);
}

// Looked up each time a reminder window is made: a sound file added later is used from the next
// window on, while an open window keeps the path it was given.
QString ReminderPresenter::reminderSoundPath() const
{
    const QString name = QStringLiteral("提醒声音.wav");
    // Only a file: a directory or a FIFO of that name would leave the reminders silent.
    const QString inData = QDir(m_dataDirectory).filePath(name);
    if (QFileInfo(inData).isFile())
        return inData;
    return platform::findResource(name);
}

} // namespace remind
