// Putting reminders off: 稍后提醒 in the reminder window, 今日提醒 and the
// desktop notification.
#pragma once

#include "store/CustomerTable.h"
#include "store/DateTimeText.h"
#include "store/ReadCheck.h"

#include <QDateTime>

#include <vector>

namespace remind {

/**
 * Gives the customers with `ids` the reminder time `at` (its general date-time
 * text, to the second) in cell 8, as one user step "稍后提醒", whatever the cell
 * held ("已提醒" after the reminder came), except where `seen` (what the window
 * showed of the reminder) says the cell was changed since: a reminder a
 * colleague set meanwhile is held back for the user to choose (store::ReadCheck).
 * Customers deleted since are passed over. Returns how many customers it
 * changed.
 */
qsizetype snooze(store::CustomerTable &table, const std::vector<store::RowId> &ids, const QDateTime &at,
                 const store::DateTimeFormat &format, store::ReadCells seen = {});

/// When a reminder put off by `minutes` from `now` comes; a negative number
/// means the same time tomorrow ("明天此时").
QDateTime snoozedUntil(const QDateTime &now, int minutes);

} // namespace remind
