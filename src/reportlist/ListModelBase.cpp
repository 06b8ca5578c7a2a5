// The list models' shared part.
#include "reportlist/ListModelBase.h"

#include "store/ShownText.h"

namespace reportlist {

namespace {
/// The most of one cell a list shows: no list column shows more anyway.
constexpr qsizetype kShownChars = 1000;
} // namespace

ListModelBase::ListModelBase(QStringList headers, QObject *parent)
    : QAbstractTableModel(parent)
    , m_headers(std::move(headers))
{ }

int ListModelBase::columnCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent has no columns.
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ListModelBase::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    // Row labels count from 1: row 0 is labelled 1.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

Qt::ItemFlags ListModelBase::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ListModelBase::rowData(const QModelIndex &index, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The tooltip gets the same shortened text as the cell.
        return store::shownText(cellText(index.row(), index.column()), kShownChars);
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return isTicked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        // Asked by row alone, so the colour applies to every column.
        if (isRed(index.row()))
            return m_red;
        return {};
    default:
        return {};
    }
}

bool ListModelBase::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    // Only Qt::Checked ticks the row; a partly checked value unticks it.
    setTicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

void ListModelBase::setTicked(qsizetype row, bool on)
{
    // An unchanged tick sends no notice, which spares the views a repaint.
    if (isTicked(row) == on)
        return;
    m_flags.set(row, RowFlags::Ticked, on);
    const QModelIndex i = index(int(row), 0);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
}

void ListModelBase::setTicked(const std::vector<qsizetype> &rows, bool on)
{
    if (rows.empty())
        return;
    for (const qsizetype r : rows)
        m_flags.set(r, RowFlags::Ticked, on);
    // The notice spans the first to the last entry, so rows must be in ascending order: 2, 5, 9
    // announces rows 2 to 9 of column 0. Out of order, changed rows could fall outside it.
    Q_EMIT dataChanged(index(int(rows.front()), 0), index(int(rows.back()), 0), {Qt::CheckStateRole});
}

void ListModelBase::setRed(qsizetype row, bool on)
{
    if (isRed(row) == on)
        return;
    m_flags.set(row, RowFlags::Red, on);
    // All columns are announced, since the colour covers the whole row, unlike a tick.
    Q_EMIT dataChanged(index(int(row), 0), index(int(row), columnCount() - 1), {Qt::ForegroundRole});
}

void ListModelBase::clearTicksAndColours()
{
    if (!m_flags.anySet())
        return;
    m_flags.clearAll();
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                           {Qt::CheckStateRole, Qt::ForegroundRole});
}

void ListModelBase::clearTicks()
{
    // Clearing stands first in the condition so that it happens even when there are no rows to
    // announce.
    if (m_flags.clearEverywhere(RowFlags::Ticked) && rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void ListModelBase::markFound(const std::vector<qsizetype> &rows)
{
    if (rows.empty())
        return;
    // Sets the flags directly, because setTicked() and setRed() would send a notice for each row.
    // As there, rows must be ascending for the span to cover them.
    for (const qsizetype r : rows) {
        m_flags.set(r, RowFlags::Ticked, true);
        m_flags.set(r, RowFlags::Red, true);
    }
    // One notice over the span of the rows: the views repaint what they show.
    Q_EMIT dataChanged(index(int(rows.front()), 0), index(int(rows.back()), columnCount() - 1),
                       {Qt::CheckStateRole, Qt::ForegroundRole});
}

void ListModelBase::applyReordering(const store::RowMapping &oldToNew, qsizetype newCount)
{
    // Flags are kept by row number, so they have to move with the rows or ticks would pass to
    // other customers. This method sends no layout signals; the caller has to put them around it.
    m_flags.remap(oldToNew, newCount);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &i : from) {
        // The map is indexed by old row: with 2, 0, -1, old row 0 goes to 2, row 1 to 0, and
        // indexes on row 2 become invalid, as do those beyond the map's end.
        const qsizetype row = std::size_t(i.row()) < oldToNew.size() ? oldToNew[std::size_t(i.row())] : -1;
        // createIndex() checks no range, so the result does not depend on rowCount() being up to
        // date yet.
        to.append(row >= 0 ? createIndex(int(row), i.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
}

} // namespace reportlist
