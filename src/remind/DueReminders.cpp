// Reminders by when they come: overdue, today, the next seven days.
#include "remind/DueReminders.h"

#include "remind/ReminderRows.h"
#include "store/UserStep.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

namespace remind {

namespace {

// Finds the customers whose reminder has passed or comes within the next seven days, counts the
// overdue ones and clears reminders. ReminderTimeReader compiles the date and time formats once
// and reads texts by them; a format it cannot compile goes through QDateTime instead. Both ways
// give Julian day times 86400 plus the seconds of the day, with no time zone, so times compare as
// plain integers. dueReminders() and overdueCount() work from the table's distinct texts, and only
// the former then walks rows.
constexpr qint64 kDay = 86400;

// QChar::isDigit() would also take digits of other scripts, which the subtraction of '0' in
// secondsOf() would turn into wrong numbers.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

// The formats are compiled from m_format because `format` has been moved from, so the class must
// declare m_format before m_date and m_time.
ReminderTimeReader::ReminderTimeReader(store::DateTimeFormat format)
    : m_format(std::move(format))
    , m_date(compile(m_format.date))
    , m_time(compile(m_format.time))
{ }

// Splits a format into number fields and single literal characters: "yyyy/M/d" becomes year, '/',
// month, '/', day. Nothing is returned for a format it does not cover, which sends secondsOf() to
// readSlowly(); an empty format gives an empty list, not nothing.
std::optional<std::vector<ReminderTimeReader::Token>> ReminderTimeReader::compile(const QString &format)
{
    struct Known {
        QLatin1String pattern;
        Field field;
        // 0 stands for one or two digits without a leading zero.
        int digits;
    };
    // clang-format off
    static const Known known[] = {
        {QLatin1String("yyyy"), Field::Year, 4},
        {QLatin1String("MM"), Field::Month, 2},  {QLatin1String("M"), Field::Month, 0},
        {QLatin1String("dd"), Field::Day, 2},    {QLatin1String("d"), Field::Day, 0},
        {QLatin1String("HH"), Field::Hour, 2},   {QLatin1String("H"), Field::Hour, 0},
        {QLatin1String("mm"), Field::Minute, 2}, {QLatin1String("m"), Field::Minute, 0},
        {QLatin1String("ss"), Field::Second, 2}, {QLatin1String("s"), Field::Second, 0},
    };
    // clang-format on
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (!c.isLetter()) {
            // Quoted text and digits among the separators are left to QDateTime.
            if (c == u'\'' || isDigit(c))
                return std::nullopt;
            tokens.push_back({Field::Literal, 0, c});
            ++i;
            continue;
        }
        // The whole run of one letter is matched at once, so "MMM" is not taken for "MM" followed
        // by "M".
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        const QStringView letters = QStringView(format).sliced(i, run);
        const auto match
            = std::find_if(std::begin(known), std::end(known), [&](const Known &k) { return letters == k.pattern; });
        // Names of months and days, two-digit years, AM/PM: read by QDateTime.
        if (match == std::end(known))
            return std::nullopt;
        // Two numbers side by side cannot be told apart without their widths.
        if (!tokens.empty() && tokens.back().field != Field::Literal)
            return std::nullopt;
        tokens.push_back({match->field, match->digits, {}});
        i += run;
    }
    return tokens;
}

std::optional<qint64> ReminderTimeReader::secondsOf(QStringView text) const
{
    if (!m_date || !m_time)
        return readSlowly(text);
    // A month or day the format lacks stays -1, which QDate::isValid() refuses; a missing time
    // field counts as 0. `pos` is shared by both calls of `read`, so the time goes on where the
    // date ended.
    int values[6] = {-1, -1, -1, 0, 0, 0};
    qsizetype pos = 0;
    const auto read = [&](const std::vector<Token> &tokens) {
        for (const Token &t : tokens) {
            if (t.field == Field::Literal) {
                if (pos >= text.size() || text[pos] != t.literal)
                    return false;
                ++pos;
                continue;
            }
            const qsizetype start = pos;
            const qsizetype most = t.digits == 0 ? 2 : t.digits;
            int value = 0;
            // The width limit also keeps `value` from overflowing. For "M", "12" gives 12 and "03"
            // is refused below; of "123" only "12" is taken, and the leftover 3 fails at whatever
            // must follow.
            while (pos < text.size() && pos - start < most && isDigit(text[pos]))
                value = value * 10 + (text[pos++].unicode() - u'0');
            const qsizetype count = pos - start;
            // "M" is written without a leading zero, "MM" always with two digits.
            if (count == 0 || (t.digits == 0 && count == 2 && text[start] == u'0')
                || (t.digits != 0 && count != t.digits))
                return false;
            values[int(t.field)] = value;
        }
        return true;
    };
    if (!read(*m_date))
        return std::nullopt;
    const int year = values[0], month = values[1], day = values[2];
    if (!QDate::isValid(year, month, day))
        return std::nullopt;
    // A text that ends after the date means midnight, and the time values keep their zeros.
    if (pos < text.size()) {
        // Midnight is written as the date alone, so a time of 0:00:00 is another form.
        if (text[pos++] != u' ' || !read(*m_time) || pos != text.size())
            return std::nullopt;
        if (values[3] > 23 || values[4] > 59 || values[5] > 59 || values[3] + values[4] + values[5] == 0)
            return std::nullopt;
    }
    // For a time of 9:30:00 the day's part is 9 * 3600 + 30 * 60 = 34200.
    return QDate(year, month, day).toJulianDay() * kDay + values[3] * 3600 + values[4] * 60 + values[5];
}

std::optional<qint64> ReminderTimeReader::readSlowly(QStringView text) const
{
    const QString whole = text.toString();
    QDateTime at = QDateTime::fromString(whole, m_format.date + QLatin1Char(' ') + m_format.time);
    if (!at.isValid())
        at = QDateTime(QDate::fromString(whole, m_format.date), QTime(0, 0));
    // QDateTime is laxer than the fast reader, so the moment is written out again and must give
    // the very same text; both ways thus hold to the written form.
    if (!at.isValid() || store::generalDateTimeText(at, m_format) != whole)
        return std::nullopt;
    return secondsOf(at);
}

// Milliseconds are dropped: at 9:30:00.999 a reminder for 9:30:00 is not yet less than the
// present, and turns overdue at 9:30:01.
qint64 ReminderTimeReader::secondsOf(const QDateTime &moment)
{
    return moment.date().toJulianDay() * kDay + moment.time().msecsSinceStartOfDay() / 1000;
}

std::vector<DueReminder> dueReminders(const store::CustomerTable &table, const ReminderRows &known,
                                      const QDateTime &now, const store::DateTimeFormat &format)
{
    const qint64 present = ReminderTimeReader::secondsOf(now);
    // On 5 March at 14:00, `tomorrow` is 6 March 0:00 and `end` is 13 March 0:00, itself excluded,
    // so 12 March is the last day listed.
    const qint64 tomorrow = (now.date().toJulianDay() + 1) * kDay;
    const qint64 end = tomorrow + 7 * kDay;

    // The wanted texts, from the distinct ones: far fewer than the rows. The
    // views point into `texts`, which lives as long as they are used.
    const ReminderTimeReader reader(format);
    const QStringList texts = table.reminderTexts();
    QHash<QStringView, qint64> wanted;
    qsizetype rowsWanted = 0;
    for (const QString &text : texts) {
        const std::optional<qint64> at = reader.secondsOf(text);
        // There is no lower bound: a reminder stays listed however long ago it was due.
        if (at && *at < end) {
            wanted.insert(text, *at);
            rowsWanted += table.reminderCount(text);
        }
    }
    if (rowsWanted == 0)
        return {};

    std::vector<DueReminder> due;
    due.reserve(std::size_t(rowsWanted));
    for (const qsizetype r : known.rows()) {
        const QStringView cell = ReminderRows::reminderCellOf(table.rowText(r));
        if (cell.isEmpty())
            continue;
        // A cell that is no time, such as "已提醒", or that lies beyond `end` was never put into
        // `wanted`, and is passed over here.
        const auto found = wanted.constFind(cell);
        if (found == wanted.cend())
            continue;
        const qint64 at = *found;
        // The past is tested first, since an overdue time is also before tomorrow: at 14:00,
        // today's 9:00 is Overdue and 18:00 is Today.
        const DueGroup group = at < present ? DueGroup::Overdue : at < tomorrow ? DueGroup::Today : DueGroup::NextWeek;
        due.push_back({at, group, r, table.rowId(r)});
    }
    // The groups cover successive stretches of time, so sorting by time keeps each together; equal
    // times stay in the order of known.rows().
    std::stable_sort(due.begin(), due.end(), [](const DueReminder &a, const DueReminder &b) { return a.at < b.at; });
    return due;
}

// Uses the same test as DueGroup::Overdue but adds up the count of each text, without visiting
// rows.
qsizetype overdueCount(const store::CustomerTable &table, const QDateTime &now, const store::DateTimeFormat &format)
{
    const qint64 present = ReminderTimeReader::secondsOf(now);
    const ReminderTimeReader reader(format);
    qsizetype count = 0;
    for (const QString &text : table.reminderTexts()) {
        const std::optional<qint64> at = reader.secondsOf(text);
        if (at && *at < present)
            count += table.reminderCount(text);
    }
    return count;
}

qsizetype clearReminders(store::CustomerTable &table, const std::vector<store::RowId> &ids)
{
    std::vector<qsizetype> rows = table.rowsWithIds(ids);
    // Customers without a reminder are dropped, so the result counts only cells that really
    // change.
    std::erase_if(rows, [&](qsizetype r) { return table.cell(r, store::Column::RemindAt).isEmpty(); });
    // Returning before the step is made keeps a call with nothing to clear from starting one.
    if (rows.empty())
        return 0;
    // The step is a named object so that it lasts past setCells(), until the function returns.
    store::UserStep step(table, QCoreApplication::translate("remind", "清除提醒"));
    table.setCells(rows, {{store::Column::RemindAt, QString()}});
    return qsizetype(rows.size());
}

} // namespace remind
