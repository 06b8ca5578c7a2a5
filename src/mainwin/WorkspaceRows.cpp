// The list the workspace shows, as the commands see it.
#include "mainwin/WorkspaceRows.h"

#include "mainwin/CustomerWorkspace.h"
#include "reportlist/FilterProxy.h"
#include "reportlist/ListModelBase.h"
#include "reportlist/ReportList.h"
#include "reportlist/ViewRowModel.h"
#include "store/CustomerTable.h"

#include <QHeaderView>

#include <algorithm>

namespace mainwin {

// Gives commands one view of whichever list the workspace shows, looked up anew at each call. Two
// row numberings meet here: currentRow() and selectedRows() turn shown rows into model rows, which
// cell(), isTicked(), customerId() and setCell() take, while rowCount() and cellText() count the
// rows as filtered. Mixing them reads the wrong customer once a filter is on.
bool WorkspaceRows::showsCustomerTable() const
{
    return m_workspace.visibleView() == View::All;
}

qsizetype WorkspaceRows::rowCount() const
{
    return shownRows().rowCount();
}

qsizetype WorkspaceRows::currentRow() const
{
    const int row = m_workspace.visibleList()->currentRow();
    return row < 0 ? -1 : shownRows().sourceRow(row);
}

std::vector<qsizetype> WorkspaceRows::selectedRows() const
{
    const QList<int> rows = m_workspace.visibleList()->selectedRowNumbers();
    std::vector<qsizetype> out;
    out.reserve(std::size_t(rows.size()));
    for (const int r : rows)
        out.push_back(shownRows().sourceRow(r));
    std::sort(out.begin(), out.end()); // a filter shows its rows best first
    return out;
}

bool WorkspaceRows::isTicked(qsizetype row) const
{
    return m_workspace.visibleModel()->isTicked(row);
}

QStringView WorkspaceRows::cell(qsizetype row, store::Column column) const
{
    return m_workspace.visibleModel()->cellText(row, store::columnIndex(column));
}

store::RowId WorkspaceRows::customerId(qsizetype row) const
{
    return showsCustomerTable() ? m_workspace.m_table.rowId(row) : view().customerId(row);
}

void WorkspaceRows::setCell(qsizetype row, store::Column column, QStringView text)
{
    if (showsCustomerTable()) {
        m_workspace.m_table.setCell(row, column, text);
        return;
    }
    const int at = store::columnIndex(column);
    // Copied before the write, because cellText() returns a view of text the model is about to
    // replace. The new text is read back, so the undo step holds what the model really stored.
    const QString before = view().cellText(row, at).toString();
    view().setCell(row, at, text);
    m_workspace.noteViewEdit(view(), row, at, before, view().cellText(row, at));
}

int WorkspaceRows::columnCount() const
{
    return m_workspace.visibleModel()->columnCount();
}

QString WorkspaceRows::columnTitle(int column) const
{
    return m_workspace.visibleModel()->headerData(shown(column), Qt::Horizontal).toString();
}

double WorkspaceRows::columnWidthTwips(int column) const
{
    // 15 twips to a pixel, from 1440 twips and 96 pixels to the inch: a column 100 pixels wide
    // gives 1500.
    return m_workspace.visibleList()->columnWidth(shown(column)) * 15.0; // as platform::twips() has it
}

// Unlike cell(), both arguments are places on screen, so row 0 is the first row the filter shows.
QStringView WorkspaceRows::cellText(qsizetype row, int column) const
{
    return m_workspace.visibleModel()->cellText(shownRows().sourceRow(int(row)), shown(column));
}

reportlist::FilterProxy &WorkspaceRows::shownRows() const
{
    return *m_workspace.shownRows(m_workspace.visibleView());
}

int WorkspaceRows::shown(int position) const
{
    return m_workspace.visibleList()->horizontalHeader()->logicalIndex(position);
}

// Every view but Found gives the to-do model, so callers rule out the customer table with
// showsCustomerTable() first.
reportlist::ViewRowModel &WorkspaceRows::view() const
{
    return m_workspace.visibleView() == View::Found ? *m_workspace.foundModel() : *m_workspace.todoModel();
}

} // namespace mainwin
