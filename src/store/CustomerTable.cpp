// The customer table and its compact row storage.
#include "store/CustomerTable.h"

#include "store/ReadCheck.h"
#include "store/RunBeside.h"
#include "store/Status.h"
#include "store/TextCollator.h"

#include <QMetaMethod>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace store {

namespace {
constexpr std::size_t kMinBlockChars = 1 << 20;
} // namespace

qsizetype TableChange::bytes() const
{
    qsizetype b = qsizetype(sizeof(*this)) + before.bytes() + after.bytes();
    b += qsizetype(rows.capacity() * sizeof(qsizetype) + ids.capacity() * sizeof(RowId)
                   + oldToNew.capacity() * sizeof(qsizetype));
    if (rowsBefore)
        for (qsizetype r = 0, n = rowsBefore->rowCount(); r < n; ++r)
            b += qsizetype(sizeof(RowRef)) + rowsBefore->rowText(r).size() * qsizetype(sizeof(QChar));
    return b;
}

CustomerTable::CustomerTable(QObject *parent)
    : QObject(parent)
    , m_collator(std::make_unique<TextCollator>())
{ }

CustomerTable::~CustomerTable() = default;

bool CustomerTable::isHandled(QStringView line)
{
    return isHandledLine(line);
}

QStringView CustomerTable::reminderOf(QStringView line)
{
    // Rows always hold ten tabs, and the reminder cell is the third from the end:
    // found from the end, past the two short time stamps, it costs a few steps.
    const qsizetype modifiedTab = line.lastIndexOf(u'\t');
    const qsizetype handledTab = line.lastIndexOf(u'\t', modifiedTab - 1);
    const qsizetype remindTab = line.lastIndexOf(u'\t', handledTab - 1);
    return line.sliced(remindTab + 1, handledTab - remindTab - 1);
}

void CustomerTable::countReminder(QStringView line, int delta)
{
    const QStringView text = reminderOf(line);
    if (text.isEmpty())
        return;
    const QString key = text.toString();
    const qsizetype count = m_reminders.value(key) + delta;
    if (count > 0)
        m_reminders.insert(key, count);
    else
        m_reminders.remove(key);
}

qsizetype CustomerTable::storedChars() const
{
    return m_storedChars;
}

RowRef CustomerTable::store(QStringView line)
{
    const std::size_t n = std::size_t(line.size());
    if (m_blocks.empty() || m_blocks.back()->room() < n)
        m_blocks.push_back(std::make_shared<TextBuffer>(std::max(kMinBlockChars, n)));
    const char16_t *at = m_blocks.back()->append(reinterpret_cast<const char16_t *>(line.utf16()), n);
    m_storedChars += qsizetype(n);
    return {at, std::uint32_t(n), kNoRowId};
}

void CustomerTable::release(const RowRef &ref)
{
    m_staleChars += ref.size;
}

void CustomerTable::resetStorage()
{
    m_rows.clear();
    m_blocks.clear();
    m_storedChars = m_staleChars = 0;
    m_handled = 0;
    m_reminders.clear();
    m_sort.reset();
}

void CustomerTable::compactIfMostlyStale()
{
    // Rewriting rows leaves their old text behind; once that is more than what is
    // still used, copy the live rows into one fresh block.
    if (m_staleChars >= qsizetype(kMinBlockChars) && m_staleChars * 2 >= m_storedChars)
        repack();
}

void CustomerTable::repack()
{
    // A long table is copied in two halves at once: most of the time goes in
    // the first touches of the new block's pages.
    const std::size_t rows = m_rows.size();
    const std::size_t half = rows >= 50000 ? rows / 2 : rows;
    std::size_t live = 0, firstHalf = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        if (i == half)
            firstHalf = live;
        live += m_rows[i].size;
    }
    auto block = std::make_shared<TextBuffer>(std::max(live, kMinBlockChars));
    auto copy = [this](std::size_t from, std::size_t to, char16_t *at) {
        for (std::size_t i = from; i < to; ++i) {
            RowRef &r = m_rows[i];
            std::memcpy(at, r.data, r.size * sizeof(char16_t));
            r.data = at;
            at += r.size;
        }
    };
    if (half < rows)
        runBeside([&] { copy(half, rows, block->data() + firstHalf); }, [&] { copy(0, half, block->data()); });
    else
        copy(0, rows, block->data());
    block->setSize(live);
    m_blocks.clear();
    m_blocks.push_back(std::move(block));
    m_storedChars = qsizetype(live);
    m_staleChars = 0;
}

std::vector<qsizetype> CustomerTable::rowsWithQq(const std::vector<QString> &numbers) const
{
    std::vector<qsizetype> rows;
    if (numbers.empty())
        return rows;
    const qsizetype n = rowCount();
    if (numbers.size() == 1) { // the current row's number: no set to build
        const QStringView qq = numbers.front();
        for (qsizetype r = 0; r < n; ++r)
            if (cell(r, Column::Qq) == qq)
                rows.push_back(r);
        return rows;
    }
    struct ViewHash {
        std::size_t operator()(QStringView text) const noexcept { return qHash(text); }
    };
    const std::unordered_set<QStringView, ViewHash> wanted(numbers.begin(), numbers.end());
    for (qsizetype r = 0; r < n; ++r)
        if (wanted.count(cell(r, Column::Qq)))
            rows.push_back(r);
    return rows;
}

qsizetype CustomerTable::lastRowWithQq(QStringView qq) const
{
    for (qsizetype r = rowCount() - 1; r >= 0; --r)
        if (cell(r, Column::Qq) == qq)
            return r;
    return -1;
}

void CustomerTable::replaceRow(qsizetype row, const QString &line)
{
    RowRef &ref = m_rows[std::size_t(row)];
    m_handled -= int(isHandled(ref.view()));
    countReminder(ref.view(), -1);
    release(ref);
    const RowId id = ref.id;
    ref = store(line);
    ref.id = id;
    m_handled += int(isHandled(ref.view()));
    countReminder(ref.view(), +1);
}

bool CustomerTable::recording() const
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&CustomerTable::changed);
    return isSignalConnected(signal);
}

TableChange CustomerTable::newChange(TableChange::Kind kind) const
{
    TableChange change;
    change.kind = kind;
    change.byOthers = m_othersDepth > 0;
    change.byUser = m_stepDepth > 0 && !change.byOthers;
    return change;
}

TableChange CustomerTable::resetRecord(bool record) const
{
    TableChange change = newChange(TableChange::Kind::Reset);
    if (record) {
        change.rowsBefore = std::make_shared<const TableSnapshot>(snapshot());
        change.sortBefore = m_sort;
    }
    return change;
}

void CustomerTable::recordRow(TableChange &change, qsizetype row, QStringView newLine) const
{
    // Whole lines: a copy each, where finding the changed cells would read every
    // line twice more. Undo finds the cells that differ when it needs them.
    change.rows.push_back(row);
    change.ids.push_back(rowId(row));
    change.before.append(rowText(row));
    change.after.append(newLine);
}

bool CustomerTable::takes(qsizetype row, QStringView line)
{
    if (line == rowText(row))
        return false;
    return !m_readCheck || m_readCheck->admits(rowId(row), rowText(row), line);
}

void CustomerTable::setCell(qsizetype row, Column column, QStringView text)
{
    const QString line = CustomerRow::replaceCell(rowText(row), columnIndex(column), text);
    if (!takes(row, line))
        return;
    const bool record = recording();
    TableChange change = newChange(TableChange::Kind::Cells);
    if (record)
        recordRow(change, row, line);
    replaceRow(row, line);
    Q_EMIT cellChanged(row, column);
    if (record)
        Q_EMIT changed(change);
    compactIfMostlyStale();
}

void CustomerTable::setCells(const std::vector<qsizetype> &rows, const std::vector<CellText> &texts)
{
    if (rows.empty())
        return;
    const bool record = recording();
    TableChange change = newChange(TableChange::Kind::Cells);
    if (record) {
        change.rows.reserve(rows.size());
        change.ids.reserve(rows.size());
    }
    qsizetype first = -1;
    qsizetype last = -1;
    for (const qsizetype row : rows) {
        QString line = rowText(row).toString();
        for (const CellText &t : texts)
            line = CustomerRow::replaceCell(line, columnIndex(t.column), t.text);
        if (!takes(row, line))
            continue;
        if (record)
            recordRow(change, row, line);
        replaceRow(row, line);
        if (first < 0)
            first = row;
        last = row;
    }
    if (first < 0)
        return;
    Q_EMIT rowsChanged(first, last);
    if (record)
        Q_EMIT changed(change);
    compactIfMostlyStale();
}

void CustomerTable::setCellTexts(const std::vector<CellEdit> &edits)
{
    if (edits.empty())
        return;
    const bool record = recording();
    TableChange change = newChange(TableChange::Kind::Cells);
    QString line;
    qsizetype first = -1;
    qsizetype last = -1;
    for (std::size_t i = 0; i < edits.size();) {
        const qsizetype row = edits[i].row;
        // Each row is written once, in one pass over its cells, whatever number
        // of them change (an import changes several cells of each of many rows).
        std::array<const QStringView *, kColumnCount> texts {};
        for (; i < edits.size() && edits[i].row == row; ++i)
            texts[std::size_t(columnIndex(edits[i].column))] = &edits[i].text; // the last edit of a cell wins
        const QStringView old = rowText(row);
        line.resize(0);
        qsizetype start = 0;
        for (int c = 0; c < kColumnCount; ++c) {
            qsizetype end = old.indexOf(u'\t', start);
            if (end < 0)
                end = old.size();
            if (c > 0)
                line += u'\t';
            if (texts[std::size_t(c)])
                CustomerRow::appendCleanCell(line, *texts[std::size_t(c)]);
            else
                line += old.sliced(start, end - start);
            start = std::min(end + 1, old.size());
        }
        if (!takes(row, line))
            continue;
        if (record)
            recordRow(change, row, line);
        replaceRow(row, line);
        if (first < 0)
            first = row;
        last = row;
    }
    if (first < 0)
        return;
    Q_EMIT rowsChanged(first, last);
    if (record)
        Q_EMIT changed(change);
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
    RowRef ref = store(row.text());
    ref.id = ++m_lastId;
    m_rows.insert(m_rows.begin() + at, ref);
    m_handled += int(isHandled(row.text()));
    countReminder(row.text(), +1);
    Q_EMIT rowsInserted(at, at);
    if (recording()) {
        TableChange change = newChange(TableChange::Kind::Inserted);
        change.rows.push_back(at);
        change.ids.push_back(ref.id);
        change.after.append(ref.view());
        Q_EMIT changed(change);
    }
    return at;
}

void CustomerTable::insertRows(const std::vector<qsizetype> &rows, const TextList &lines, const std::vector<RowId> &ids)
{
    const std::size_t count = rows.size();
    if (count == 0 || lines.size() != qsizetype(count))
        return;
    const std::size_t total = m_rows.size() + count;
    bool placesHold = std::size_t(rows.back()) < total;
    for (std::size_t i = 1; placesHold && i < count; ++i)
        placesHold = rows[i - 1] < rows[i];
    std::vector<qsizetype> places;
    if (!placesHold) // rows from elsewhere: they go at the end
        for (std::size_t i = 0; i < count; ++i)
            places.push_back(qsizetype(m_rows.size() + i));
    const std::vector<qsizetype> &at = placesHold ? rows : places;

    RowRefs added(count);
    QString normalized;
    for (std::size_t i = 0; i < count; ++i) {
        QStringView line = lines.at(qsizetype(i));
        if (std::count(line.begin(), line.end(), u'\t') != kColumnCount - 1) {
            normalized.clear();
            CustomerRow::appendNormalizedLine(normalized, line);
            line = normalized;
        }
        added[i] = store(line);
        added[i].id = i < ids.size() && ids[i] != kNoRowId ? ids[i] : ++m_lastId;
    }
    placeRows(at, added);
}

void CustomerTable::placeRows(const std::vector<qsizetype> &at, const RowRefs &added)
{
    const std::size_t count = added.size();
    const std::size_t total = m_rows.size() + count;
    for (const RowRef &ref : added) {
        m_handled += int(isHandled(ref.view()));
        countReminder(ref.view(), +1);
    }
    if (at.back() - at.front() + 1 == qsizetype(count)) {
        Q_EMIT rowsAboutToBeInserted(at.front(), at.back());
        m_rows.insert(m_rows.begin() + at.front(), added.begin(), added.end());
        Q_EMIT rowsInserted(at.front(), at.back());
    } else {
        Q_EMIT layoutAboutToBeChanged();
        RowRefs merged(total);
        RowMapping oldToNew(m_rows.size());
        std::size_t next = 0;
        std::size_t old = 0;
        for (std::size_t r = 0; r < total; ++r) {
            if (next < count && at[next] == qsizetype(r)) {
                merged[r] = added[next++];
                continue;
            }
            oldToNew[old] = qsizetype(r);
            merged[r] = m_rows[old++];
        }
        m_rows = std::move(merged);
        Q_EMIT layoutChanged(oldToNew);
    }
    if (recording()) {
        // The rows' text is in the table, and undo finds the rows by their ids:
        // the record holds no copy of a million imported lines.
        TableChange change = newChange(TableChange::Kind::Inserted);
        change.rows = at;
        change.ids.reserve(count);
        for (const RowRef &ref : added)
            change.ids.push_back(ref.id);
        Q_EMIT changed(change);
    }
}

void NewRows::append(QStringView line)
{
    QString normalized;
    if (std::count(line.begin(), line.end(), u'\t') != kColumnCount - 1) {
        CustomerRow::appendNormalizedLine(normalized, line);
        line = normalized;
    }
    const std::size_t n = std::size_t(line.size());
    if (m_blocks.empty() || m_blocks.back()->room() < n)
        m_blocks.push_back(std::make_shared<TextBuffer>(std::max(kMinBlockChars, n)));
    const char16_t *at = m_blocks.back()->append(reinterpret_cast<const char16_t *>(line.utf16()), n);
    m_rows.push_back({at, std::uint32_t(n), kNoRowId});
}

qsizetype NewRows::bytes() const
{
    qsizetype b = qsizetype(m_rows.capacity() * sizeof(RowRef));
    for (const auto &block : m_blocks)
        b += qsizetype(block->capacity() * sizeof(char16_t));
    return b;
}

void CustomerTable::appendRows(NewRows rows)
{
    RowRefs added = std::move(rows.m_rows);
    const std::size_t count = added.size();
    if (count == 0)
        return;
    // The blocks become the table's; its own last block stays last, as the one
    // that new text goes into.
    for (const auto &block : rows.m_blocks)
        m_storedChars += qsizetype(block->size());
    m_blocks.insert(m_blocks.empty() ? m_blocks.end() : m_blocks.end() - 1, rows.m_blocks.begin(), rows.m_blocks.end());
    for (RowRef &ref : added)
        ref.id = ++m_lastId;

    std::vector<qsizetype> places(count);
    if (!m_sort) {
        for (std::size_t i = 0; i < count; ++i)
            places[i] = rowCount() + qsizetype(i);
        placeRows(places, added);
        return;
    }
    // The new rows in their sorted order, then each one's place among the old
    // rows: the j-th of them goes j rows further down than that place.
    const int sortColumn = columnIndex(m_sort->column);
    const TextCollator::Order order = m_collator->orderOf(
        count, [&](std::size_t i) { return CustomerRow::cellOfLine(added[i].view(), sortColumn); },
        m_sort->order == Qt::DescendingOrder);
    RowRefs sorted(count);
    for (std::size_t j = 0; j < count; ++j) {
        sorted[j] = added[std::size_t(order[j])];
        places[j] = sortedPlace(CustomerRow::cellOfLine(sorted[j].view(), sortColumn)) + qsizetype(j);
    }
    placeRows(places, sorted);
}

void CustomerTable::removeRow(qsizetype row)
{
    Q_EMIT aboutToRemoveRows(1);
    const bool record = recording();
    TableChange change;
    if (record) {
        change = newChange(TableChange::Kind::Removed);
        change.rows.push_back(row);
        change.ids.push_back(rowId(row));
        change.before.append(rowText(row));
    }
    Q_EMIT rowsAboutToBeRemoved(row, row);
    const RowRef ref = m_rows[std::size_t(row)];
    m_handled -= int(isHandled(ref.view()));
    countReminder(ref.view(), -1);
    release(ref);
    m_rows.erase(m_rows.begin() + row);
    Q_EMIT rowsRemoved(row, row);
    if (record)
        Q_EMIT changed(change);
    compactIfMostlyStale();
}

void CustomerTable::removeRows(std::vector<qsizetype> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return;
    Q_EMIT aboutToRemoveRows(qsizetype(rows.size()));
    const bool record = recording();
    TableChange change;
    if (record) {
        change = newChange(TableChange::Kind::Removed);
        change.rows = rows;
        change.ids.reserve(rows.size());
        change.before.reserve(qsizetype(rows.size()), 0);
        for (const qsizetype r : rows) {
            change.ids.push_back(rowId(r));
            change.before.append(rowText(r));
        }
    }
    if (rows.size() == 1 || rows.back() - rows.front() + 1 == qsizetype(rows.size())) {
        // One contiguous run: an ordinary removal.
        const qsizetype first = rows.front();
        const qsizetype last = rows.back();
        Q_EMIT rowsAboutToBeRemoved(first, last);
        for (qsizetype r = first; r <= last; ++r) {
            m_handled -= int(isHandled(rowText(r)));
            countReminder(rowText(r), -1);
            release(m_rows[std::size_t(r)]);
        }
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        Q_EMIT rowsRemoved(first, last);
        if (record)
            Q_EMIT changed(change);
        compactIfMostlyStale();
        return;
    }

    Q_EMIT layoutAboutToBeChanged();
    for (const qsizetype r : rows) {
        m_handled -= int(isHandled(rowText(r)));
        countReminder(rowText(r), -1);
        release(m_rows[std::size_t(r)]);
    }
    const RowMapping oldToNew = removeSortedRows(m_rows, rows);
    Q_EMIT layoutChanged(oldToNew);
    if (record)
        Q_EMIT changed(change);
    compactIfMostlyStale();
}

void CustomerTable::clear()
{
    const bool record = recording();
    const TableChange change = resetRecord(record);
    Q_EMIT aboutToBeReset();
    resetStorage();
    Q_EMIT reset();
    if (record)
        Q_EMIT changed(change);
}

void CustomerTable::takeRowsOf(CustomerTable &other)
{
    if (&other == this)
        return;
    const bool record = recording();
    const TableChange change = resetRecord(record);
    Q_EMIT aboutToBeReset();
    Q_EMIT other.aboutToBeReset();
    resetStorage();
    m_rows = std::move(other.m_rows);
    m_blocks = std::move(other.m_blocks);
    m_storedChars = other.m_storedChars;
    m_staleChars = other.m_staleChars;
    m_handled = other.m_handled;
    m_reminders = std::move(other.m_reminders);
    for (RowRef &ref : m_rows)
        ref.id = ++m_lastId;
    other.resetStorage();
    Q_EMIT other.reset();
    Q_EMIT reset();
    if (record)
        Q_EMIT changed(change);
}

void CustomerTable::adoptRows(RowRefs rows, std::vector<std::shared_ptr<TextBuffer>> blocks)
{
    m_rows = std::move(rows);
    m_blocks = std::move(blocks);
    m_storedChars = 0;
    for (const auto &block : m_blocks)
        m_storedChars += qsizetype(block->size());
    qsizetype live = 0;
    for (const RowRef &ref : m_rows) {
        live += ref.size;
        m_handled += int(isHandled(ref.view()));
        countReminder(ref.view(), +1);
    }
    m_staleChars = m_storedChars - live;
}

void CustomerTable::replaceRows(const TableSnapshot &rows, std::optional<SortState> sort)
{
    const bool record = recording();
    const TableChange change = resetRecord(record);
    // A snapshot's blocks are this table's own: their written text never changes,
    // and only this table writes after it.
    std::vector<std::shared_ptr<TextBuffer>> blocks;
    for (const auto &block : rows.m_blocks)
        blocks.push_back(std::const_pointer_cast<TextBuffer>(block));
    Q_EMIT aboutToBeReset();
    resetStorage();
    adoptRows(rows.m_rows, std::move(blocks));
    m_sort = sort;
    Q_EMIT reset();
    if (record)
        Q_EMIT changed(change);
}

void CustomerTable::reorderRows(const RowMapping &oldToNew, std::optional<SortState> sort)
{
    if (oldToNew.size() != m_rows.size())
        return;
    TableChange change = newChange(TableChange::Kind::Reordered);
    change.sortBefore = m_sort;
    change.sortAfter = sort;
    Q_EMIT layoutAboutToBeChanged();
    RowRefs moved(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        moved[std::size_t(oldToNew[i])] = m_rows[i];
    m_rows = std::move(moved);
    m_sort = sort;
    Q_EMIT layoutChanged(oldToNew);
    if (recording()) {
        change.oldToNew = oldToNew;
        Q_EMIT changed(change);
    }
}

void CustomerTable::beginUserStep(const QString &text)
{
    if (m_stepDepth++ == 0)
        Q_EMIT userStepBegun(text);
}

void CustomerTable::endUserStep()
{
    if (--m_stepDepth == 0)
        Q_EMIT userStepEnded();
}

void CustomerTable::sortByColumn(Column column, Qt::SortOrder order)
{
    TableChange change = newChange(TableChange::Kind::Reordered);
    change.sortBefore = m_sort;
    m_sort = SortState {column, order};
    change.sortAfter = m_sort;
    const auto permutation = m_collator->orderOf(
        m_rows.size(), [&](std::size_t i) { return cell(qsizetype(i), column); }, order == Qt::DescendingOrder);

    Q_EMIT layoutAboutToBeChanged();
    RowRefs sorted(m_rows.size());
    RowMapping oldToNew(m_rows.size());
    for (std::size_t i = 0; i < permutation.size(); ++i) {
        sorted[i] = m_rows[permutation[i]];
        oldToNew[permutation[i]] = qsizetype(i);
    }
    m_rows = std::move(sorted);
    // Rows in table order lie in memory order again: every later pass over the
    // table (find, totals, saving) reads memory front to back.
    repack();
    Q_EMIT layoutChanged(oldToNew);
    if (recording()) {
        change.oldToNew = oldToNew;
        Q_EMIT changed(change);
    }
}

bool CustomerTable::resumeSort(Column column, Qt::SortOrder order)
{
    const bool descending = order == Qt::DescendingOrder;
    for (qsizetype r = 1, n = rowCount(); r < n; ++r) {
        const QStringView before = cell(r - 1, column);
        const QStringView here = cell(r, column);
        if (before == here)
            continue; // the common case in columns of few values, and no collation needed
        const int c = m_collator->compare(before, here);
        if (descending ? c < 0 : c > 0)
            return false;
    }
    m_sort = SortState {column, order};
    return true;
}

std::vector<qsizetype> CustomerTable::rowsWithIds(const std::vector<RowId> &ids) const
{
    const QSet<RowId> wanted(ids.begin(), ids.end());
    std::vector<qsizetype> rows;
    for (qsizetype r = 0, n = rowCount(); r < n && qsizetype(rows.size()) < wanted.size(); ++r)
        if (wanted.contains(m_rows[std::size_t(r)].id))
            rows.push_back(r);
    return rows;
}

TableSnapshot CustomerTable::snapshot() const
{
    TableSnapshot s;
    s.m_rows = m_rows;
    s.m_blocks.assign(m_blocks.begin(), m_blocks.end());
    return s;
}

LoadStats CustomerTable::loadLines(QStringView text)
{
    TextBuffer copy(std::size_t(text.size()));
    copy.append(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
    return loadLines(std::move(copy));
}

namespace {

// The rows of one part of a loaded text, cut on a thread of its own. Each part
// lies on cache lines of its own: the two threads write their counts at every row.
struct alignas(64) CutPart {
    RowRef *rows = nullptr; // room for `room` rows, in the table's own array
    std::size_t room = 0;
    std::size_t rowCount = 0;
    RowId firstId = kNoRowId; // the first row's; the others follow
    std::vector<std::shared_ptr<TextBuffer>> blocks; // lines given eleven cells
    qsizetype stored = 0; // the units in those blocks
    qsizetype rowsCut = 0;
    int handled = 0;
    // The rows' reminder cells that are not empty. Mapped memory, not the
    // thread's heap, which would keep it once freed.
    std::vector<QStringView, MappedAllocator<QStringView>> reminders;
};

/// How many rows a part of the text gives: its lines that are not empty. A line
/// end closes an empty line where the unit before it is the part's start, the
/// last line end, or the LF after that end's CR; a last line without an end is a
/// row of its own. A part starts at a line's start.
std::size_t rowsIn(const char16_t *p, qsizetype n, char16_t lineEnd)
{
    auto closesRow = [lineEnd](char16_t c, char16_t before, char16_t beforeThat) {
        return std::size_t(c == lineEnd && before != lineEnd && !(before == u'\n' && beforeThat == u'\r'));
    };
    std::size_t rows = 0;
    if (n > 0)
        rows += closesRow(p[0], lineEnd, 0);
    if (n > 1)
        rows += closesRow(p[1], p[0], 0);
    qsizetype i = 2;
#if defined(__SSE2__)
    // Eight units at a time, each beside the two before it.
    const __m128i end = _mm_set1_epi16(short(lineEnd));
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    for (; i + 8 <= n; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i - 1));
        const __m128i beforeThat = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i - 2));
        const __m128i afterCrLf = _mm_and_si128(_mm_cmpeq_epi16(before, lf), _mm_cmpeq_epi16(beforeThat, cr));
        const __m128i emptyLine = _mm_or_si128(_mm_cmpeq_epi16(before, end), afterCrLf);
        const __m128i closes = _mm_andnot_si128(emptyLine, _mm_cmpeq_epi16(c, end));
        rows += std::size_t(std::popcount(unsigned(_mm_movemask_epi8(closes)))) / 2; // two bits a unit
    }
#endif
    for (; i < n; ++i)
        rows += closesRow(p[i], p[i - 1], p[i - 2]);
    const bool endsWithLineEnd
        = n > 0 && (p[n - 1] == lineEnd || (lineEnd == u'\r' && n >= 2 && p[n - 2] == u'\r' && p[n - 1] == u'\n'));
    return rows + std::size_t(n > 0 && !endsWithLineEnd);
}

// What cutPart() asks of each row: whether it is marked handled, its reminder cell.
struct RowFacts {
    bool (*handled)(QStringView line);
    QStringView (*reminder)(QStringView line);
};

void cutPart(const char16_t *p, qsizetype n, char16_t lineEnd, RowFacts facts, CutPart &part)
{
    part.reminders.reserve(std::size_t(n / 48 + 16)); // pages taken as they are filled
    QString normalized;
    qsizetype start = 0;
    while (start < n) {
        const qsizetype cr = QStringView(p + start, n - start).indexOf(QChar(lineEnd));
        const qsizetype end = cr < 0 ? n : start + cr;
        const QStringView line(p + start, end - start);
        const auto tabs = std::count(p + start, p + end, u'\t');
        start = end + 1;
        if (start < n && p[end] == u'\r' && p[start] == u'\n')
            ++start;
        if (line.isEmpty())
            continue;
        if (line.size() > qsizetype(std::numeric_limits<std::uint32_t>::max()))
            throw std::length_error("line too long");
        RowRef ref {p + (end - line.size()), std::uint32_t(line.size()), part.firstId + RowId(part.rowCount)};
        if (tabs != kColumnCount - 1) {
            // Too few or too many cells: the row gets a line of its own with eleven.
            part.rowsCut += int(tabs > kColumnCount - 1);
            normalized.clear();
            CustomerRow::appendNormalizedLine(normalized, line);
            const std::size_t size = std::size_t(normalized.size());
            if (part.blocks.empty() || part.blocks.back()->room() < size)
                part.blocks.push_back(std::make_shared<TextBuffer>(std::max(kMinBlockChars, size)));
            ref.data = part.blocks.back()->append(reinterpret_cast<const char16_t *>(normalized.utf16()), size);
            ref.size = std::uint32_t(size);
            part.stored += qsizetype(size);
        }
        part.handled += int(facts.handled(ref.view()));
        if (const QStringView reminder = facts.reminder(ref.view()); !reminder.isEmpty())
            part.reminders.push_back(reminder);
        if (part.rowCount == part.room) // never, as rowsIn() counts as this cuts: the load fails
            throw std::length_error("rows past their room");
        part.rows[part.rowCount++] = ref;
    }
}

} // namespace

LoadStats CustomerTable::loadLines(TextBuffer text)
{
    const TextPart whole {0, qsizetype(text.size())};
    return loadLines(std::move(text), std::span<const TextPart>(&whole, 1));
}

LoadStats CustomerTable::loadLines(TextBuffer text, std::span<const TextPart> parts)
{
    // Everything is built aside first: running out of memory half way leaves the
    // table as it was.
    const char16_t *p = text.data();
    LoadStats stats;
    // A line ends at CR LF or at a lone CR, and a lone LF stays in the text. A text
    // without a single CR comes from a tool that ends its lines with LF alone: read
    // by the rule above it would be one row, and the next save would lose every
    // customer after the eleventh cell.
    auto anyOf = [&](char16_t c) {
        return std::any_of(parts.begin(), parts.end(),
                           [&](const TextPart &part) { return QStringView(p + part.from, p + part.to).contains(c); });
    };
    stats.lfLineEnds = !anyOf(u'\r') && anyOf(u'\n');
    const char16_t lineEnd = stats.lfLineEnds ? u'\n' : u'\r';
    // Two parts at once; more, were there ever more, one after another.
    auto eachPart = [&](const auto &work) {
        if (parts.size() == 2) {
            runBeside([&] { work(1); }, [&] { work(0); });
        } else {
            for (std::size_t k = 0; k < parts.size(); ++k)
                work(k);
        }
    };
    // Each part's rows are cut straight into their places in the table's array:
    // counting them first gives each part its room, which no scratch copy of the
    // rows would cost.
    std::vector<std::size_t> at(parts.size() + 1);
    eachPart([&](std::size_t k) { at[k + 1] = rowsIn(p + parts[k].from, parts[k].to - parts[k].from, lineEnd); });
    std::partial_sum(at.begin(), at.end(), at.begin());
    RowRefs rows;
    rows.reserve(at.back() + at.back() / 2 + 16); // room for rows added later costs only its pages
    rows.resize(at.back());
    std::vector<CutPart> cut(parts.size());
    eachPart([&](std::size_t k) {
        cut[k].rows = rows.data() + at[k];
        cut[k].room = at[k + 1] - at[k];
        cut[k].firstId = m_lastId + 1 + RowId(at[k]); // numbered in file order
        cutPart(p + parts[k].from, parts[k].to - parts[k].from, lineEnd,
                {&CustomerTable::isHandled, &CustomerTable::reminderOf}, cut[k]);
    });
    for (const CutPart &part : cut)
        if (part.rowCount != part.room) // never, as rowsIn() counts as cutPart() cuts: the load fails
            throw std::length_error("rows short of their room");
    std::vector<std::shared_ptr<TextBuffer>> blocks;
    blocks.push_back(std::make_shared<TextBuffer>(std::move(text)));
    qsizetype stored = 0;
    int handled = 0;
    const RowId id = m_lastId + RowId(at.back());
    // The room left costs nothing until rows are added: its pages go back for now.
    if (rows.capacity() * sizeof(RowRef) >= MappedAllocator<RowRef>::kLarge)
        discardPages(rows.data() + rows.size(), (rows.capacity() - rows.size()) * sizeof(RowRef));
    QHash<QString, qsizetype> reminders; // how many rows hold each reminder time
    std::size_t withReminder = 0;
    for (const CutPart &part : cut)
        withReminder += part.reminders.size();
    reminders.reserve(qsizetype(withReminder)); // growing would leave the heap its old tables
    for (const CutPart &part : cut) {
        for (const QStringView reminder : part.reminders)
            ++reminders[reminder.toString()];
    }
    for (std::size_t k = 0; k < cut.size(); ++k) {
        blocks.insert(blocks.end(), cut[k].blocks.begin(), cut[k].blocks.end());
        stored += parts[k].to - parts[k].from + cut[k].stored;
        handled += cut[k].handled;
        stats.rowsCut += cut[k].rowsCut;
    }

    const bool record = recording();
    const TableChange change = resetRecord(record);
    Q_EMIT aboutToBeReset();
    resetStorage();
    m_rows = std::move(rows);
    m_blocks = std::move(blocks);
    m_storedChars = stored;
    m_handled = handled;
    m_lastId = id;
    m_reminders = std::move(reminders);
    Q_EMIT reset();
    if (record)
        Q_EMIT changed(change);
    return stats;
}

} // namespace store
