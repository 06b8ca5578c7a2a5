// The customer table and its compact row storage.
#include "store/CustomerTable.h"

#include "store/TextCollator.h"

#include <algorithm>
#include <cstring>

namespace store {

namespace {
constexpr std::size_t kMinBlockChars = 1 << 20;
const QString kHandled = QStringLiteral("√");
} // namespace

CustomerTable::CustomerTable(QObject *parent)
    : QObject(parent)
    , m_collator(std::make_unique<TextCollator>())
{
}

CustomerTable::~CustomerTable() = default;

bool CustomerTable::isHandled(QStringView line)
{
    return line.startsWith(kHandled) && line.size() > 1 && line[1] == u'\t';
}

qsizetype CustomerTable::storedChars() const
{
    return m_loaded.size() + m_blockChars;
}

CustomerTable::RowRef CustomerTable::store(QStringView line)
{
    const std::size_t n = std::size_t(line.size());
    if (m_blocks.empty() || m_blockUsed + n > m_blockSize) {
        m_blockSize = std::max(kMinBlockChars, n);
        m_blocks.push_back(std::make_unique<char16_t[]>(m_blockSize));
        m_blockUsed = 0;
    }
    char16_t *at = m_blocks.back().get() + m_blockUsed;
    std::memcpy(at, line.utf16(), n * sizeof(char16_t));
    m_blockUsed += n;
    m_blockChars += qsizetype(n);
    return {at, std::uint32_t(n)};
}

void CustomerTable::release(const RowRef &ref)
{
    m_staleChars += ref.size;
}

void CustomerTable::compactIfMostlyStale()
{
    // Rewriting rows leaves their old text behind; once that is more than what is
    // still used, copy the live rows into one fresh block.
    const qsizetype stored = storedChars();
    if (m_staleChars < qsizetype(kMinBlockChars) || m_staleChars * 2 < stored)
        return;
    std::size_t live = 0;
    for (const RowRef &r : m_rows)
        live += r.size;
    auto block = std::make_unique<char16_t[]>(std::max(live, kMinBlockChars));
    std::size_t used = 0;
    for (RowRef &r : m_rows) {
        std::memcpy(block.get() + used, r.data, r.size * sizeof(char16_t));
        r.data = block.get() + used;
        used += r.size;
    }
    m_loaded = QString();
    m_blocks.clear();
    m_blockSize = std::max(live, kMinBlockChars);
    m_blocks.push_back(std::move(block));
    m_blockUsed = used;
    m_blockChars = qsizetype(used);
    m_staleChars = 0;
}

void CustomerTable::setCell(qsizetype row, Column column, QStringView text)
{
    RowRef &ref = m_rows[std::size_t(row)];
    const bool wasHandled = isHandled(ref.view());
    const QString rebuilt = CustomerRow::replaceCell(ref.view(), columnIndex(column), text);
    release(ref);
    ref = store(rebuilt);
    m_handled += int(isHandled(ref.view())) - int(wasHandled);
    Q_EMIT cellChanged(row, column);
    compactIfMostlyStale();
}

qsizetype CustomerTable::sortedPlace(QStringView cellText) const
{
    // Upper bound: after every row that sorts equal to the new one.
    qsizetype lo = 0;
    qsizetype hi = rowCount();
    const bool descending = m_sort->order == Qt::DescendingOrder;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        const int c = m_collator->compare(cellText, cell(mid, m_sort->column));
        const bool goesBefore = descending ? c > 0 : c < 0;
        if (goesBefore)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

qsizetype CustomerTable::appendRow(const CustomerRow &row)
{
    const qsizetype at = m_sort ? sortedPlace(row.cell(m_sort->column)) : rowCount();
    Q_EMIT rowsAboutToBeInserted(at, at);
    m_rows.insert(m_rows.begin() + at, store(row.text()));
    m_handled += int(isHandled(row.text()));
    Q_EMIT rowsInserted(at, at);
    return at;
}

void CustomerTable::removeRow(qsizetype row)
{
    Q_EMIT rowsAboutToBeRemoved(row, row);
    const RowRef ref = m_rows[std::size_t(row)];
    m_handled -= int(isHandled(ref.view()));
    release(ref);
    m_rows.erase(m_rows.begin() + row);
    Q_EMIT rowsRemoved(row, row);
    compactIfMostlyStale();
}

void CustomerTable::removeRows(std::vector<qsizetype> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return;
    if (rows.size() == 1 || rows.back() - rows.front() + 1 == qsizetype(rows.size())) {
        // One contiguous run: an ordinary removal.
        const qsizetype first = rows.front();
        const qsizetype last = rows.back();
        Q_EMIT rowsAboutToBeRemoved(first, last);
        for (qsizetype r = first; r <= last; ++r) {
            m_handled -= int(isHandled(rowText(r)));
            release(m_rows[std::size_t(r)]);
        }
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        Q_EMIT rowsRemoved(first, last);
        compactIfMostlyStale();
        return;
    }

    Q_EMIT layoutAboutToBeChanged();
    QList<qsizetype> oldToNew(rowCount());
    std::size_t next = 0;
    qsizetype kept = 0;
    for (qsizetype r = 0; r < rowCount(); ++r) {
        if (next < rows.size() && rows[next] == r) {
            ++next;
            oldToNew[r] = -1;
            m_handled -= int(isHandled(rowText(r)));
            release(m_rows[std::size_t(r)]);
            continue;
        }
        oldToNew[r] = kept;
        m_rows[std::size_t(kept++)] = m_rows[std::size_t(r)];
    }
    m_rows.resize(std::size_t(kept));
    Q_EMIT layoutChanged(oldToNew);
    compactIfMostlyStale();
}

void CustomerTable::clear()
{
    Q_EMIT aboutToBeReset();
    m_rows.clear();
    m_loaded = QString();
    m_blocks.clear();
    m_blockUsed = m_blockSize = 0;
    m_blockChars = m_staleChars = 0;
    m_handled = 0;
    m_sort.reset();
    Q_EMIT reset();
}

void CustomerTable::sortByColumn(Column column, Qt::SortOrder order)
{
    m_sort = SortState{column, order};
    const auto keys = m_collator->sortKeys(m_rows.size(), [&](std::size_t i) { return cell(qsizetype(i), column); });
    const auto order_ = TextCollator::stableOrder(keys, order == Qt::DescendingOrder);

    Q_EMIT layoutAboutToBeChanged();
    std::vector<RowRef> sorted(m_rows.size());
    QList<qsizetype> oldToNew(rowCount());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        sorted[i] = m_rows[order_[i]];
        oldToNew[order_[i]] = qsizetype(i);
    }
    m_rows = std::move(sorted);
    Q_EMIT layoutChanged(oldToNew);
}

void CustomerTable::loadLines(QString text)
{
    Q_EMIT aboutToBeReset();
    m_rows.clear();
    m_blocks.clear();
    m_blockUsed = m_blockSize = 0;
    m_blockChars = m_staleChars = 0;
    m_handled = 0;
    m_sort.reset();
    m_loaded = std::move(text);

    const auto *p = reinterpret_cast<const char16_t *>(m_loaded.utf16());
    const qsizetype n = m_loaded.size();
    m_rows.reserve(std::size_t(n / 64 + 16));
    QString normalized;
    qsizetype start = 0;
    while (start < n) {
        // A line ends at CR LF or at a lone CR; a lone LF stays in the text.
        qsizetype end = start;
        int tabs = 0;
        while (end < n && p[end] != u'\r') {
            tabs += p[end] == u'\t';
            ++end;
        }
        const QStringView line(p + start, end - start);
        start = end + 1;
        if (start < n && p[end] == u'\r' && p[start] == u'\n')
            ++start;
        if (line.isEmpty())
            continue;
        RowRef ref;
        if (tabs == kColumnCount - 1) {
            ref = {reinterpret_cast<const char16_t *>(line.utf16()), std::uint32_t(line.size())};
        } else {
            normalized.clear();
            CustomerRow::appendNormalizedLine(normalized, line);
            ref = store(normalized);
        }
        m_handled += int(isHandled(ref.view()));
        m_rows.push_back(ref);
    }
    m_rows.shrink_to_fit();
    Q_EMIT reset();
}

} // namespace store
