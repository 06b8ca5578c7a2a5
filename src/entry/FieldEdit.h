// Writing one field of the current row, through any of the three lists.
#pragma once

#include "store/Column.h"
#include "store/ReadCheck.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace store {
class CustomerTable;
} // namespace store
namespace reportlist {
class VisibleList;
}

namespace entry {

/**
 * Writes `value` into `column` of the visible list's current row. In the
 * all-customers list that row is the customer; in a view the view row is written
 * and so is every customer whose QQ number equals the view row's. `stamp`, when
 * given, goes into the modified time of each customer written (a view row's own
 * modified-time column is left alone). A customer whose cell in `read` was
 * changed since is not written (see store::ReadCheck), nor, when it is the view
 * row's, the view row. Returns false, writing nothing, when the list has no
 * current row.
 */
bool writeCurrentRowField(store::CustomerTable &table, reportlist::VisibleList &list, store::Column column,
                          QStringView value, const std::optional<QString> &stamp, store::ReadCells read = {});

} // namespace entry
