// The reminder service: the one-second timer and the check behind it.
#pragma once

#include "remind/ReminderCheck.h"
#include "store/CustomerTable.h"

#include <QObject>

#include <functional>

#include <vector>

class QTimer;

namespace platform {
class Clock;
}

namespace remind {

/**
 * Ticks every second ("Timer1") from start() to stop() and tells its listeners
 * (the reminder window, the desktop notification, the tray) which customers came
 * due since the last tick. A tick after the machine slept reports everything whose
 * second passed while it slept, once. The clock is injected.
 */
class ReminderService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderService)

public:
    ReminderService(const store::CustomerTable &table, platform::Clock &clock, store::DateTimeFormat format,
                    QObject *parent = nullptr);

    void start();
    void stop();
    bool isActive() const;

    /// One tick: due() with the rows (ascending) whose time came, when there are any.
    void check();
    /// Only customers for whom this says yes ring here (team mode: the reminder was
    /// set on this copy); the others' reminders show in 今日提醒 only.
    void setRingsHere(std::function<bool(store::RowId)> ringsHere) { m_ringsHere = std::move(ringsHere); }

Q_SIGNALS:
    /// Customers, by row, whose reminder came due in this tick. Listeners run in
    /// the order they connected, within the tick: the table does not change between
    /// the check and them.
    void due(const std::vector<qsizetype> &rows);

private:
    const store::CustomerTable &m_table;
    platform::Clock &m_clock;
    ReminderCheck m_check;
    QTimer *m_timer = nullptr;
    std::function<bool(store::RowId)> m_ringsHere;
};

} // namespace remind
