// What a command sees of the list the user is looking at.
#pragma once

#include "store/Column.h"
#include "store/CustomerTable.h"
#include "store/ReadCheck.h"

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <vector>

namespace reportlist {

/**
 * The visible list of the main window, whichever of the three it is: the
 * all-customers list, whose rows are the customer table's own, or a view (to-do,
 * find results) whose rows are copies tied to their customers by QQ number.
 * Commands are written once against this and carry their changes into the table
 * themselves. While the filter box filters the list, its rows here are still
 * the list's own (the table's for the all-customers list), but only the rows
 * shown are current, selected or marked; rowCount() and cellText() are the list
 * as shown, in its order. A view's columns 0 to 5 are its customer's cells 0 to 5 (so Column
 * names them); its last two columns are its own, and Column::HandledAt and
 * Column::ModifiedAt do not reach them.
 */
class VisibleList
{
public:
    virtual ~VisibleList() = default;

    /// True for the all-customers list: row i is row i of the customer table.
    virtual bool showsCustomerTable() const = 0;
    /// Rows shown (what an export writes; see cellText()).
    virtual qsizetype rowCount() const = 0;
    /// The focused row, or -1.
    virtual qsizetype currentRow() const = 0;
    /// Selected rows in ascending order.
    virtual std::vector<qsizetype> selectedRows() const = 0;
    virtual bool isTicked(qsizetype row) const = 0;
    virtual QStringView cell(qsizetype row, store::Column column) const = 0;
    /// The customer the row shows: in a view, the one its copy was taken from
    /// (kNoRowId for a row given as text).
    virtual store::RowId customerId(qsizetype row) const = 0;
    /// In a view, writes the view row only; in the all-customers list, the customer.
    virtual void setCell(qsizetype row, store::Column column, QStringView text) = 0;

    // The list as it is shown, every column of it: what an export writes.
    virtual int columnCount() const = 0;
    virtual QString columnTitle(int column) const = 0;
    /// The column's present width in twips (15 to a logical pixel).
    virtual double columnWidthTwips(int column) const = 0;
    /// The text of any shown column, a view's own last two included, of the
    /// `row`th row shown.
    virtual QStringView cellText(qsizetype row, int column) const = 0;
};

/**
 * What the user sees of `columns` of the visible list's current row, for a
 * dialog to carry from its opening to its 确定: in the all-customers list the
 * customer's cells; in a view the view row's copy for the customer it was
 * taken from (the cells a view does not show as the table holds them), and
 * every other customer with its QQ number as the table holds them now. Empty
 * without a current row. In a view, one pass over the table.
 */
store::ReadCells currentRowCells(const store::CustomerTable &table, const VisibleList &list,
                                 std::initializer_list<store::Column> columns);

} // namespace reportlist
