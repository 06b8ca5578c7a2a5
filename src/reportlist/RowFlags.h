// What a list keeps per row beside its texts: the check box and the text colour.
#pragma once

#include "store/CustomerTable.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace reportlist {

class RowFlags final
{
public:
    enum Flag : std::uint8_t { Ticked = 1, Red = 2 };

    bool has(qsizetype row, Flag flag) const { return m_flags[std::size_t(row)] & flag; }
    void set(qsizetype row, Flag flag, bool on)
    {
        auto &f = m_flags[std::size_t(row)];
        f = on ? (f | flag) : (f & ~flag);
    }
    bool anySet() const
    {
        return std::any_of(m_flags.begin(), m_flags.end(), [](std::uint8_t f) { return f != 0; });
    }
    void clearAll() { std::fill(m_flags.begin(), m_flags.end(), std::uint8_t(0)); }
    /// Clears one flag on every row; returns whether any row had it.
    bool clearEverywhere(Flag flag)
    {
        bool any = false;
        for (auto &f : m_flags) {
            any = any || (f & flag);
            f &= std::uint8_t(~flag);
        }
        return any;
    }

    void resize(qsizetype rows) { m_flags.assign(std::size_t(rows), 0); }
    void insert(qsizetype first, qsizetype count) { m_flags.insert(m_flags.begin() + first, std::size_t(count), 0); }
    void remove(qsizetype first, qsizetype count)
    {
        m_flags.erase(m_flags.begin() + first, m_flags.begin() + first + count);
    }
    /// Follows a reordering: oldToNew[i] is the new place of old row i, or -1.
    void remap(const store::RowMapping &oldToNew, qsizetype newCount)
    {
        std::vector<std::uint8_t> next(std::size_t(newCount), 0);
        for (std::size_t i = 0; i < oldToNew.size(); ++i)
            if (oldToNew[i] >= 0)
                next[std::size_t(oldToNew[i])] = m_flags[i];
        m_flags = std::move(next);
    }

private:
    std::vector<std::uint8_t> m_flags;
};

} // namespace reportlist
