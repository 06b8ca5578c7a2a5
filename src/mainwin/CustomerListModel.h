// The all-customers list's model: reads the customer table directly.
#pragma once

#include "reportlist/ListModelBase.h"

namespace store {
class CustomerTable;
}

namespace mainwin {

/// One row per customer, eleven columns; no item object per cell or row, so a
/// million customers scroll smoothly. Follows the table's notices.
class CustomerListModel final : public reportlist::ListModelBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerListModel)

public:
    explicit CustomerListModel(store::CustomerTable &table, QObject *parent = nullptr);
    /// The eleven column headers, in cell order.
    static QStringList columnHeaders();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QStringView cellText(qsizetype row, int column) const override;
    /// Sorting this list reorders the customer table itself.
    void sort(int column, Qt::SortOrder order) override;

    store::CustomerTable &table() const { return m_table; }

private:
    store::CustomerTable &m_table;
};

} // namespace mainwin
