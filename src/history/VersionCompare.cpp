// Matching rows by QQ number with one hash table of the earlier rows.
#include "history/VersionCompare.h"

#include "history/VersionFile.h"

#include "store/CustomerRow.h"
#include "store/CustomerTable.h"
#include "store/TextBuffer.h"
#include "store/Threads.h"

#include <QHashFunctions>

#include <QThread>

#include <cstdint>
#include <optional>
#include <vector>

namespace history {

namespace {

constexpr qsizetype kStep = 1 << 16; // rows between looks at progress and cancel
// Per-row arrays mapped straight from the system, given back whole once compared.
template<typename T> using RowVector = std::vector<T, store::MappedAllocator<T>>;

QStringView qqOf(QStringView line)
{
    return store::CustomerRow::cellOfLine(line, store::Column::Qq);
}

/**
 * A QQ number as one 64-bit key: up to 15 digits are the key itself, the digit
 * count above them (so "007" is not "7"), and comparing keys compares the
 * numbers; anything else is a hash with the top bit set, and the text decides.
 * Never 0.
 */
struct QqKey {
    std::uint64_t key = 0;
    bool exact = false;

    explicit QqKey(QStringView qq)
    {
        if (qq.size() > 0 && qq.size() <= 15) {
            std::uint64_t value = 0;
            exact = true;
            for (const QChar c : qq) {
                const char16_t u = c.unicode();
                if (u < u'0' || u > u'9') {
                    exact = false;
                    break;
                }
                value = value * 10 + (u - u'0');
            }
            if (exact) {
                key = (std::uint64_t(qq.size()) << 50) | value;
                return;
            }
        }
        key = std::uint64_t(qHash(qq, 0)) | (std::uint64_t(1) << 63);
    }
};

/**
 * An open-addressing table from QQ number to rows of one snapshot: each slot
 * keeps the number's key, the first row with it, and a cursor, the next row with
 * it still to be matched. Looking up a number of digits touches one slot and no
 * row text: a node-based hash of a million keys costs several times as much.
 */
class QqSlots
{
public:
    static constexpr std::size_t kNone = std::size_t(-1);

    explicit QqSlots(const store::TableSnapshot &rows)
        : m_rows(rows)
    {
        std::size_t size = 16;
        while (size < std::size_t(rows.rowCount()) * 2)
            size *= 2;
        m_mask = size - 1;
        // Mapped memory is zero, which is every slot free: nothing to write.
        m_bytes = size * sizeof(Slot);
        m_slots = static_cast<Slot *>(store::mapMemory(m_bytes));
    }
    ~QqSlots() { store::unmapMemory(m_slots, m_bytes); }
    QqSlots(const QqSlots &) = delete;
    QqSlots &operator=(const QqSlots &) = delete;

    /// The slot of `qq`; a new one (its first row `row`) when `row` >= 0 and
    /// there is none yet, else kNone.
    std::size_t find(QStringView qq, qint32 row = -1)
    {
        const QqKey k(qq);
        for (std::size_t i = std::size_t((k.key * 0x9E3779B97F4A7C15ULL) >> 20) & m_mask;; i = (i + 1) & m_mask) {
            Slot &slot = m_slots[i];
            if (slot.key == 0) {
                if (row < 0)
                    return kNone;
                slot = {k.key, row, row};
                return i;
            }
            if (slot.key == k.key && (k.exact || qqOf(m_rows.rowText(slot.first)) == qq))
                return i;
        }
    }
    qint32 first(std::size_t slot) const { return m_slots[slot].first; }
    qint32 &cursor(std::size_t slot) { return m_slots[slot].cursor; }

private:
    struct Slot {
        std::uint64_t key; // 0: free
        qint32 first;
        qint32 cursor;
    };
    const store::TableSnapshot &m_rows;
    std::size_t m_mask = 0;
    std::size_t m_bytes = 0;
    Slot *m_slots = nullptr;
};

} // namespace

struct RowIndex::Data {
    explicit Data(const store::TableSnapshot &snapshot)
        : rows(snapshot)
        , slots(snapshot)
        , chain(std::size_t(snapshot.rowCount()), -1)
    { }
    const store::TableSnapshot &rows;
    QqSlots slots;
    RowVector<qint32> chain; // the next row with the same QQ number, or -1
};

RowIndex::RowIndex(const store::TableSnapshot &rows, std::atomic<int> *progress, const std::atomic<bool> *cancel)
    : d(std::make_unique<Data>(rows))
{
    // Rows that share a QQ number are chained in table order.
    const qsizetype n = rows.rowCount();
    RowVector<qint32> tail(std::size_t(n), -1); // by a chain's first row
    for (qsizetype r = 0; r < n; ++r) {
        if (r % kStep == 0) {
            if (progress)
                progress->store(int(r * 1000 / n));
            if (cancel && cancel->load()) {
                m_cancelled = true;
                return;
            }
        }
        const std::size_t slot = d->slots.find(qqOf(rows.rowText(r)), qint32(r));
        const qint32 first = d->slots.first(slot);
        if (first != r)
            d->chain[std::size_t(tail[std::size_t(first)])] = qint32(r);
        tail[std::size_t(first)] = qint32(r);
    }
    if (progress)
        progress->store(1000);
}

RowIndex::~RowIndex() = default;

Comparison RowIndex::compareWith(const store::TableSnapshot &other, bool indexedIsBefore, std::atomic<int> *progress,
                                 const std::atomic<bool> *cancel, qsizetype shown)
{
    Comparison result;
    const qsizetype n = d->rows.rowCount();
    const qsizetype m = other.rowCount();
    const qsizetype total = std::max<qsizetype>(n + m, 1);
    auto stop = [&](qsizetype done) {
        if (progress)
            progress->store(int(done * 1000 / total));
        result.cancelled = cancel && cancel->load();
        return result.cancelled;
    };
    // Rows only in the other side, and only in the indexed side.
    qsizetype &onlyOther = indexedIsBefore ? result.added : result.removed;
    qsizetype &onlyIndexed = indexedIsBefore ? result.removed : result.added;
    QList<QString> &firstOnlyOther = indexedIsBefore ? result.firstAdded : result.firstRemoved;
    QList<QString> &firstOnlyIndexed = indexedIsBefore ? result.firstRemoved : result.firstAdded;

    RowVector<char> matched(std::size_t(n), false);
    for (qsizetype r = 0; r < m; ++r) {
        if (r % kStep == 0 && stop(r))
            return result;
        const QStringView line = other.rowText(r);
        const std::size_t slot = d->slots.find(qqOf(line));
        const qint32 partner = slot == QqSlots::kNone ? -1 : d->slots.cursor(slot);
        if (partner < 0) {
            if (onlyOther++ < shown)
                firstOnlyOther.append(line.toString());
            continue;
        }
        d->slots.cursor(slot) = d->chain[std::size_t(partner)];
        matched[std::size_t(partner)] = true;
        const QStringView indexed = d->rows.rowText(partner);
        if (indexed != line && result.changed++ < shown) {
            if (indexedIsBefore)
                result.firstChanged.append({indexed.toString(), line.toString()});
            else
                result.firstChanged.append({line.toString(), indexed.toString()});
        }
    }
    for (qsizetype r = 0; r < n; ++r) {
        if (r % kStep == 0 && stop(m + r))
            return result;
        if (!matched[std::size_t(r)] && onlyIndexed++ < shown)
            firstOnlyIndexed.append(d->rows.rowText(r).toString());
    }
    stop(total);
    result.cancelled = false;
    return result;
}

Comparison compareRows(const store::TableSnapshot &before, const store::TableSnapshot &after,
                       std::atomic<int> *progress, const std::atomic<bool> *cancel, qsizetype shown)
{
    // The index is the first third of the work, the matching the rest.
    std::atomic<int> indexing = 0;
    RowIndex index(before, &indexing, cancel);
    if (progress)
        progress->store(indexing.load() / 3);
    if (index.cancelled()) {
        Comparison cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    std::atomic<int> matching = 0;
    Comparison result = index.compareWith(after, true, &matching, cancel, shown);
    if (progress)
        progress->store((1000 + 2 * matching.load()) / 3);
    return result;
}

Comparison compareVersion(const QString &path, const store::DataFormat &format, const store::TableSnapshot &present,
                          QString *error, CompareProgress *progress, const std::atomic<bool> *cancel, qsizetype shown)
{
    std::atomic<int> spare = 0; // where progress goes when nobody asks
    std::optional<RowIndex> index;
    // Without a thread to be had, the index is made here, before the reading.
    store::WorkThread indexing([&]() { index.emplace(present, nullptr, cancel); });
    indexing.startOrRunHere();
    LoadedVersion version = loadVersion(path, format, progress ? &progress->reading : &spare, cancel);
    indexing.wait();
    Comparison result;
    if (!version.table || index->cancelled()) {
        *error = version.error;
        result.cancelled = error->isEmpty();
        return result;
    }
    return index->compareWith(version.table->snapshot(), false, progress ? &progress->comparing : &spare, cancel,
                              shown);
}

} // namespace history
