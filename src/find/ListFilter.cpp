// The filter: the key check first, the matcher on what passes, then the rows in
// rank order. A long list is read in two halves at once, one on a second thread.
#include "find/ListFilter.h"

#include "find/CustomerIndex.h"
#include "find/RowKey.h"
#include "pinyin/Readings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

namespace find {

namespace {

// Below this many rows a second thread costs more than it saves.
constexpr qsizetype kSplitAt = 20000;
// The rows a thread takes at a time.
constexpr qsizetype kSlice = 8192;

} // namespace

namespace {

// matchLine() for a query the steps serve, in one pass over the line: each unit
// of a cell is looked up in the steps' table only until a match may start, and
// a cell that cannot beat the best so far is skipped eight units at a time.
LineMatch matchLineRemembered(const pinyin::Query &query, QStringView line, pinyin::StartSteps &steps)
{
    using pinyin::Rank;
    LineMatch best;
    const char16_t *const units = line.utf16();
    const qsizetype size = line.size();
    const qsizetype querySize = query.units().size();
    qsizetype tab = nextTab(units, 0, size); // before the nickname
    for (int n = 0; n < 5 && tab < size; ++n) {
        const qsizetype start = tab + 1;
        if (n == 0 || best.rank <= Rank::Prefix) {
            tab = nextTab(units, start, size);
            const QStringView cell = line.sliced(start, tab - start);
            pinyin::Match m;
            // The steps do not know a surname's readings: such a nickname is walked.
            if (n == 0 && !cell.isEmpty() && pinyin::maySurname(pinyin::fold(cell[0].unicode())))
                m = pinyin::matchBetter(query, cell, pinyin::TextKind::Nickname, best.rank, &steps);
            else if (best.rank != Rank::Prefix || cell.size() <= querySize)
                m = steps.better(cell, best.rank);
            if (m)
                best = {m.rank, n, m};
            if (best.rank == Rank::Whole)
                break;
            continue;
        }
        // Only a match at the first unit beats one ranked by its initials.
        const qsizetype limit = best.rank <= Rank::Initials ? std::min(start + 1, size) : size;
        qsizetype at = start;
        while (at < limit && units[at] != u'\t' && !steps.at(0, units[at]))
            ++at;
        tab = at < size && units[at] == u'\t' ? at : nextTab(units, at + (at < limit), size);
        if (at >= limit || units[at] == u'\t')
            continue;
        const pinyin::Match m = steps.better(line.sliced(start, tab - start), best.rank, at - start);
        if (m)
            best = {m.rank, n, m};
        if (best.rank == Rank::Whole)
            break;
    }
    return best;
}

} // namespace

LineMatch matchLine(const pinyin::Query &query, QStringView line, pinyin::StartSteps *steps)
{
    if (steps && steps->serves(query.units()))
        return matchLineRemembered(query, line, *steps);
    LineMatch best;
    const auto cells = searchedCells(line);
    for (int n = 0; n < int(cells.size()); ++n) {
        const auto kind = n == 0 ? pinyin::TextKind::Nickname : pinyin::TextKind::Plain;
        // A later cell counts only where it beats the best so far.
        const pinyin::Match m = pinyin::matchBetter(query, cells[std::size_t(n)], kind, best.rank, steps);
        if (m)
            best = {m.rank, n, m};
        if (best.rank == pinyin::Rank::Whole)
            break;
    }
    return best;
}

const std::vector<qsizetype> &ListFilter::apply(QStringView typed, qsizetype rowCount, const LineAt &lineAt,
                                                const CustomerIndex *index)
{
    pinyin::Query query(typed);
    const bool narrowing = query.narrows(m_query);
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
    m_sliceHits.assign(std::size_t(slices), 0);
    std::atomic<qsizetype> nextSlice = 0;
    // Takes slices until none is left; returns how many rows it read.
    auto work = [&](pinyin::StartSteps &steps) {
        qsizetype read = 0;
        for (qsizetype slice = nextSlice++; slice < slices; slice = nextSlice++) {
            const qsizetype from = slice * kSlice, to = std::min(count, from + kSlice);
            Row *const hits = m_hits.get() + from;
            pinyin::Rank *const ranks = m_ranks.get() + from;
            qsizetype n = 0;
            for (qsizetype k = from; k < to; ++k) {
                const qsizetype row = narrowing ? qsizetype(m_candidates[std::size_t(k)]) : k;
                std::optional<pinyin::Rank> rank;
                if (keyed) {
                    const RowKey key = index->key(row);
                    if (!needs.mayMatch(key))
                        continue;
                    rank = needs.rankOf(key); // a first key typed: no text read
                }
                if (!rank) {
                    ++read;
                    rank = matchLine(query, lineAt(row), &steps).rank;
                }
                if (*rank == pinyin::Rank::None)
                    continue;
                hits[n] = Row(row);
                ranks[n++] = *rank;
            }
            m_sliceHits[std::size_t(slice)] = n;
        }
        return read;
    };
    if (count < kSplitAt) {
        m_rowsRead = work(m_steps[0]);
    } else {
        // Nothing changes the list while the window's thread waits here.
        qsizetype readThere = 0;
        std::thread thread([&] { readThere = work(m_steps[1]); });
        m_rowsRead = work(m_steps[0]);
        thread.join();
        m_rowsRead += readThere;
    }
    // The rows found in list order, and shown by rank: a count of each rank
    // first, then each row put in its place.
    std::array<qsizetype, 5> ranked {};
    for (qsizetype slice = 0; slice < slices; ++slice) {
        const Row *const hits = m_hits.get() + slice * kSlice;
        const pinyin::Rank *const ranks = m_ranks.get() + slice * kSlice;
        const qsizetype n = m_sliceHits[std::size_t(slice)];
        m_found.insert(m_found.end(), hits, hits + n);
        for (qsizetype k = 0; k < n; ++k)
            ++ranked[std::size_t(ranks[k])];
    }
    std::array<qsizetype, 5> place {};
    for (std::size_t r = 1; r < place.size(); ++r)
        place[r] = place[r - 1] + ranked[r - 1];
    m_shown.resize(m_found.size());
    for (qsizetype slice = 0; slice < slices; ++slice) {
        const Row *const hits = m_hits.get() + slice * kSlice;
        const pinyin::Rank *const ranks = m_ranks.get() + slice * kSlice;
        for (qsizetype k = 0; k < m_sliceHits[std::size_t(slice)]; ++k)
            m_shown[std::size_t(place[std::size_t(ranks[k])]++)] = hits[k];
    }
    return m_shown;
}

void ListFilter::forget()
{
    m_query = pinyin::Query();
    m_found.clear();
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
