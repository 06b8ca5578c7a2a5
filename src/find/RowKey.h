// A few bits per row that say which query characters its searched cells could
// match, and where: the filter passes over a row whose bits lack one without
// reading it, and ranks a row for a query of one letter or digit by its bits alone.
#pragma once

#include "pinyin/Matcher.h"

#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace find {

/// Letters take bits 0 to 25 and digits 26 to 35, each a bit of its own; every
/// other character (Chinese ones too) one of bits 36 to 62 by a hash.
std::uint64_t unitBit(char16_t foldedUnit);
/// RowKey::more's bit of two folded units side by side, or 0 when it keeps none.
std::uint64_t moreBit(char16_t unit, char16_t next);

struct RowKey { // 40 bytes
    static constexpr std::uint64_t kOneCharacterCell = 1ull << 63; // in `units`

    std::uint64_t units = ~0ull; // every unit a query may hold: letters of every reading, characters
    std::uint64_t prefix = ~0ull; // units a match may begin with at the first character of a cell
    std::uint64_t initials = ~0ull; // letters a match may begin with at a later Chinese character
    std::uint64_t elsewhere = ~0ull; // units that stand at a later character
    // Bits 0 to 31: pairs of digits side by side in a cell; bits 32 to 63: every
    // other character but letters and digits by a second hash. A digit of a
    // query matches a digit of the text and nothing else, so "31" needs a 3 before
    // a 1; and two hashes of a Chinese character let pass a fifth of the rows one did.
    std::uint64_t more = ~0ull;

    /// A key that passes every query: the row is not known yet.
    static RowKey unknown() { return {}; }
    /// The key of a list line (cells joined by tabs; cells 1 to 5 are searched).
    static RowKey ofLine(QStringView line);
    bool isUnknown() const
    {
        return units == ~0ull && prefix == ~0ull && initials == ~0ull && elsewhere == ~0ull && more == ~0ull;
    }
    bool operator==(const RowKey &) const = default;
};

/// What a query needs of a row's key.
class QueryKey final
{
public:
    explicit QueryKey(const pinyin::Query &query);
    bool mayMatch(const RowKey &key) const
    {
        return (key.units & m_units) == m_units && (key.more & m_more) == m_more
            && ((key.prefix | key.initials | key.elsewhere) & m_first);
    }
    /// Whether rankOf() ranks most rows without reading them.
    bool ranksByKey() const { return m_exactOne; }
    /// For a query of one letter or digit, the rank the matcher would give the
    /// row, from its key alone; nothing when only the matcher can tell.
    std::optional<pinyin::Rank> rankOf(const RowKey &key) const
    {
        if (!m_exactOne || (key.units & RowKey::kOneCharacterCell))
            return std::nullopt;
        if (key.prefix & m_first)
            return pinyin::Rank::Prefix;
        if (key.initials & m_first)
            return pinyin::Rank::Initials;
        return key.elsewhere & m_first ? pinyin::Rank::Elsewhere : pinyin::Rank::None;
    }

private:
    std::uint64_t m_units = 0;
    std::uint64_t m_more = 0;
    std::uint64_t m_first = 0;
    bool m_exactOne = false;
};

/// The searched cells of a list line: nickname, QQ number, remark, group, revenue.
std::array<QStringView, 5> searchedCells(QStringView line);
using pinyin::nextTab;

} // namespace find
