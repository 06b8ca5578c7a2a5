// Putting reminders off.
#include "remind/Snooze.h"

#include "store/UserStep.h"

#include <QCoreApplication>

namespace remind {

// Turns a chosen delay into a point in time and writes it into the customers' reminder cells,
// returning the rows found less those held back.
qsizetype snooze(store::CustomerTable &table, const std::vector<store::RowId> &ids, const QDateTime &at,
                 const store::DateTimeFormat &format, store::ReadCells seen)
{
    const std::vector<qsizetype> rows = table.rowsWithIds(ids);
    if (rows.empty())
        return 0;
    // Drops the milliseconds: 10:00:00.750 is written as 10:00:00.
    const QString text = store::generalDateTimeText(at.addMSecs(-at.time().msec()), format);
    store::UserStep step(table, QCoreApplication::translate("remind", "稍后提醒"));
    // Set up before setCells() writes, since heldBack() is asked about that write afterwards.
    const store::ReadCheck check(table, std::move(seen));
    table.setCells(rows, {{store::Column::RemindAt, text}});
    return qsizetype(rows.size() - check.heldBack().size());
}

QDateTime snoozedUntil(const QDateTime &now, int minutes)
{
    // addDays() keeps the clock time, which adding 86400 seconds would not do across a daylight
    // saving change.
    return minutes < 0 ? now.addDays(1) : now.addSecs(qint64(minutes) * 60);
}

} // namespace remind
