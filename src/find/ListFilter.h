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
    /// While nobody types: works out, for a share of the rows the last call
    /// found, the rank each query one letter or digit longer gives them, so that
    /// the next key reads none of those rows. Returns whether rows are left; a
    /// call takes about a millisecond, and the next apply() uses what is done.
    bool prepareNext(const LineAt &lineAt);
    /// Takes and touches the memory a list of `rows` rows needs, once: on this
    /// machine fresh memory cost a first key more in first touches of its pages
    /// than the filtering, so the window does it while nobody types.
    void prepare(qsizetype rows);
    /// How many rows the last call read (for tests and the benchmark).
    qsizetype rowsRead() const { return m_rowsRead; }

private:
    using Row = std::uint32_t; // a list holds fewer than 4 billion rows: half the memory

    void makeRoom(qsizetype rows);
    void makeNextRoom(qsizetype rows);
    // Where each slice's rows go in m_found and, by rank, in m_shown; returns how many were found.
    qsizetype placeSlices();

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
        std::array<qsizetype, 4> ranked {}; // how many of each rank, Whole to Elsewhere
        qsizetype at = 0; // where its rows go in m_found
        std::array<qsizetype, 4> places {}; // where its next row of each rank goes in m_shown
    };
    std::vector<SliceHits> m_sliceHits;
    // For m_found's first m_nextReady rows, the ranks of the next key.
    std::array<pinyin::NextSteps, 2> m_nextSteps; // one for each thread
    std::unique_ptr<pinyin::NextRanks[]> m_next;
    qsizetype m_nextRoom = 0;
    qsizetype m_nextReady = 0;
    qsizetype m_rowsRead = 0;
};

} // namespace find
