// Numbers and moments of spreadsheet cells as text.
#include "importing/CellText.h"

#include "store/DateTimeText.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace importing {

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // A sheet shows an integer of up to 15 digits in full: QQ numbers and phone
    // numbers stored as numbers must come back digit for digit.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e15 || magnitude < 1e-9)
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString serialDateText(double serial)
{
    // Beyond the year 9999 a sheet shows no date either.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return {};
    qint64 seconds = std::llround(serial * 86400.0);
    qint64 days = seconds / 86400;
    const int secondOfDay = int(seconds % 86400);
    const QTime time = QTime(0, 0).addSecs(secondOfDay);
    if (days == 0)
        return time.toString(QStringLiteral("H:mm:ss"));
    // The sheets count 1900 as a leap year (day 60 is a "29 February" that never
    // was): before it, one day more.
    if (days < 60)
        ++days;
    const QDate date = QDate(1899, 12, 30).addDays(days);
    return store::generalDateTimeText(QDateTime(date, time));
}

bool isDateFormatId(int id)
{
    // 14-22 and 45-47 are the general dates and times; 27-36 and 50-58 the
    // Chinese, Japanese and Korean date forms (年月日) that Chinese sheets use.
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

bool isDateFormatCode(QStringView code)
{
    // Only the first section (for positive numbers) counts; quoted literals,
    // escaped characters and bracketed colours or conditions are not codes.
    // "[h]" and the like, elapsed time, are.
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u';') {
            return false;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i);
            if (close < 0)
                return false;
            const QStringView inside = code.sliced(i + 1, close - i - 1);
            if (!inside.isEmpty() && QStringLiteral("hHmMsS").contains(inside.front()))
                return true;
            i = close;
        } else if (QStringLiteral("yYmMdDhHsS").contains(c)) {
            return true;
        }
    }
    return false;
}

QString isoDateText(const QString &iso)
{
    const QString text = iso.trimmed();
    if (const QDateTime moment = QDateTime::fromString(text.left(19), Qt::ISODate);
        moment.isValid() && text.size() >= 19)
        return store::generalDateTimeText(QDateTime(moment.date(), moment.time()));
    if (const QDate date = QDate::fromString(text, Qt::ISODate); date.isValid())
        return store::generalDateTimeText(QDateTime(date, QTime(0, 0)));
    if (const QTime time = QTime::fromString(text.left(8), Qt::ISODate); time.isValid())
        return time.toString(QStringLiteral("H:mm:ss"));
    return iso;
}

} // namespace importing
