// The list the workspace shows, as the commands see it.
#pragma once

#include "reportlist/VisibleList.h"

namespace reportlist {
class FilterProxy;
class ViewRowModel;
} // namespace reportlist

namespace mainwin {

class CustomerWorkspace;

/// The workspace's shown list through its filter: the rows shown, in the
/// columns' shown order; a view's cells written through it join the undo step.
class WorkspaceRows final : public reportlist::VisibleList
{
    Q_DISABLE_COPY_MOVE(WorkspaceRows)

public:
    explicit WorkspaceRows(CustomerWorkspace &workspace)
        : m_workspace(workspace)
    { }

    bool showsCustomerTable() const override;
    qsizetype rowCount() const override;
    qsizetype currentRow() const override;
    std::vector<qsizetype> selectedRows() const override;
    bool isTicked(qsizetype row) const override;
    QStringView cell(qsizetype row, store::Column column) const override;
    store::RowId customerId(qsizetype row) const override;
    void setCell(qsizetype row, store::Column column, QStringView text) override;
    int columnCount() const override;
    QString columnTitle(int column) const override;
    double columnWidthTwips(int column) const override;
    QStringView cellText(qsizetype row, int column) const override;

private:
    reportlist::FilterProxy &shownRows() const;
    /// The column shown at `position`: the user may have dragged the columns
    /// into another order.
    int shown(int position) const;
    reportlist::ViewRowModel &view() const;

    CustomerWorkspace &m_workspace;
};

} // namespace mainwin
