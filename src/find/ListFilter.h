// Which rows of a list a query typed into the filter box shows, best first.
#pragma once

#include "pinyin/Matcher.h"

#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace find {

class CustomerIndex;
class QueryKey;

/// The best match of a query over a list line's searched cells.
struct LineMatch {
    pinyin::Rank rank = pinyin::Rank::None;
    int cell = -1; // 0 nickname … 4 revenue
    pinyin::Match match;
};
LineMatch matchLine(const pinyin::Query &query, QStringView line);
/// The rank matchLine() gives, read by the steps remembered for the query: the
/// filter's look at each line.
pinyin::Rank rankLine(const pinyin::Query &query, QStringView line, pinyin::StartSteps &steps);

/**
 * Filters one list. Each call returns the rows that match, best rank first and
 * in list order within a rank. A query that only adds characters to the last
 * one reads only the rows the last one found; forget() says the list changed.
 * A long list is read on two threads, a slice at a time, so that neither waits
 * for the other when one half matches more than the other or the machine has
 * other work for one of its cores. Between two keys prepareNext() works out,
 * for the rows found, the rank of every query one letter or digit longer, so
 * that the next key typed after a pause reads no row at all.
 *
 * When a key must read many rows, the call shows the best of them first: the
 * rows the query matches from the first character of a cell (whole or as a
 * prefix), found by one look at each cell's start. The rest, by initials and
 * elsewhere, are read a share at a time by resolveMore() and come below them;
 * nothing shown moves. A longer query typed meanwhile reads the rows not read
 * yet as well.
 */
class ListFilter final
{
public:
    /// Row `row` of the list as its cells joined by tabs.
    using LineAt = std::function<QStringView(qsizetype row)>;

    /// The rows shown, valid until the next call: all of them, or the best
    /// first when isComplete() says not.
    const std::vector<qsizetype> &apply(QStringView typed, qsizetype rowCount, const LineAt &lineAt,
                                        const CustomerIndex *index = nullptr);
    /// Whether the rows apply() gave are all the rows that match.
    bool isComplete() const { return m_later.empty(); }
    /// Reads a share of the rows left (about a millisecond's work). Returns
    /// whether rows are left; once none is, shown() ends with the rest.
    bool resolveMore(const LineAt &lineAt);
    /// Every row that matches, as apply() gives them when it reads all at once.
    const std::vector<qsizetype> &finish(const LineAt &lineAt);
    const std::vector<qsizetype> &shown() const { return m_shown; }
    /// From how many rows to read on a call shows the best first (-1: never).
    void setShowBestFirstFrom(qsizetype rows) { m_bestFirstFrom = rows; }
    void forget();
    /// While nobody types: works out, for a share of the rows the last call
    /// found, the rank each query one letter or digit longer gives them, so that
    /// the next key reads none of those rows. Returns whether rows are left; a
    /// call takes about a millisecond, and the next apply() uses what is done.
    /// Nothing is done before the rows found are complete.
    bool prepareNext(const LineAt &lineAt);
    /// Takes and touches the memory a list of `rows` rows needs, once: on this
    /// machine fresh memory cost a first key more in first touches of its pages
    /// than the filtering, so the window does it while nobody types.
    void prepare(qsizetype rows);
    /// How many rows the last call read (for tests and the benchmark).
    qsizetype rowsRead() const { return m_rowsRead; }

private:
    using Row = std::uint32_t; // a list holds fewer than 4 billion rows: half the memory

    // What one call of apply() reads the rows by.
    struct Pass {
        const pinyin::Query &query;
        const LineAt &lineAt;
        const CustomerIndex *index; // none while the keys are not built
        const QueryKey &needs;
        bool narrowing; // the rows are m_candidates
        qsizetype known; // the first rows ranked by m_next
        int nextBit;
    };
    // Ranks the rows of one slice into its hits; returns how many it read.
    qsizetype readSlice(const Pass &pass, qsizetype slice, qsizetype count, pinyin::StartSteps &steps);
    void placeSlice(qsizetype slice);
    // Where a row of a rank goes: shown now (0 to 3) or later (4).
    std::size_t bucket(pinyin::Rank rank) const;
    void makeRoom(qsizetype rows);
    void makeNextRoom(qsizetype rows);
    // Where each slice's rows go in m_found and, by rank, in m_shown or m_later;
    // returns how many were found.
    qsizetype placeSlices();
    // The rows read later go below the rows shown; those that match nothing leave m_found.
    void showLater();
    void dropUnmatched();

    pinyin::Query m_query;
    std::array<pinyin::StartSteps, 2> m_steps; // one for each thread
    std::vector<Row> m_found; // ascending
    std::vector<Row> m_candidates; // the last result, while a longer query reads it
    std::vector<qsizetype> m_shown;
    // Slice k of the rows read keeps what it found from k * kSlice on.
    std::unique_ptr<Row[]> m_hits;
    std::unique_ptr<pinyin::Rank[]> m_ranks;
    qsizetype m_room = 0;
    struct SliceHits {
        qsizetype count = 0;
        // How many of each rank, Whole to Elsewhere, shown now; then how many later.
        std::array<qsizetype, 5> ranked {};
        qsizetype at = 0; // where its rows go in m_found
        std::array<qsizetype, 5> places {}; // where its next row of each goes in m_shown or m_later
    };
    std::vector<SliceHits> m_sliceHits;
    // For m_found's first m_nextReady rows, the ranks of the next key.
    std::array<pinyin::NextSteps, 2> m_nextSteps; // one for each thread
    std::unique_ptr<pinyin::NextRanks[]> m_next;
    qsizetype m_nextRoom = 0;
    qsizetype m_nextReady = 0;
    qsizetype m_rowsRead = 0;
    // Rows found whose place below the best is not known yet (ascending), and
    // their ranks: kUnread until read. m_found holds them too.
    std::vector<Row> m_later;
    std::unique_ptr<pinyin::Rank[]> m_laterRanks;
    qsizetype m_laterRead = 0; // m_later's first rows are read
    // Fewer rows are read whole within a few milliseconds.
    qsizetype m_bestFirstFrom = 120000;
    bool m_bestFirst = false; // the last call shows the best first
};

} // namespace find
