// One customer of the table seen as a list of one row: what a window that shows
// "the current row" needs when a customer is named by id rather than chosen in
// the main window's lists.
#pragma once

#include "reportlist/VisibleList.h"
#include "store/CustomerTable.h"

namespace reportlist {

/// Row 0, current and selected, is the table's row `row`. Read only.
class TableRowList final : public VisibleList
{
public:
    TableRowList(const store::CustomerTable &table, qsizetype row)
        : m_table(table)
        , m_row(row)
    { }

    bool showsCustomerTable() const override { return false; }
    qsizetype rowCount() const override { return 1; }
    qsizetype currentRow() const override { return 0; }
    std::vector<qsizetype> selectedRows() const override { return {0}; }
    bool isTicked(qsizetype) const override { return false; }
    QStringView cell(qsizetype, store::Column column) const override { return m_table.cell(m_row, column); }
    store::RowId customerId(qsizetype) const override { return m_table.rowId(m_row); }
    void setCell(qsizetype, store::Column, QStringView) override { }
    int columnCount() const override { return store::kColumnCount; }
    QString columnTitle(int) const override { return {}; }
    double columnWidthTwips(int) const override { return 0; }
    QStringView cellText(qsizetype, int column) const override { return m_table.cell(m_row, store::columnAt(column)); }

private:
    const store::CustomerTable &m_table;
    qsizetype m_row;
};

} // namespace reportlist
