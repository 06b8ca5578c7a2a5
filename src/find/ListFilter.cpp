// The filter: the key check first, the matcher on what passes, then the rows in
// rank order. A long list is read in two halves at once, one on a second thread.
#include "find/ListFilter.h"

#include "find/CustomerIndex.h"
#include "find/RowKey.h"
#include "pinyin/Readings.h"
#include "store/RunBeside.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

namespace find {

namespace {

// Below this many rows a second thread costs more than it saves.
constexpr qsizetype kSplitAt = 20000;
// The rows a thread takes at a time.
constexpr qsizetype kSlice = 8192;
// The rows one call of prepareNext() works out, half on each thread: about a
// millisecond, the most a key typed meanwhile waits.
constexpr qsizetype kNextShare = 4096;
// The rows one call of resolveMore() reads, half on each thread: about a millisecond.
constexpr qsizetype kLaterShare = 12288;
// Fewer best rows than this do not fill a list's screen: the rest are read at once.
constexpr qsizetype kScreenful = 128;
// A row found whose rank is read later.
constexpr auto kUnread = pinyin::Rank(5);

// Runs job(from, to, steps) over [from, to), in two halves on two threads when
// the share is long enough. Nothing changes the list while the window's thread waits here.
template<typename Steps, typename Job>
void onBothThreads(qsizetype from, qsizetype to, qsizetype split, std::array<Steps, 2> &steps, Job &&job)
{
    if (to - from < split) {
        job(from, to, steps[0]);
        return;
    }
    const qsizetype half = from + (to - from) / 2;
    store::runBeside([&] { job(half, to, steps[1]); }, [&] { job(from, half, steps[0]); });
}

// What a line gives every query one letter or digit longer than the steps' own.
pinyin::NextRanks nextRanksOf(QStringView line, pinyin::NextSteps &steps)
{
    pinyin::NextRanks::Found found;
    steps.add(searchedCells(line), found);
    return pinyin::NextRanks::of(found);
}

} // namespace

LineMatch matchLine(const pinyin::Query &query, QStringView line)
{
    LineMatch best;
    const auto cells = searchedCells(line);
    for (int n = 0; n < int(cells.size()); ++n) {
        const auto kind = n == 0 ? pinyin::TextKind::Nickname : pinyin::TextKind::Plain;
        // A later cell counts only where it beats the best so far.
        const pinyin::Match m = pinyin::matchBetter(query, cells[std::size_t(n)], kind, best.rank);
        if (m)
            best = {m.rank, n, m};
        if (best.rank == pinyin::Rank::Whole)
            break;
    }
    return best;
}

namespace {

// The searched cells and what follows them: the line past its mark, or nothing.
QStringView pastMark(QStringView line)
{
    // Most often the mark is one unit or none.
    const char16_t *const units = line.utf16();
    const qsizetype size = line.size();
    const qsizetype tab = size > 0 && units[0] == u'\t' ? 0
        : size > 1 && units[1] == u'\t'                 ? 1
                                                        : nextTab(units, 0, size);
    return tab < size ? line.sliced(tab + 1) : QStringView();
}

} // namespace

pinyin::Rank rankLine(const pinyin::Query &query, QStringView line, pinyin::StartSteps &steps)
{
    if (!steps.serves(query.units()))
        return matchLine(query, line).rank;
    const QStringView cells = pastMark(line);
    return cells.isEmpty() ? pinyin::Rank::None : steps.bestRank(cells, 5, pinyin::TextKind::Nickname);
}

const std::vector<qsizetype> &ListFilter::apply(QStringView typed, qsizetype rowCount, const LineAt &lineAt,
                                                const CustomerIndex *index)
{
    pinyin::Query query(typed);
    const bool narrowing = query.narrows(m_query);
    // One more letter or digit: the rows whose next ranks are worked out need no reading.
    const int nextBit = narrowing && query.units().size() == m_query.units().size() + 1
        ? pinyin::NextRanks::bitOf(query.units().back().unicode())
        : -1;
    const qsizetype known = nextBit >= 0 ? m_nextReady : 0;
    m_nextReady = 0;
    // Rows not read yet are among the last rows found, to be read now; those
    // read already and matching nothing are not.
    if (narrowing && !m_later.empty())
        dropUnmatched();
    if (narrowing)
        m_candidates.swap(m_found);
    m_found.clear();
    m_shown.clear();
    m_later.clear();
    m_laterRead = 0;
    m_query = query;
    m_rowsRead = 0;
    if (query.isEmpty())
        return m_shown;
    const QueryKey needs(query);
    const bool keyed = index && index->isReady();
    for (pinyin::StartSteps &steps : m_steps)
        steps.reset(query);
    const qsizetype count = narrowing ? qsizetype(m_candidates.size()) : rowCount;
    // Many rows to read: the best first. The key alone ranks a first key.
    const bool bestFirst = m_bestFirstFrom >= 0 && count - known >= m_bestFirstFrom && !(keyed && needs.ranksByKey())
        && m_steps[0].serves(query.units());
    makeRoom(count);
    const qsizetype slices = (count + kSlice - 1) / kSlice;
    // Per slice: the rows it found, and how many of each rank.
    m_sliceHits.assign(std::size_t(slices), {});
    m_bestFirst = bestFirst;
    const Pass pass {query, lineAt, keyed ? index : nullptr, needs, narrowing, known, nextBit};
    // Each thread takes slices until none is left; returns how many rows they read.
    std::atomic<qsizetype> nextSlice = 0;
    auto both = [&](auto &&perSlice) {
        nextSlice = 0;
        auto job = [&](pinyin::StartSteps &steps) {
            qsizetype read = 0;
            for (qsizetype slice = nextSlice++; slice < slices; slice = nextSlice++)
                read += perSlice(slice, steps);
            return read;
        };
        if (count < kSplitAt)
            return job(m_steps[0]);
        // Nothing changes the list while the window's thread waits here.
        qsizetype here = 0, there = 0;
        store::runBeside([&] { there = job(m_steps[1]); }, [&] { here = job(m_steps[0]); });
        return here + there;
    };
    m_rowsRead = both([&](qsizetype slice, pinyin::StartSteps &steps) { return readSlice(pass, slice, count, steps); });
    const qsizetype total = placeSlices();
    qsizetype later = 0;
    for (const SliceHits &found : m_sliceHits)
        later += found.ranked[4];
    m_found.resize(std::size_t(total));
    m_shown.resize(std::size_t(total - later));
    m_later.resize(std::size_t(later));
    // Then each slice's rows go to their places in list order and in rank order:
    // the places come from the counts, so the slices go in any order too.
    both([&](qsizetype slice, pinyin::StartSteps &) {
        placeSlice(slice);
        return qsizetype(0);
    });
    // Too few best rows to fill a screen: nothing is gained by showing them first.
    if (!m_later.empty() && qsizetype(m_shown.size()) < kScreenful)
        finish(lineAt);
    return m_shown;
}

std::size_t ListFilter::bucket(pinyin::Rank rank) const
{
    return m_bestFirst && rank > pinyin::Rank::Prefix ? std::size_t(4) : std::size_t(rank);
}

qsizetype ListFilter::readSlice(const Pass &pass, qsizetype slice, qsizetype count, pinyin::StartSteps &steps)
{
    qsizetype read = 0;
    const qsizetype from = slice * kSlice, to = std::min(count, from + kSlice);
    Row *const hits = m_hits.get() + from;
    pinyin::Rank *const ranks = m_ranks.get() + from;
    SliceHits &found = m_sliceHits[std::size_t(slice)];
    for (qsizetype k = from; k < to; ++k) {
        const qsizetype row = pass.narrowing ? qsizetype(m_candidates[std::size_t(k)]) : k;
        std::optional<pinyin::Rank> rank;
        if (k < pass.known) {
            rank = m_next[std::size_t(k)].rankOf(pass.nextBit);
        } else if (pass.index) {
            const RowKey key = pass.index->key(row);
            if (!pass.needs.mayMatch(key))
                continue;
            rank = pass.needs.rankOf(key); // a first key typed: no text read
        }
        if (!rank && m_bestFirst) {
            // One look at each cell's start; the rest of the row later.
            ++read;
            const QStringView cells = pastMark(pass.lineAt(row));
            rank = cells.isEmpty() ? pinyin::Rank::None : steps.startRank(cells, 5, pinyin::TextKind::Nickname);
            if (*rank == pinyin::Rank::None)
                rank = kUnread;
        } else if (!rank) {
            ++read;
            rank = rankLine(pass.query, pass.lineAt(row), steps);
        }
        if (*rank == pinyin::Rank::None)
            continue;
        hits[found.count] = Row(row);
        ranks[found.count++] = *rank;
        ++found.ranked[bucket(*rank)];
    }
    return read;
}

void ListFilter::placeSlice(qsizetype slice)
{
    SliceHits &found = m_sliceHits[std::size_t(slice)];
    const Row *const hits = m_hits.get() + slice * kSlice;
    const pinyin::Rank *const ranks = m_ranks.get() + slice * kSlice;
    std::copy_n(hits, found.count, m_found.begin() + found.at);
    for (qsizetype k = 0; k < found.count; ++k) {
        const std::size_t b = bucket(ranks[k]);
        const qsizetype at = found.places[b]++;
        if (b < 4) {
            m_shown[std::size_t(at)] = hits[k];
        } else {
            m_later[std::size_t(at)] = hits[k];
            m_laterRanks[std::size_t(at)] = ranks[k];
        }
    }
}

bool ListFilter::resolveMore(const LineAt &lineAt)
{
    if (m_later.empty())
        return false;
    const qsizetype from = m_laterRead;
    const qsizetype to = std::min(qsizetype(m_later.size()), from + kLaterShare);
    std::array<qsizetype, 2> read {};
    onBothThreads(from, to, kLaterShare / 2, m_steps, [&](qsizetype a, qsizetype b, pinyin::StartSteps &steps) {
        qsizetype &mine = read[&steps == &m_steps[0] ? 0 : 1];
        for (qsizetype k = a; k < b; ++k) {
            pinyin::Rank &rank = m_laterRanks[std::size_t(k)];
            if (rank == kUnread) {
                rank = rankLine(m_query, lineAt(qsizetype(m_later[std::size_t(k)])), steps);
                ++mine;
            }
        }
    });
    m_rowsRead += read[0] + read[1];
    m_laterRead = to;
    if (to < qsizetype(m_later.size()))
        return true;
    showLater();
    return false;
}

const std::vector<qsizetype> &ListFilter::finish(const LineAt &lineAt)
{
    while (resolveMore(lineAt)) { }
    return m_shown;
}

void ListFilter::showLater()
{
    // By initials, then elsewhere; each in list order.
    for (const pinyin::Rank rank : {pinyin::Rank::Initials, pinyin::Rank::Elsewhere}) {
        for (std::size_t k = 0; k < m_later.size(); ++k) {
            if (m_laterRanks[k] == rank)
                m_shown.push_back(m_later[k]);
        }
    }
    dropUnmatched();
    m_later.clear();
    m_laterRead = 0;
}

void ListFilter::dropUnmatched()
{
    // Both ascending: one walk takes out of m_found the rows read later that match nothing.
    const std::size_t read = std::size_t(m_laterRead);
    std::size_t l = 0, out = 0;
    for (const Row row : m_found) {
        const bool none = l < read && m_later[l] == row && m_laterRanks[l++] == pinyin::Rank::None;
        if (!none)
            m_found[out++] = row;
    }
    m_found.resize(out);
}

qsizetype ListFilter::placeSlices()
{
    std::array<qsizetype, 5> start {}; // of each rank in the rows shown, then of the rows later
    qsizetype total = 0;
    for (const SliceHits &found : m_sliceHits) {
        for (std::size_t r = 0; r < start.size(); ++r)
            start[r] += found.ranked[r];
        total += found.count;
    }
    const qsizetype later = start[4];
    start[4] = 0;
    for (qsizetype r = 3, after = total - later; r >= 0; --r)
        start[std::size_t(r)] = after -= start[std::size_t(r)];
    qsizetype at = 0;
    for (SliceHits &found : m_sliceHits) {
        found.at = at;
        at += found.count;
        for (std::size_t r = 0; r < start.size(); ++r) {
            found.places[r] = start[r];
            start[r] += found.ranked[r];
        }
    }
    return total;
}

void ListFilter::forget()
{
    m_query = pinyin::Query();
    m_found.clear();
    m_later.clear();
    m_nextReady = 0;
}

bool ListFilter::prepareNext(const LineAt &lineAt)
{
    const qsizetype count = qsizetype(m_found.size());
    if (!m_later.empty() || !pinyin::NextSteps::serves(m_query) || m_nextReady >= count)
        return false;
    if (m_nextReady == 0) {
        for (pinyin::NextSteps &steps : m_nextSteps)
            steps.reset(m_query);
        makeNextRoom(count);
    }
    const qsizetype from = m_nextReady;
    const qsizetype to = std::min(count, from + kNextShare);
    onBothThreads(from, to, kNextShare, m_nextSteps, [&](qsizetype a, qsizetype b, pinyin::NextSteps &steps) {
        for (qsizetype k = a; k < b; ++k)
            m_next[std::size_t(k)] = nextRanksOf(lineAt(qsizetype(m_found[std::size_t(k)])), steps);
    });
    m_nextReady = to;
    return to < count;
}

void ListFilter::prepare(qsizetype rows)
{
    makeRoom(rows);
    std::fill_n(m_hits.get(), rows, Row(0));
    std::fill_n(m_ranks.get(), rows, pinyin::Rank::None);
    std::fill_n(m_laterRanks.get(), rows, pinyin::Rank::None);
    for (std::vector<Row> *v : {&m_found, &m_candidates, &m_later}) {
        const std::size_t had = v->size();
        v->resize(std::max(had, std::size_t(rows)));
        v->resize(had);
    }
    const std::size_t shown = m_shown.size();
    m_shown.resize(std::max(shown, std::size_t(rows)));
    m_shown.resize(shown);
    // The pause after a key writes the next ranks of as many rows as it found.
    makeNextRoom(rows);
    std::fill_n(m_next.get(), rows, pinyin::NextRanks {});
}

void ListFilter::makeNextRoom(qsizetype rows)
{
    if (rows <= m_nextRoom)
        return;
    // Left as it comes: each row's ranks are written before they are read.
    m_next = std::make_unique_for_overwrite<pinyin::NextRanks[]>(std::size_t(rows));
    m_nextRoom = rows;
}

void ListFilter::makeRoom(qsizetype rows)
{
    // The buffers are kept from one key to the next: fresh memory for half a
    // million rows cost more in first touches of its pages than the filtering.
    if (rows <= m_room)
        return;
    m_hits.reset(new Row[std::size_t(rows)]);
    m_ranks.reset(new pinyin::Rank[std::size_t(rows)]);
    m_laterRanks.reset(new pinyin::Rank[std::size_t(rows)]);
    m_room = rows;
    m_found.reserve(std::size_t(rows));
    m_candidates.reserve(std::size_t(rows));
    m_shown.reserve(std::size_t(rows));
    m_later.reserve(std::size_t(rows));
}

} // namespace find
