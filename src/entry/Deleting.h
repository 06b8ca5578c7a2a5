// Which customers go when rows of a view are deleted.
#pragma once

#include <QStringList>

#include <vector>

namespace store {
class CustomerTable;
}

namespace entry {

/**
 * The table rows that deleting view rows takes with them. `qqNumbers` are the
 * QQ numbers of the deleted view rows in the order they are deleted (the last
 * view row first); each takes the last table row with its number that no earlier
 * one took, or none. One pass over the table, however many rows are deleted.
 */
std::vector<qsizetype> tableRowsForDeletedViewRows(const store::CustomerTable &table, const QStringList &qqNumbers);

} // namespace entry
