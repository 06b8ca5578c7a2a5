// General date-time text and minute stamp.
#include "store/DateTimeText.h"

#include <QLocale>

namespace store {

// Formats date and time separately in the C locale, so stored text does not vary with the user's
// language; minuteStamp() shortens the result.
QString generalDateTimeText(const QDateTime &moment, const DateTimeFormat &format)
{
    const QLocale c = QLocale::c();
    const QString date = c.toString(moment.date(), format.date);
    const QTime time = moment.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return date;
    return date + QLatin1Char(' ') + c.toString(time, format.time);
}

QString minuteStamp(const QDateTime &moment, const DateTimeFormat &format)
{
    const QString text = generalDateTimeText(moment, format);
    const QTime time = moment.time();
    // Must match the midnight test above: chopping a bare "2014-3-1" would leave "2014-".
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return text;
    return text.chopped(3);
}

} // namespace store
