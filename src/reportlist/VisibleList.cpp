// What a command read of the visible list's current row.
#include "reportlist/VisibleList.h"

namespace reportlist {

using store::Column;

// Gathers the asked cells of the current row, straight from the table when the list's rows are the
// table's own, and otherwise by one pass that picks the row's own customer and those with an equal
// QQ number.
store::ReadCells currentRowCells(const store::CustomerTable &table, const VisibleList &list,
                                 std::initializer_list<Column> columns)
{
    store::ReadCells read;
    const qsizetype row = list.currentRow();
    if (row < 0)
        return read;
    if (list.showsCustomerTable()) {
        read.addNow(table, row, columns);
        return read;
    }
    // A view's rows copy their customers' cells 0 to 5.
    const auto viewShows = [](Column c) { return store::columnIndex(c) <= store::columnIndex(Column::Revenue); };
    const store::RowId own = list.customerId(row);
    const QStringView qq = list.cell(row, Column::Qq);
    for (qsizetype r = 0, n = table.rowCount(); r < n; ++r) {
        // The id test keeps the row's own customer in even when its number in the table has
        // changed since.
        if (table.rowId(r) != own && table.cell(r, Column::Qq) != qq)
            continue;
        for (const Column column : columns)
            read.add(table.rowId(r), column,
                     table.rowId(r) == own && viewShows(column) ? list.cell(row, column) : table.cell(r, column));
    }
    return read;
}

} // namespace reportlist
