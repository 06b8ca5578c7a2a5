// The filter: the key check first, the matcher on what passes, then the rows in
// rank order.
#include "find/ListFilter.h"

#include "find/CustomerIndex.h"
#include "find/RowKey.h"

#include <array>

namespace find {

LineMatch matchLine(const pinyin::Query &query, QStringView line)
{
    LineMatch best;
    const auto cells = searchedCells(line);
    for (int n = 0; n < int(cells.size()); ++n) {
        const auto kind = n == 0 ? pinyin::TextKind::Nickname : pinyin::TextKind::Plain;
        const pinyin::Match m = pinyin::match(query, cells[std::size_t(n)], kind);
        if (m.rank < best.rank)
            best = {m.rank, n, m};
        if (best.rank == pinyin::Rank::Whole)
            break;
    }
    return best;
}

std::vector<qsizetype> ListFilter::apply(QStringView typed, qsizetype rowCount, const LineAt &lineAt,
                                         const CustomerIndex *index)
{
    pinyin::Query query(typed);
    const bool narrowing = query.narrows(m_query);
    std::vector<qsizetype> candidates;
    if (narrowing)
        candidates.swap(m_found);
    m_found.clear();
    m_query = query;
    m_rowsRead = 0;
    if (query.isEmpty())
        return {};
    const QueryKey needs(query);
    const bool keyed = index && index->isReady();
    std::array<std::vector<qsizetype>, 4> byRank;
    auto test = [&](qsizetype row) {
        if (keyed && !needs.mayMatch(index->key(row)))
            return;
        ++m_rowsRead;
        const LineMatch m = matchLine(query, lineAt(row));
        if (m.rank == pinyin::Rank::None)
            return;
        m_found.push_back(row);
        byRank[std::size_t(m.rank)].push_back(row);
    };
    if (narrowing) {
        for (const qsizetype row : candidates)
            test(row);
    } else {
        for (qsizetype row = 0; row < rowCount; ++row)
            test(row);
    }
    std::vector<qsizetype> shown;
    shown.reserve(m_found.size());
    for (const auto &rows : byRank)
        shown.insert(shown.end(), rows.begin(), rows.end());
    return shown;
}

void ListFilter::forget()
{
    m_query = pinyin::Query();
    m_found.clear();
}

} // namespace find
