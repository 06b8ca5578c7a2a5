// What is due: overdue reminders, today's and the next seven days' (今日提醒).
#pragma once

#include "store/CustomerTable.h"
#include "store/DateTimeText.h"

#include <QDateTime>
#include <QStringView>

#include <optional>
#include <vector>

namespace remind {

class ReminderRows;

/**
 * Reads reminder cells back as moments. Only a text that is exactly what the
 * program writes for a moment (its general date-time text) is one: another form
 * never comes due, so it is no reminder. For formats made only of numbers and
 * separators the text is read by hand, which is many times faster than QDateTime
 * and a table may hold a distinct reminder text for every customer.
 */
class ReminderTimeReader final
{
public:
    explicit ReminderTimeReader(store::DateTimeFormat format);

    /// The moment as seconds on a local wall clock counted from the start of
    /// Julian day 0, or nothing when `text` is not a general date-time text.
    std::optional<qint64> secondsOf(QStringView text) const;
    static qint64 secondsOf(const QDateTime &moment);

private:
    enum class Field : char { Year, Month, Day, Hour, Minute, Second, Literal };
    struct Token {
        Field field = Field::Literal;
        int digits = 0; // 0: one or two digits, no leading zero
        QChar literal;
    };
    static std::optional<std::vector<Token>> compile(const QString &format);
    std::optional<qint64> readSlowly(QStringView text) const;

    store::DateTimeFormat m_format;
    std::optional<std::vector<Token>> m_date;
    std::optional<std::vector<Token>> m_time;
};

enum class DueGroup { Overdue, Today, NextWeek };

struct DueReminder {
    qint64 at = 0; // as ReminderTimeReader gives it
    DueGroup group = DueGroup::Overdue;
    qsizetype row = -1;
    store::RowId id = store::kNoRowId;
};

/**
 * The reminders still to come that matter now, sorted by time (then table
 * order): overdue ones (a moment already past that was never raised), those
 * later today from the present second on, and those of the seven days after
 * today. Finds the wanted texts among the table's distinct reminder texts, and
 * their rows among the rows `known` gives.
 */
std::vector<DueReminder> dueReminders(const store::CustomerTable &table, const ReminderRows &known,
                                      const QDateTime &now, const store::DateTimeFormat &format);

/// How many customers have an overdue reminder: no row is read.
qsizetype overdueCount(const store::CustomerTable &table, const QDateTime &now, const store::DateTimeFormat &format);

/// "清除提醒": empties the reminder time of the customers with `ids`, as one user
/// step. Customers deleted since are passed over. Returns how many it changed.
qsizetype clearReminders(store::CustomerTable &table, const std::vector<store::RowId> &ids);

} // namespace remind
