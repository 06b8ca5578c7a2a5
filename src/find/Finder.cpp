// The keyword search: one pass, one substring search per row.
#include "find/Finder.h"

#include "store/CustomerTable.h"

#include <QStringMatcher>

namespace find {

std::vector<qsizetype> findRows(const store::CustomerTable &table, QStringView keyword)
{
    std::vector<qsizetype> found;
    // No cell holds a tab, so a keyword with one matches nothing; without one, a
    // match can never run across two cells.
    if (keyword.isEmpty() || keyword.contains(u'\t'))
        return found;
    const QStringMatcher matcher(keyword.data(), keyword.size(), Qt::CaseSensitive);
    for (qsizetype r = 0, n = table.rowCount(); r < n; ++r) {
        // Search the row from the nickname on, then check that the first match
        // starts before the revenue cell ends: a later one would lie in a cell
        // that is not searched.
        const QStringView line = table.rowText(r);
        const qsizetype nickname = line.indexOf(u'\t') + 1;
        const qsizetype at = matcher.indexIn(line, nickname);
        if (at < 0)
            continue;
        const QStringView revenue = store::CustomerRow::cellOfLine(line, store::Column::Revenue);
        if (at + keyword.size() <= revenue.data() + revenue.size() - line.data())
            found.push_back(r);
    }
    return found;
}

} // namespace find
