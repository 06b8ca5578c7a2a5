// The keyword search: one pass, one scan per row.
#include "find/Finder.h"

#include "store/CustomerTable.h"

#include <algorithm>

namespace find {

std::vector<qsizetype> findRows(const store::CustomerTable &table, QStringView keyword)
{
    std::vector<qsizetype> found;
    // No cell holds a tab, so a keyword with one matches nothing; without one, a
    // match can never run across two cells.
    if (keyword.isEmpty() || keyword.contains(u'\t'))
        return found;
    const auto *key = reinterpret_cast<const char16_t *>(keyword.utf16());
    const qsizetype keySize = keyword.size();
    const char16_t first = key[0];
    constexpr auto kSearchedCells = store::columnIndex(store::Column::Revenue); // cells 1 to 5

    for (qsizetype r = 0, n = table.rowCount(); r < n; ++r) {
        // Scan the row from the nickname on for the keyword's first character, then
        // compare the rest; the first match found decides: it lies in a searched
        // cell when at most four tabs stand between the nickname and it.
        const QStringView line = table.rowText(r);
        const auto *begin = reinterpret_cast<const char16_t *>(line.utf16());
        const auto *end = begin + line.size();
        const char16_t *nickname = std::find(begin, end, u'\t') + 1;
        if (nickname > end || end - nickname < keySize)
            continue;
        const char16_t *last = end - keySize + 1;
        for (const char16_t *at = nickname; at < last; ++at) {
            at = std::find(at, last, first);
            if (at == last)
                break;
            if (std::equal(key + 1, key + keySize, at + 1)) {
                if (std::count(nickname, at, u'\t') < kSearchedCells)
                    found.push_back(r);
                break;
            }
        }
    }
    return found;
}

} // namespace find
