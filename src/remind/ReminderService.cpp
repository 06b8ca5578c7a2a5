// The reminder service.
#include "remind/ReminderService.h"

#include "platform/Clock.h"

#include <QTimer>

namespace remind {

// Runs a one-second timer whose ticks ask the check for due texts, turn them into rows and emit
// those. Construction leaves the timer stopped until start().
ReminderService::ReminderService(const store::CustomerTable &table, platform::Clock &clock,
                                 store::DateTimeFormat format, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_clock(clock)
    , m_check(table, std::move(format))
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ReminderService::check);
}

void ReminderService::start()
{
    m_timer->start();
}

void ReminderService::stop()
{
    m_timer->stop();
}

bool ReminderService::isActive() const
{
    return m_timer->isActive();
}

void ReminderService::check()
{
    // Moves the check's last second forward, so what is filtered out below is not offered again by
    // the next tick.
    const QStringList texts = m_check.due(m_clock.now());
    if (texts.isEmpty())
        return;
    std::vector<qsizetype> rows = rowsWithReminder(m_table, texts);
    // With no function set, every customer rings.
    if (m_ringsHere)
        std::erase_if(rows, [this](qsizetype r) { return !m_ringsHere(m_table.rowId(r)); });
    if (!rows.empty())
        Q_EMIT due(rows);
}

} // namespace remind
