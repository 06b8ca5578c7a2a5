// The filter: the key check first, the matcher on what passes, then the rows in
// rank order. A long list is read in two halves at once, one on a second thread.
#include "find/ListFilter.h"

#include "find/CustomerIndex.h"
#include "find/RowKey.h"
#include "pinyin/Readings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace find {

namespace {

// Below this many rows a second thread costs more than it saves.
constexpr qsizetype kSplitAt = 20000;
// The rows a thread takes at a time.
constexpr qsizetype kSlice = 8192;
// The rows one call of prepareNext() works out, half on each thread: about a
// millisecond, the most a key typed meanwhile waits.
constexpr qsizetype kNextShare = 4096;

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

pinyin::Rank rankLine(const pinyin::Query &query, QStringView line, pinyin::StartSteps &steps)
{
    if (!steps.serves(query.units()))
        return matchLine(query, line).rank;
    // Past the mark: most often it is one unit or none.
    const char16_t *const units = line.utf16();
    const qsizetype size = line.size();
    const qsizetype tab = size > 0 && units[0] == u'\t' ? 0 : size > 1 && units[1] == u'\t' ? 1 : nextTab(units, 0, size);
    return tab < size ? steps.bestRank(line.sliced(tab + 1), 5, pinyin::TextKind::Nickname) : pinyin::Rank::None;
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
    if (narrowing)
        m_candidates.swap(m_found);
    m_found.clear();
    m_shown.clear();
    m_query = query;
    m_rowsRead = 0;
    if (query.isEmpty())
        return m_shown;
    const QueryKey needs(query);
    const bool keyed = index && index->isReady();
    for (pinyin::StartSteps &steps : m_steps)
        steps.reset(query);
    const qsizetype count = narrowing ? qsizetype(m_candidates.size()) : rowCount;
    makeRoom(count);
    const qsizetype slices = (count + kSlice - 1) / kSlice;
    // Per slice: the rows it found, and how many of each rank.
    m_sliceHits.assign(std::size_t(slices), {});
    std::atomic<qsizetype> nextSlice = 0;
    // Takes slices until none is left; returns how many rows it read.
    auto work = [&](pinyin::StartSteps &steps) {
        qsizetype read = 0;
        for (qsizetype slice = nextSlice++; slice < slices; slice = nextSlice++) {
            const qsizetype from = slice * kSlice, to = std::min(count, from + kSlice);
            Row *const hits = m_hits.get() + from;
            pinyin::Rank *const ranks = m_ranks.get() + from;
            SliceHits &found = m_sliceHits[std::size_t(slice)];
            for (qsizetype k = from; k < to; ++k) {
                const qsizetype row = narrowing ? qsizetype(m_candidates[std::size_t(k)]) : k;
                std::optional<pinyin::Rank> rank;
                if (k < known) {
                    rank = m_next[std::size_t(k)].rankOf(nextBit);
                } else if (keyed) {
                    const RowKey key = index->key(row);
                    if (!needs.mayMatch(key))
                        continue;
                    rank = needs.rankOf(key); // a first key typed: no text read
                }
                if (!rank) {
                    ++read;
                    rank = rankLine(query, lineAt(row), steps);
                }
                if (*rank == pinyin::Rank::None)
                    continue;
                hits[found.count] = Row(row);
                ranks[found.count++] = *rank;
                ++found.ranked[std::size_t(*rank)];
            }
        }
        return read;
    };
    // Then each slice's rows go to their places in list order and in rank order:
    // the places come from the counts, so the slices go in any order too.
    auto place = [&]() {
        for (qsizetype slice = nextSlice++; slice < slices; slice = nextSlice++) {
            SliceHits &found = m_sliceHits[std::size_t(slice)];
            const Row *const hits = m_hits.get() + slice * kSlice;
            const pinyin::Rank *const ranks = m_ranks.get() + slice * kSlice;
            std::copy_n(hits, found.count, m_found.begin() + found.at);
            for (qsizetype k = 0; k < found.count; ++k)
                m_shown[std::size_t(found.places[std::size_t(ranks[k])]++)] = hits[k];
        }
    };
    auto both = [&](auto &&job) {
        nextSlice = 0;
        if (count < kSplitAt)
            return job(m_steps[0]);
        // Nothing changes the list while the window's thread waits here.
        qsizetype there = 0;
        std::thread thread([&] { there = job(m_steps[1]); });
        const qsizetype here = job(m_steps[0]);
        thread.join();
        return here + there;
    };
    m_rowsRead = both(work);
    const qsizetype total = placeSlices();
    m_found.resize(std::size_t(total));
    m_shown.resize(std::size_t(total));
    both([&](pinyin::StartSteps &) {
        place();
        return qsizetype(0);
    });
    return m_shown;
}

qsizetype ListFilter::placeSlices()
{
    std::array<qsizetype, 4> start {}; // of each rank in the rows shown
    qsizetype total = 0;
    for (const SliceHits &found : m_sliceHits) {
        for (std::size_t r = 0; r < start.size(); ++r)
            start[r] += found.ranked[r];
        total += found.count;
    }
    for (qsizetype r = 3, after = total; r >= 0; --r)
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
    m_nextReady = 0;
}

bool ListFilter::prepareNext(const LineAt &lineAt)
{
    const qsizetype count = qsizetype(m_found.size());
    if (!pinyin::NextSteps::serves(m_query) || m_nextReady >= count)
        return false;
    if (m_nextReady == 0) {
        for (pinyin::NextSteps &steps : m_nextSteps)
            steps.reset(m_query);
        makeNextRoom(count);
    }
    auto work = [&](qsizetype from, qsizetype to, pinyin::NextSteps &steps) {
        for (qsizetype k = from; k < to; ++k)
            m_next[std::size_t(k)] = nextRanksOf(lineAt(qsizetype(m_found[std::size_t(k)])), steps);
    };
    const qsizetype from = m_nextReady;
    const qsizetype to = std::min(count, from + kNextShare);
    if (to - from < kNextShare) {
        work(from, to, m_nextSteps[0]);
    } else {
        // Nothing changes the list while the window's thread waits here.
        const qsizetype half = from + (to - from) / 2;
        std::thread thread([&] { work(half, to, m_nextSteps[1]); });
        work(from, half, m_nextSteps[0]);
        thread.join();
    }
    m_nextReady = to;
    return to < count;
}

void ListFilter::prepare(qsizetype rows)
{
    makeRoom(rows);
    std::fill_n(m_hits.get(), rows, Row(0));
    std::fill_n(m_ranks.get(), rows, pinyin::Rank::None);
    for (std::vector<Row> *v : {&m_found, &m_candidates}) {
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
    m_room = rows;
    m_found.reserve(std::size_t(rows));
    m_candidates.reserve(std::size_t(rows));
    m_shown.reserve(std::size_t(rows));
}

} // namespace find
