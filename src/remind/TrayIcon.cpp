// The tray icon.
#include "remind/TrayIcon.h"

#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "remind/ReminderCheck.h"
#include "store/CustomerTable.h"

#include <QMenu>
#include <QTimer>

namespace remind {

// Keeps the tray icon's tooltip in step with the reminders left today and turns clicks and menu
// choices into signals, leaving the main window and the program's end to whoever receives them.
// recount() does the counting and is reached from the constructor, from a minute timer and from a
// short single-shot timer that recountSoon() starts. The table is only read.
TrayIcon::TrayIcon(const store::CustomerTable &table, platform::Clock &clock, store::DateTimeFormat format,
                   const QIcon &icon, QObject *parent)
    : QSystemTrayIcon(icon, parent)
    , m_table(table)
    , m_clock(clock)
    , m_format(std::move(format))
    , m_recount(new QTimer(this))
    , m_everyMinute(new QTimer(this))
{
    setObjectName(QStringLiteral("trayIcon"));
    m_recount->setSingleShot(true);
    m_recount->setInterval(500);
    connect(m_recount, &QTimer::timeout, this, &TrayIcon::recount);
    m_everyMinute->setInterval(60 * 1000);
    connect(m_everyMinute, &QTimer::timeout, this, &TrayIcon::recount);
    m_everyMinute->start();

    // The menu has no parent window: the tray shows it on its own.
    auto *menu = new QMenu;
    menu->setObjectName(QStringLiteral("mnuTray"));
    QAction *show = menu->addAction(tr("显示主窗口"));
    show->setObjectName(QStringLiteral("mnuTrayShow"));
    connect(show, &QAction::triggered, this, &TrayIcon::showRequested);
    menu->addSeparator();
    m_quit = menu->addAction(tr("退出"));
    m_quit->setObjectName(QStringLiteral("mnuTrayExit"));
    connect(m_quit, &QAction::triggered, this, &TrayIcon::quitRequested);
    setContextMenu(menu);

    connect(this, &QSystemTrayIcon::activated, this, [this](ActivationReason reason) {
        // Other reasons, such as Context for the click that opens the menu, must not bring up the
        // main window.
        if (reason == Trigger || reason == DoubleClick)
            Q_EMIT showRequested();
    });
    recount();
}

TrayIcon::~TrayIcon()
{
    // setContextMenu() does not take ownership and the menu has no parent, so it is deleted here.
    delete contextMenu();
}

void TrayIcon::recountSoon()
{
    // A running timer is not restarted. Changes that keep coming therefore cannot put the count
    // off: it happens about 500 ms after the first of them.
    if (!m_recount->isActive())
        m_recount->start();
}

void TrayIcon::recount()
{
    const qsizetype left = remind::remindersLeftToday(m_table, m_clock.now(), m_format);
    // Zero has a sentence of its own instead of a count of 0.
    const QString today = left > 0 ? tr("今天还有 %1 个提醒").arg(left) : tr("今天没有待提醒的客户");
    setToolTip(platform::applicationTitle() + QLatin1Char('\n') + today);
}

} // namespace remind
