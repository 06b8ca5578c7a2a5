// The filter: the key check first, the matcher on what passes, then the rows in
// rank order. A long list is read in two halves at once, one on a second thread.
#include "find/ListFilter.h"

#include "find/CustomerIndex.h"
#include "find/RowKey.h"
#include "pinyin/Readings.h"

#include <algorithm>
#include <array>
#include <thread>

namespace find {

namespace {

// Below this many rows a second thread costs more than it saves.
constexpr qsizetype kSplitAt = 20000;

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
    // The buffers are kept from one key to the next: fresh memory for half a
    // million rows cost more in first touches of its pages than the filtering.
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
    // Reads the list's rows [from, to), or the last result's, into `part`.
    auto read = [&](qsizetype from, qsizetype to, Part &part, pinyin::StartSteps &steps) {
        part.found.clear();
        part.ranks.clear();
        part.read = 0;
        // Room for every row up front: growing a result of half a million rows
        // step by step copied it over and over.
        part.found.reserve(std::size_t(to - from));
        part.ranks.reserve(std::size_t(to - from));
        for (qsizetype k = from; k < to; ++k) {
            const qsizetype row = narrowing ? m_candidates[std::size_t(k)] : k;
            std::optional<pinyin::Rank> rank;
            if (keyed) {
                const RowKey key = index->key(row);
                if (!needs.mayMatch(key))
                    continue;
                rank = needs.rankOf(key); // a first key typed: no text read
            }
            if (!rank) {
                ++part.read;
                rank = matchLine(query, lineAt(row), &steps).rank;
            }
            if (*rank == pinyin::Rank::None)
                continue;
            part.found.push_back(row);
            part.ranks.push_back(*rank);
        }
    };
    const qsizetype count = narrowing ? qsizetype(m_candidates.size()) : rowCount;
    Part &first = m_parts[0], &second = m_parts[1];
    if (count < kSplitAt) {
        read(0, count, first, m_steps[0]);
        read(count, count, second, m_steps[1]);
    } else {
        // Nothing changes the list while the window's thread waits here.
        std::thread thread([&] { read(count / 2, count, second, m_steps[1]); });
        read(0, count / 2, first, m_steps[0]);
        thread.join();
    }
    m_found.reserve(first.found.size() + second.found.size());
    m_shown.reserve(m_found.capacity());
    for (const Part &part : m_parts) {
        m_found.insert(m_found.end(), part.found.begin(), part.found.end());
        m_rowsRead += part.read;
    }
    for (const pinyin::Rank rank : {pinyin::Rank::Whole, pinyin::Rank::Prefix, pinyin::Rank::Initials,
                                    pinyin::Rank::Elsewhere}) {
        for (const Part &part : m_parts) {
            for (std::size_t k = 0; k < part.found.size(); ++k) {
                if (part.ranks[k] == rank)
                    m_shown.push_back(part.found[k]);
            }
        }
    }
    return m_shown;
}

void ListFilter::forget()
{
    m_query = pinyin::Query();
    m_found.clear();
}

} // namespace find
