// The rows of 今日提醒.
#include "remind/DueReminderModel.h"

#include "store/CustomerTable.h"

namespace remind {

namespace {

using store::Column;

// A read-only table model over reminders that setReminders() replaces as a whole. A reminder
// supplies its group, row and id; the other texts are read from the customer table each time a
// view asks, through this list of columns.
constexpr Column kCells[] = {Column::RemindAt, Column::Nickname, Column::Qq, Column::Remark};

} // namespace

DueReminderModel::DueReminderModel(const store::CustomerTable &table, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_headers({tr("到期"), tr("提醒时间"), tr("昵称"), tr("QQ号码"), tr("备注")})
    , m_groups {tr("已过期"), tr("今天"), tr("七天内")}
{ }

int DueReminderModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DueReminderModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QString DueReminderModel::text(int row, int column) const
{
    const DueReminder &d = m_rows[std::size_t(row)];
    // The group's numeric value is the index, so the enum and the labels in m_groups must keep the
    // same order.
    if (column == 0)
        return m_groups[int(d.group)];
    // The place is checked against the id: a change may have moved the row.
    if (d.row >= m_table.rowCount() || m_table.rowId(d.row) != d.id)
        return {};
    // Column 0 was the group, so column 1 reads kCells[0], the reminder time, and column 4 reads
    // kCells[3], the remark.
    return m_table.cell(d.row, kCells[column - 1]).toString();
}

QVariant DueReminderModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    return {};
}

QVariant DueReminderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void DueReminderModel::setReminders(std::vector<DueReminder> reminders)
{
    beginResetModel();
    m_rows = std::move(reminders);
    endResetModel();
}

} // namespace remind
