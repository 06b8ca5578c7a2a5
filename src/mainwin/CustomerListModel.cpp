// The all-customers list's model.
#include "mainwin/CustomerListModel.h"

#include "store/CustomerTable.h"

namespace mainwin {

// The order must be that of the store's columns, since a header is looked up by cell index, here
// and in the conflict dialog. Being static, it can be called before the base class is constructed.
QStringList CustomerListModel::columnHeaders()
{
    return {tr("状态"), tr("昵称"), tr("QQ号码"),   tr("备注"),     tr("分组"),    tr("收入"),
            tr("星级"), tr("潜力"), tr("提醒时间"), tr("处理时间"), tr("修改时间")};
}

// Turns each notice of the table into the matching model signal. The rows are read live from the
// table, so the "about to" notices must come before it changes and the others after. m_flags has
// one entry per row and is brought to the new size before the views are told that the change is
// over.
CustomerListModel::CustomerListModel(store::CustomerTable &table, QObject *parent)
    : ListModelBase(columnHeaders(), parent)
    , m_table(table)
{
    using T = store::CustomerTable;
    m_flags.resize(table.rowCount());
    connect(&table, &T::rowsAboutToBeInserted, this,
            [this](qsizetype first, qsizetype last) { beginInsertRows({}, int(first), int(last)); });
    connect(&table, &T::rowsInserted, this, [this](qsizetype first, qsizetype last) {
        // Both ends are included: rows 3 to 5 are 5 - 3 + 1 = 3 new entries.
        m_flags.insert(first, last - first + 1);
        endInsertRows();
    });
    connect(&table, &T::rowsAboutToBeRemoved, this,
            [this](qsizetype first, qsizetype last) { beginRemoveRows({}, int(first), int(last)); });
    connect(&table, &T::rowsRemoved, this, [this](qsizetype first, qsizetype last) {
        m_flags.remove(first, last - first + 1);
        endRemoveRows();
    });
    connect(&table, &T::cellChanged, this, [this](qsizetype row, store::Column column) {
        const QModelIndex i = index(int(row), store::columnIndex(column));
        Q_EMIT dataChanged(i, i, {Qt::DisplayRole});
    });
    connect(&table, &T::rowsChanged, this, [this](qsizetype first, qsizetype last) {
        Q_EMIT dataChanged(index(int(first), 0), index(int(last), store::kColumnCount - 1), {Qt::DisplayRole});
    });
    connect(&table, &T::layoutAboutToBeChanged, this,
            [this]() { Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint); });
    connect(&table, &T::layoutChanged, this, [this](const store::RowMapping &oldToNew) {
        // Has to run before layoutChanged, after which the views ask for rows by their new places.
        applyReordering(oldToNew, m_table.rowCount());
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    });
    connect(&table, &T::aboutToBeReset, this, [this]() { beginResetModel(); });
    connect(&table, &T::reset, this, [this]() {
        m_flags.resize(m_table.rowCount());
        endResetModel();
    });
}

// A flat list: rows have no children, so a valid parent has 0.
int CustomerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.rowCount());
}

QVariant CustomerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    return rowData(index, role);
}

// The view does not own its text, so it should not be kept across a change of the table.
QStringView CustomerListModel::cellText(qsizetype row, int column) const
{
    return m_table.cell(row, store::columnAt(column));
}

// Qt passes column -1 to mean no sorting; that and other columns out of range leave the table as
// it is.
void CustomerListModel::sort(int column, Qt::SortOrder order)
{
    if (column >= 0 && column < store::kColumnCount)
        m_table.sortByColumn(store::columnAt(column), order);
}

} // namespace mainwin
