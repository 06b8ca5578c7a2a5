// Carrying a field edit from the visible list into the customer table.
#include "entry/FieldEdit.h"

#include "store/CustomerTable.h"
#include "reportlist/VisibleList.h"

namespace entry {

bool writeCurrentRowField(store::CustomerTable &table, reportlist::VisibleList &list, store::Column column,
                          QStringView value, const std::optional<QString> &stamp, store::ReadCells read)
{
    using store::Column;
    const qsizetype row = list.currentRow();
    if (row < 0)
        return false;
    const store::ReadCheck check(table, std::move(read));
    if (list.showsCustomerTable()) {
        list.setCell(row, column, value);
        if (stamp) // held back with the text when that is
            list.setCell(row, Column::ModifiedAt, *stamp);
        return true;
    }
    const QString qq = list.cell(row, Column::Qq).toString();
    for (qsizetype r = table.rowCount() - 1; r >= 0; --r) {
        if (table.cell(r, Column::Qq) != qq)
            continue;
        table.setCell(r, column, value);
        if (stamp)
            table.setCell(r, Column::ModifiedAt, *stamp);
    }
    // The view row shows what its customer holds: the user's text only once it is written.
    if (!check.isHeldBack(list.customerId(row)))
        list.setCell(row, column, value);
    return true;
}

} // namespace entry
