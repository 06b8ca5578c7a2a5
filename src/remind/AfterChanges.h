// Following the customer table's changes without redoing work for each one.
#pragma once

#include <functional>

class QObject;
class QTimer;

namespace store {
class CustomerTable;
}

namespace remind {

/// Runs `update` once after each burst of changes of `table` (a command, an
/// undo, a load), when the event loop next turns. The timer it returns belongs to
/// `owner`; stopping it drops a pending run (for an update made at once).
QTimer *afterChanges(const store::CustomerTable &table, QObject *owner, std::function<void()> update);

} // namespace remind
