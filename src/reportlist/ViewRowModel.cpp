// The model of the lists that hold copies of customer rows.
#include "reportlist/ViewRowModel.h"

#include "store/CustomerRow.h"
#include "store/TextCollator.h"

namespace reportlist {

ViewRowModel::ViewRowModel(QStringList headers, QObject *parent)
    : ListModelBase(std::move(headers), parent)
    , m_collator(std::make_unique<store::TextCollator>())
{ }

ViewRowModel::~ViewRowModel() = default;

QStringList ViewRowModel::viewHeaders()
{
    return {QStringLiteral("状态"), QStringLiteral("昵称"), QStringLiteral("QQ号码"),   QStringLiteral("备注"),
            QStringLiteral("分组"), QStringLiteral("收入"), QStringLiteral("处理时间"), QStringLiteral("修改时间")};
}

int ViewRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ViewRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    return rowData(index, role);
}

QStringView ViewRowModel::cellText(qsizetype row, int column) const
{
    return store::CustomerRow::cellOfLine(m_rows[std::size_t(row)].line, column);
}

QString ViewRowModel::normalized(QString line) const
{
    // Exactly one cell per column: extra cells cut, missing ones added empty.
    const int tabsWanted = columnCount() - 1;
    int tabs = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == u'\t' && ++tabs > tabsWanted) {
            line.truncate(i);
            return line;
        }
    }
    for (; tabs < tabsWanted; ++tabs)
        line += QLatin1Char('\t');
    return line;
}

void ViewRowModel::clear()
{
    beginResetModel();
    ++m_generation;
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_flags.resize(0);
    endResetModel();
}

void ViewRowModel::appendRows(std::vector<QString> lines, const std::vector<store::RowId> &ids)
{
    if (lines.empty())
        return;
    auto idOf = [&ids](std::size_t i) { return i < ids.size() ? ids[i] : store::kNoRowId; };
    if (m_sort && lines.size() == 1) {
        // After the rows that sort equal to it.
        Row row {normalized(std::move(lines.front())), idOf(0)};
        const QStringView key = store::CustomerRow::cellOfLine(row.line, m_sort->first);
        const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), key, [&](QStringView k, const Row &r) {
            const int c = m_collator->compare(k, store::CustomerRow::cellOfLine(r.line, m_sort->first));
            return m_sort->second == Qt::DescendingOrder ? c > 0 : c < 0;
        });
        const int pos = int(at - m_rows.begin());
        beginInsertRows({}, pos, pos);
        m_rows.insert(at, std::move(row));
        m_flags.insert(pos, 1);
        endInsertRows();
        return;
    }
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(lines.size()) - 1);
    m_rows.reserve(m_rows.size() + lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        m_rows.push_back({normalized(std::move(lines[i])), idOf(i)});
    m_flags.insert(first, qsizetype(lines.size()));
    endInsertRows();
    // A stable sort of sorted rows followed by new ones puts each new row where
    // inserting it alone would: after the rows that sort equal to it.
    if (m_sort)
        sort(m_sort->first, m_sort->second);
}

void ViewRowModel::appendRow(const QStringList &cells)
{
    QString line;
    for (int k = 0; k < cells.size() && k < columnCount(); ++k) {
        if (k > 0)
            line += QLatin1Char('\t');
        store::CustomerRow::appendCleanCell(line, cells.at(k));
    }
    appendRows({line});
}

void ViewRowModel::setCell(qsizetype row, int column, QStringView text)
{
    QString &line = m_rows[std::size_t(row)].line;
    line = store::CustomerRow::replaceCell(line, column, text);
    const QModelIndex i = index(int(row), column);
    Q_EMIT dataChanged(i, i, {Qt::DisplayRole});
}

void ViewRowModel::removeRow(qsizetype row)
{
    beginRemoveRows({}, int(row), int(row));
    m_rows.erase(m_rows.begin() + row);
    m_flags.remove(row, 1);
    endRemoveRows();
}

void ViewRowModel::removeRows(std::vector<qsizetype> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return;
    if (rows.size() == 1) {
        removeRow(rows.front());
        return;
    }
    // Scattered rows: one layout change instead of one removal each.
    Q_EMIT layoutAboutToBeChanged();
    const store::RowMapping oldToNew = store::removeSortedRows(m_rows, rows);
    applyReordering(oldToNew, qsizetype(m_rows.size()));
    Q_EMIT layoutChanged();
}

void ViewRowModel::insertRows(const std::vector<qsizetype> &rows, const std::vector<QString> &lines,
                              const std::vector<store::RowId> &ids)
{
    const std::size_t count = rows.size();
    const std::size_t total = m_rows.size() + count;
    if (count == 0 || lines.size() != count || ids.size() != count || std::size_t(rows.back()) >= total)
        return;
    Q_EMIT layoutAboutToBeChanged();
    std::vector<Row> merged(total);
    store::RowMapping oldToNew(m_rows.size());
    std::size_t next = 0;
    std::size_t old = 0;
    for (std::size_t r = 0; r < total; ++r) {
        if (next < count && rows[next] == qsizetype(r)) {
            merged[r] = {lines[next], ids[next]};
            ++next;
            continue;
        }
        oldToNew[old] = qsizetype(r);
        merged[r] = std::move(m_rows[old++]);
    }
    m_rows = std::move(merged);
    applyReordering(oldToNew, qsizetype(m_rows.size()));
    Q_EMIT layoutChanged();
}

void ViewRowModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    m_sort = {column, order};
    ++m_generation;
    const auto newOrder = m_collator->orderOf(
        m_rows.size(), [&](std::size_t i) { return cellText(qsizetype(i), column); }, order == Qt::DescendingOrder);

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Row> sorted(m_rows.size());
    store::RowMapping oldToNew(m_rows.size());
    for (std::size_t i = 0; i < newOrder.size(); ++i) {
        sorted[i] = std::move(m_rows[newOrder[i]]);
        oldToNew[newOrder[i]] = qsizetype(i);
    }
    m_rows = std::move(sorted);
    applyReordering(oldToNew, qsizetype(m_rows.size()));
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace reportlist
