// The per-second reminder check: which reminder texts have come due.
#pragma once

#include "store/DateTimeText.h"

#include <QDateTime>
#include <QStringList>

#include <optional>
#include <vector>

namespace store {
class CustomerTable;
}

namespace remind {

/**
 * A reminder is due in the second whose general date-time text equals its cell,
 * exactly. Each check looks at every second after the previous check up to the
 * present one, so a late tick loses nothing; the first check, and the first after
 * the clock went back, look at the present second only (a time already past when
 * it was set stays unraised). A check costs one text conversion and one lookup a
 * second, whatever the size of the table.
 */
class ReminderCheck final
{
public:
    ReminderCheck(const store::CustomerTable &table, store::DateTimeFormat format);

    /// The reminder texts due since the previous check, up to `now`.
    QStringList due(const QDateTime &now);

private:
    const store::CustomerTable &m_table;
    store::DateTimeFormat m_format;
    std::optional<QDateTime> m_last;
};

/// How many customers still have a reminder to come today: from the present
/// second to midnight. Reads the distinct reminder texts, not the rows.
qsizetype remindersLeftToday(const store::CustomerTable &table, const QDateTime &now,
                             const store::DateTimeFormat &format);

/// Rows (ascending) whose reminder cell holds one of `texts`.
std::vector<qsizetype> rowsWithReminder(const store::CustomerTable &table, const QStringList &texts);

} // namespace remind
