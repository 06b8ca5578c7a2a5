// Carrying a field edit from the visible list into the customer table.
#include "entry/FieldEdit.h"

#include "reportlist/VisibleList.h"
#include "store/CustomerTable.h"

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
    // Last customer first, each with its own write, as the edit has always gone.
    const std::vector<qsizetype> customers = table.rowsWithQq({list.cell(row, Column::Qq).toString()});
    for (auto r = customers.rbegin(); r != customers.rend(); ++r) {
        table.setCell(*r, column, value);
        if (stamp)
            table.setCell(*r, Column::ModifiedAt, *stamp);
    }
    // The view row shows what its customer holds: the user's text only once it is written.
    if (!check.isHeldBack(list.customerId(row)))
        list.setCell(row, column, value);
    return true;
}

} // namespace entry
