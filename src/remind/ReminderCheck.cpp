// The reminder check.
#include "remind/ReminderCheck.h"

#include "remind/DueReminders.h"
#include "store/CustomerTable.h"

#include <QSet>

namespace remind {

ReminderCheck::ReminderCheck(const store::CustomerTable &table, store::DateTimeFormat format)
    : m_table(table)
    , m_format(std::move(format))
{ }

QStringList ReminderCheck::due(const QDateTime &now)
{
    const QDateTime second = now.addMSecs(-now.time().msec());
    QDateTime from = second; // the first second to look at
    if (m_last && *m_last < second)
        from = m_last->addSecs(1);
    m_last = second;

    QStringList texts;
    const qint64 seconds = from.secsTo(second) + 1;
    if (seconds <= qint64(m_table.reminderTextCount()) + 1) {
        // The usual case: a second or two since the last tick.
        for (QDateTime at = from; at <= second; at = at.addSecs(1)) {
            const QString text = store::generalDateTimeText(at, m_format);
            if (m_table.reminderCount(text) > 0 && !texts.contains(text))
                texts.append(text);
        }
        return texts;
    }
    // A long gap (the machine slept, the clock jumped ahead): fewer reminder texts
    // than seconds, so each text is read as a moment and kept when it falls in the
    // gap and is written exactly as that moment's text.
    const ReminderTimeReader reader(m_format);
    const qint64 first = ReminderTimeReader::secondsOf(from);
    const qint64 last = ReminderTimeReader::secondsOf(second);
    for (const QString &text : m_table.reminderTexts()) {
        const std::optional<qint64> at = reader.secondsOf(text);
        if (at && *at >= first && *at <= last)
            texts.append(text);
    }
    return texts;
}

qsizetype remindersLeftToday(const store::CustomerTable &table, const QDateTime &now,
                             const store::DateTimeFormat &format)
{
    // Today's texts begin with today's date (alone, it is midnight, already past
    // unless it is midnight now): only those are read as moments.
    const QString today = store::generalDateTimeText(QDateTime(now.date(), QTime(0, 0)), format);
    const ReminderTimeReader reader(format);
    const qint64 present = ReminderTimeReader::secondsOf(now.addMSecs(-now.time().msec()));
    const qint64 tomorrow = ReminderTimeReader::secondsOf(QDateTime(now.date().addDays(1), QTime(0, 0)));
    qsizetype count = 0;
    for (const QString &text : table.reminderTexts()) {
        if (!text.startsWith(today) || (text.size() > today.size() && text[today.size()] != u' '))
            continue;
        const std::optional<qint64> at = reader.secondsOf(text);
        if (at && *at >= present && *at < tomorrow)
            count += table.reminderCount(text);
    }
    return count;
}

std::vector<qsizetype> rowsWithReminder(const store::CustomerTable &table, const QStringList &texts)
{
    std::vector<qsizetype> rows;
    if (texts.isEmpty())
        return rows;
    const QSet<QString> wanted(texts.begin(), texts.end());
    for (qsizetype r = 0, n = table.rowCount(); r < n; ++r) {
        const QStringView cell = table.cell(r, store::Column::RemindAt);
        if (!cell.isEmpty() && wanted.contains(cell.toString()))
            rows.push_back(r);
    }
    return rows;
}

} // namespace remind
