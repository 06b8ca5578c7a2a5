// Reminders as notifications of the desktop's own notification service.
#pragma once

#include "store/CustomerTable.h"
#include "store/DateTimeText.h"

#include <QDBusConnection>
#include <QHash>
#include <QIcon>
#include <QObject>

#include <vector>

namespace platform {
class Clock;
}

namespace remind {

/**
 * Posts one notification "客户提醒" for each batch of customers that came due,
 * naming at most five of them, with the actions "打开" and "10 分钟后再提醒". The
 * second puts the reminders of every customer the notification named off by ten
 * minutes. Every call on the bus is asynchronous: where no session bus or no
 * notification service exists, nothing happens and nothing waits. Answers are
 * taken only from the notification service itself and only for notifications
 * this program posted.
 */
class DesktopNotifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotifier)

public:
    DesktopNotifier(const QDBusConnection &bus, store::CustomerTable &table, platform::Clock &clock,
                    store::DateTimeFormat format, QIcon icon, QObject *parent = nullptr);

    /// Posts the notification for these customers (rows of the table, ascending).
    void notify(const std::vector<qsizetype> &rows);

    /// The text of the notification for these customers.
    QString bodyText(const std::vector<qsizetype> &rows) const;

    static constexpr int kNamedCustomers = 5;
    static constexpr int kSnoozeMinutes = 10;

Q_SIGNALS:
    /// "打开": the user wants the reminder window.
    void openRequested();
    /// A click on the notification itself (its default action).
    void notificationClicked();
    /// "10 分钟后再提醒" gave `count` customers their new time.
    void snoozed(qsizetype count);

private Q_SLOTS:
    // Signals of the notification service (string-based: the bus knows no other).
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    store::CustomerTable &m_table;
    platform::Clock &m_clock;
    store::DateTimeFormat m_format;
    QIcon m_icon;
    /// The customers each posted notification named, by the service's id.
    QHash<uint, std::vector<store::RowId>> m_posted;
    /// Whether the service reads the body as markup; assumed until it says.
    bool m_markup = true;
};

} // namespace remind
