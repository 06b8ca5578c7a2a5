// Finds a typed query in a text by its characters or by their pinyin: "zs",
// "zhangs", "zsan" and "zhangsan" all find 张三.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pinyin {

/// Where the next tab at or after `from` is in `units`, or `size`.
inline qsizetype nextTab(const char16_t *units, qsizetype from, qsizetype size)
{
#if defined(__SSE2__)
    // Eight units at a time: the cells are short, but a library search for each
    // tab cost more in calls than in reading.
    const __m128i tabs = _mm_set1_epi16(u'\t');
    for (; from + 8 <= size; from += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + from));
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, tabs));
        if (found)
            return from + std::countr_zero(unsigned(found)) / 2;
    }
#endif
    while (from < size && units[from] != u'\t')
        ++from;
    return from;
}

/// How well a text matches, best first.
enum class Rank : std::uint8_t {
    Whole, // the query is the whole text
    Prefix, // the text starts with it
    Initials, // elsewhere, one letter per character ("zs" in 老张三)
    Elsewhere,
    None,
};

/// Where a query matched: the characters it covers, in UTF-16 units of the text.
struct Match {
    Rank rank = Rank::None;
    qsizetype start = 0;
    qsizetype length = 0;
    explicit operator bool() const { return rank != Rank::None; }
};

/// A query as typed into the filter box, folded once for all the texts it meets.
class Query final
{
public:
    Query() = default;
    explicit Query(QStringView typed);

    bool isEmpty() const { return m_units.isEmpty(); }
    /// The folded units: letters in lower case, half-width, simplified characters.
    const QString &units() const { return m_units; }
    /// Every text this query matches, `shorter` matches too: it is this query
    /// with characters taken off its end. A filter then narrows the last result.
    bool narrows(const Query &shorter) const;

private:
    QString m_units;
};

enum class TextKind {
    Plain,
    Nickname, // its first characters are read as a surname, too
};

/**
 * How far a match of one query gets through one character, from its first
 * query unit or from its second, remembered for every character met. A filter
 * matches one query against a million rows that hold mostly the same few
 * thousand characters: asking the readings once for each of them, not once for
 * each place, spares most of the work. One per thread; it holds 320 KB.
 */
class StartSteps final
{
public:
    /// Forgets what it knew: the next matches are of `query`.
    void reset(const Query &query);
    /// Whether it serves `query` (a query of 1 to 15 units).
    bool serves(const QString &units) const
    {
        // The units are shared with the query it was reset for: most often one
        // look at where they lie tells.
        const QString &mine = m_query.units();
        return m_serves && units.size() == mine.size() && (units.constData() == mine.constData() || units == mine);
    }
    /// The best rank of the query over at most `count` texts that follow one
    /// another in `texts`, each ended by a tab, the last by a tab or the end;
    /// the first is a nickname when `first` says so. As the best of
    /// matchBetter() over each, without the places: one look a unit in a table
    /// of 64 KB until a match may start, and no call per text. A filter ranks a million lines this way, and most
    /// of their units start nothing.
    Rank bestRank(QStringView texts, int count, TextKind first = TextKind::Plain);
    /// What bestRank() gives when the query matches from the first unit of one
    /// of the texts (Whole or Prefix); None when it does not, and only
    /// bestRank() can tell the rest. One look at each text's first unit: a
    /// filter shows these rows first, and the others a moment later. Only for
    /// a query it serves().
    Rank startRank(QStringView texts, int count, TextKind first = TextKind::Plain);
    /// Bit p set: a match from query unit `from` (0 or 1) through character `c`
    /// covers the query's first p units. at(0, c): a match starting at `c`.
    std::uint16_t at(int from, char16_t c)
    {
        const std::uint16_t states = m_states[std::size_t(from) << 16 | c];
        return states != kUnknown ? states : learn(from, c);
    }

private:
    static constexpr std::uint16_t kUnknown = 0xFFFF; // bit 0 is never set otherwise
    // What a unit is to bestRank(): nothing, not learnt yet, where a match may
    // start, the end of a text.
    enum Kind : std::uint8_t { KindNothing, KindUnknown, KindStart, KindTab };
    std::uint16_t learn(int from, char16_t c);
    Kind learnKind(char16_t c);
    // The rank of the walk from `i`, where a match may start, to its text's end;
    // `first`: `i` is the text's first unit.
    Rank rankFrom(const char16_t *units, qsizetype size, qsizetype i, bool first);
    Query m_query;
    bool m_serves = false;
    bool m_letters = false; // the query is letters only: its matches may rank by initials
    std::vector<std::uint16_t> m_states;
    std::unique_ptr<std::uint8_t[]> m_kinds; // a Kind per unit
};

/// For a text, the rank each query one letter or digit longer than another gets:
/// a filter works it out for the rows it shows while the user pauses, and the
/// next key reads no row. 16 bytes; made by of().
class NextRanks final
{
public:
    /// Every letter a to z and digit 0 to 9 has a bit: letters 0 to 25, digits
    /// 26 to 35. Other units have none (-1).
    static int bitOf(char16_t foldedUnit)
    {
        if (foldedUnit >= u'a' && foldedUnit <= u'z')
            return foldedUnit - u'a';
        return foldedUnit >= u'0' && foldedUnit <= u'9' ? 26 + (foldedUnit - u'0') : -1;
    }
    static constexpr std::uint64_t kLetterBits = (std::uint64_t(1) << 26) - 1;

    /// The units (by bit) that rank so somewhere in a text, by rank, Whole to
    /// Elsewhere; the best rank wins.
    struct Found {
        std::array<std::uint64_t, 4> byRank {};
        void add(Rank rank, std::uint64_t units) { byRank[std::size_t(rank)] |= units; }
    };
    static NextRanks of(const Found &found);
    /// The rank of the longer query whose last unit has bit `bit`.
    Rank rankOf(int bit) const
    {
        const std::uint64_t code = ((m_low >> bit) & 1)
            | ((bit < 28 ? m_low >> (36 + bit) : m_high >> (bit - 28)) & 1) << 1 | ((m_high >> (8 + bit)) & 1) << 2;
        return code ? Rank(code - 1) : Rank::None;
    }

private:
    // Each unit's rank + 1 (0 for none) in three planes of 36 bits, one after
    // the other: bits 0 to 35 of m_low, then 36 to 63 and m_high's 0 to 7, then
    // m_high's 8 to 43. No initialiser: a filter takes room for a million of
    // these and writes each.
    std::uint64_t m_low;
    std::uint64_t m_high;
};

/**
 * Walks texts for every query one letter or digit longer than the one it was
 * reset for, at once: a match of the longer query is a match of this one and
 * then one more unit, the next letter of a syllable under way or the next
 * character. Remembers each character's steps like StartSteps. One per thread.
 */
class NextSteps final
{
public:
    /// Forgets what it knew: the next texts are walked for `query` (1 to 14 units).
    void reset(const Query &query);
    static bool serves(const Query &query) { return !query.isEmpty() && query.units().size() < 15; }
    /// Adds what the cells of a row give each longer query to `found`; the
    /// first cell is a nickname.
    void add(std::span<const QStringView> cells, NextRanks::Found &found);

private:
    static constexpr std::uint64_t kLearnt = std::uint64_t(1) << 63;
    // Bits 0 to 15: the positions reached past a character from one position;
    // bits 16 to 51: the units that finish the longer query at that character.
    std::uint64_t at(qsizetype position, char16_t c)
    {
        if (const std::uint64_t *known = m_known[std::size_t(position)].get()) {
            if (const std::uint64_t steps = known[c])
                return steps & ~kLearnt;
        }
        return learn(position, c);
    }
    std::uint64_t learn(qsizetype position, char16_t c);
    QString m_units;
    bool m_letters = false;
    // Per position of the query, per character: its steps with kLearnt, 0 until learnt.
    std::vector<std::unique_ptr<std::uint64_t[]>> m_known;
    // Per character, whether a match may start there: 0 not known yet, 1 no, 2
    // yes. Every unit of every text is looked up here, and 64 KB stay in the
    // nearer caches where the steps from the start would not.
    std::unique_ptr<std::uint8_t[]> m_starts;
};

/**
 * The best place where `query` matches `text`. A text character matches a query
 * unit that folds to the same character; a Chinese character also matches the
 * start of any of its readings, so a run of characters matches full syllables,
 * initials or any mix of them. A match starts at a character, never inside a
 * syllable. An empty query matches nothing.
 */
Match match(const Query &query, QStringView text, TextKind kind = TextKind::Plain);

/**
 * The best place where `query` matches `text`, when it ranks better than
 * `than`; none otherwise. A caller that holds a match of another text ranked
 * `than` learns whether this text beats it, reading as little as it can: a
 * text longer than the query is never matched whole, and a match better than
 * one at a later character can start only at the first.
 */
Match matchBetter(const Query &query, QStringView text, TextKind kind, Rank than, StartSteps *steps = nullptr);

} // namespace pinyin
