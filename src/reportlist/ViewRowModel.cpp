// The model of the lists that hold copies of customer rows.
#include "reportlist/ViewRowModel.h"

#include "store/CustomerRow.h"
#include "store/TextCollator.h"

#include <algorithm>
#include <limits>

namespace reportlist {

namespace {

/// The smallest block of the model's own text; later ones grow with what it holds.
constexpr std::size_t kMinOwnBlockChars = 16 * 1024;

/// Where cell `cells` - 1 of `line` ends: at the tab after it, or at the line's end.
/// One plain walk: the cells are short, and a search call per cell costs more.
qsizetype endOfCells(QStringView line, int cells)
{
    const char16_t *p = line.utf16();
    int tabs = 0;
    for (qsizetype i = 0, n = line.size(); i < n; ++i)
        if (p[i] == u'\t' && ++tabs == cells)
            return i;
    return line.size();
}

/// `line` with empty cells added up to `cells` cells.
QString padded(QStringView line, int cells)
{
    QString out = line.toString();
    for (qsizetype tabs = line.count(u'\t'); tabs < cells - 1; ++tabs)
        out += QLatin1Char('\t');
    return out;
}

} // namespace

ViewRowModel::ViewRowModel(QStringList headers, QObject *parent)
    : ListModelBase(std::move(headers), parent)
    , m_collator(std::make_unique<store::TextCollator>())
{ }

ViewRowModel::~ViewRowModel() = default;

QStringList ViewRowModel::viewHeaders()
{
    return {tr("状态"), tr("昵称"), tr("QQ号码"), tr("备注"), tr("分组"), tr("收入"), tr("处理时间"), tr("修改时间")};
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
    return store::CustomerRow::cellOfLine(line(row), column);
}

store::RowRef ViewRowModel::own(QStringView line, store::RowId id)
{
    // Exactly the list's cells at most: extra cells are cut. A row can hold
    // 4 G units, more than any list column shows.
    const auto n = std::size_t(
        std::min<qsizetype>(endOfCells(line, columnCount()), qsizetype(std::numeric_limits<std::uint32_t>::max())));
    if (n == 0) {
        static const char16_t empty[1] = {};
        return {empty, 0, id};
    }
    if (m_ownBlocks.empty() || m_ownBlocks.back()->room() < n)
        m_ownBlocks.push_back(
            std::make_shared<store::TextBuffer>(std::max({kMinOwnBlockChars, n, std::size_t(m_ownChars)})));
    const char16_t *at = m_ownBlocks.back()->append(reinterpret_cast<const char16_t *>(line.utf16()), n);
    m_ownChars += qsizetype(n);
    return {at, std::uint32_t(n), id};
}

bool ViewRowModel::isOwn(const store::RowRef &row) const
{
    return std::any_of(m_ownBlocks.begin(), m_ownBlocks.end(), [&row](const auto &block) {
        return row.data >= block->data() && row.data < block->data() + block->size();
    });
}

void ViewRowModel::forget(const store::RowRef &row)
{
    if (row.size > 0 && isOwn(row))
        m_staleChars += row.size;
}

void ViewRowModel::compactIfMostlyStale()
{
    // Edits and removals leave old text behind in the model's own blocks; once
    // that is more than what is still used, the rows there move to one fresh block.
    if (m_staleChars < qsizetype(kMinOwnBlockChars) || m_staleChars * 2 < m_ownChars)
        return;
    const qsizetype live = m_ownChars - m_staleChars;
    auto block = std::make_shared<store::TextBuffer>(std::max(std::size_t(live), kMinOwnBlockChars));
    for (store::RowRef &row : m_rows)
        if (row.size > 0 && isOwn(row))
            row.data = block->append(row.data, row.size);
    m_ownBlocks.clear();
    m_ownBlocks.push_back(std::move(block));
    m_ownChars = live;
    m_staleChars = 0;
}

void ViewRowModel::clear()
{
    beginResetModel();
    ++m_generation;
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_tableBlocks.clear();
    m_ownBlocks.clear();
    m_ownChars = m_staleChars = 0;
    m_flags.resize(0);
    endResetModel();
}

void ViewRowModel::appendRows(const std::vector<QString> &lines, const std::vector<store::RowId> &ids)
{
    store::RowRefs rows;
    rows.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        rows.push_back(own(lines[i], i < ids.size() ? ids[i] : store::kNoRowId));
    addRows(std::move(rows));
}

void ViewRowModel::holdBlocksOf(const store::CustomerTable &table)
{
    for (auto &block : table.textBlocks())
        if (std::find(m_tableBlocks.begin(), m_tableBlocks.end(), block) == m_tableBlocks.end())
            m_tableBlocks.push_back(std::move(block));
}

void ViewRowModel::appendTableRows(const store::CustomerTable &table, const std::vector<qsizetype> &rows, int cells)
{
    if (rows.empty())
        return;
    holdBlocksOf(table);
    cells = std::min(cells, columnCount());
    store::RowRefs refs(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QStringView line = table.rowText(rows[i]);
        refs[i] = {line.utf16(), std::uint32_t(endOfCells(line, cells)), table.rowId(rows[i])};
    }
    addRows(std::move(refs));
}

void ViewRowModel::appendTableRows(const store::CustomerTable &table, bool (*wanted)(QStringView line), int cells)
{
    holdBlocksOf(table);
    cells = std::min(cells, columnCount());
    // Room for every row: the pages that fewer rows leave untouched cost nothing.
    const qsizetype count = table.rowCount();
    store::RowRefs rows;
    rows.reserve(std::size_t(count));
    for (qsizetype r = 0; r < count; ++r) {
        const QStringView line = table.rowText(r);
        if (wanted(line))
            rows.push_back({line.utf16(), std::uint32_t(endOfCells(line, cells)), table.rowId(r)});
    }
    addRows(std::move(rows));
}

void ViewRowModel::addRows(store::RowRefs rows)
{
    if (rows.empty())
        return;
    if (m_sort && rows.size() == 1) {
        // After the rows that sort equal to it.
        const QStringView key = store::CustomerRow::cellOfLine(rows.front().view(), m_sort->first);
        const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), key, [&](QStringView k, const store::RowRef &r) {
            const int c = m_collator->compare(k, store::CustomerRow::cellOfLine(r.view(), m_sort->first));
            return m_sort->second == Qt::DescendingOrder ? c > 0 : c < 0;
        });
        const int pos = int(at - m_rows.begin());
        beginInsertRows({}, pos, pos);
        m_rows.insert(at, rows.front());
        m_flags.insert(pos, 1);
        endInsertRows();
        return;
    }
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    if (m_rows.empty())
        m_rows = std::move(rows);
    else
        m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    m_flags.insert(first, qsizetype(m_rows.size()) - first);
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
    if (column < 0 || column >= columnCount())
        return;
    store::RowRef &r = m_rows[std::size_t(row)];
    // The new line is the row's own, with every column's cell.
    const QString line = store::CustomerRow::replaceCell(padded(r.view(), columnCount()), column, text);
    forget(r);
    r = own(line, r.id);
    compactIfMostlyStale();
    const QModelIndex i = index(int(row), column);
    Q_EMIT dataChanged(i, i, {Qt::DisplayRole});
}

void ViewRowModel::removeRow(qsizetype row)
{
    beginRemoveRows({}, int(row), int(row));
    forget(m_rows[std::size_t(row)]);
    m_rows.erase(m_rows.begin() + row);
    m_flags.remove(row, 1);
    compactIfMostlyStale();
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
    for (const qsizetype row : rows)
        forget(m_rows[std::size_t(row)]);
    const store::RowMapping oldToNew = store::removeSortedRows(m_rows, rows);
    compactIfMostlyStale();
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
    store::RowRefs merged(total);
    store::RowMapping oldToNew(m_rows.size());
    std::size_t next = 0;
    std::size_t old = 0;
    for (std::size_t r = 0; r < total; ++r) {
        if (next < count && rows[next] == qsizetype(r)) {
            merged[r] = own(lines[next], ids[next]);
            ++next;
            continue;
        }
        oldToNew[old] = qsizetype(r);
        merged[r] = m_rows[old++];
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
    store::RowRefs sorted(m_rows.size());
    store::RowMapping oldToNew(m_rows.size());
    for (std::size_t i = 0; i < newOrder.size(); ++i) {
        sorted[i] = m_rows[newOrder[i]];
        oldToNew[newOrder[i]] = qsizetype(i);
    }
    m_rows = std::move(sorted);
    applyReordering(oldToNew, qsizetype(m_rows.size()));
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace reportlist
