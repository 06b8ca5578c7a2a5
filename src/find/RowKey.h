// A few bits per row that say which query characters its searched cells could
// match: the filter passes over a row whose bits lack one without reading it.
#pragma once

#include "pinyin/Matcher.h"

#include <QStringView>

#include <array>
#include <cstdint>

namespace find {

struct RowKey {
    std::uint32_t units = ~0u; // letters of every reading and letter, digits, others hashed
    std::uint32_t starts = ~0u; // letters a match may start with
    std::uint32_t hanUnits = ~0u; // Chinese characters, hashed

    /// A key that passes every query: the row is not known yet.
    static RowKey unknown() { return {}; }
    /// The key of a list line (cells joined by tabs; cells 1 to 5 are searched).
    static RowKey ofLine(QStringView line);
    bool isUnknown() const { return units == ~0u && starts == ~0u && hanUnits == ~0u; }
};

/// What a query needs of a row's key.
class QueryKey final
{
public:
    explicit QueryKey(const pinyin::Query &query);
    bool mayMatch(const RowKey &key) const
    {
        return (key.units & m_units) == m_units && (key.starts & m_starts) == m_starts
            && (key.hanUnits & m_hanUnits) == m_hanUnits;
    }

private:
    std::uint32_t m_units = 0;
    std::uint32_t m_starts = 0;
    std::uint32_t m_hanUnits = 0;
};

/// The searched cells of a list line: nickname, QQ number, remark, group, revenue.
std::array<QStringView, 5> searchedCells(QStringView line);

} // namespace find
