// Which rows of a list a query typed into the filter box shows, best first.
#pragma once

#include "pinyin/Matcher.h"

#include <QStringView>

#include <array>
#include <functional>
#include <vector>

namespace find {

class CustomerIndex;

/// The best match of a query over a list line's searched cells.
struct LineMatch {
    pinyin::Rank rank = pinyin::Rank::None;
    int cell = -1; // 0 nickname … 4 revenue
    pinyin::Match match;
};
LineMatch matchLine(const pinyin::Query &query, QStringView line, pinyin::StartSteps *steps = nullptr);

/**
 * Filters one list. Each call returns the rows that match, best rank first and
 * in list order within a rank. A query that only adds characters to the last
 * one reads only the rows the last one found; forget() says the list changed.
 */
class ListFilter final
{
public:
    /// Row `row` of the list as its cells joined by tabs.
    using LineAt = std::function<QStringView(qsizetype row)>;

    /// The rows shown, valid until the next call.
    const std::vector<qsizetype> &apply(QStringView typed, qsizetype rowCount, const LineAt &lineAt,
                                        const CustomerIndex *index = nullptr);
    void forget();
    /// How many rows the last call read (for tests and the benchmark).
    qsizetype rowsRead() const { return m_rowsRead; }

private:
    // What one thread found in its half of the list.
    struct Part {
        std::vector<qsizetype> found; // ascending
        std::vector<pinyin::Rank> ranks; // of each row found
        qsizetype read = 0;
    };

    pinyin::Query m_query;
    std::vector<qsizetype> m_candidates; // the last result, while a longer query reads it
    std::vector<qsizetype> m_shown;
    std::array<Part, 2> m_parts;
    std::array<pinyin::StartSteps, 2> m_steps; // one for each half of a long list
    std::vector<qsizetype> m_found; // ascending
    qsizetype m_rowsRead = 0;
};

} // namespace find
