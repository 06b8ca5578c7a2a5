// The apostrophe that keeps a cell of an exported CSV file from running as a
// formula when a spreadsheet opens the file, and taking it off again on import.
#pragma once

#include <QString>
#include <QStringView>

namespace store {

/**
 * Whether a spreadsheet opening a CSV file would take `cell` for a formula (or a
 * command it runs): it begins with =, +, -, @, a tab or a CR once any leading
 * apostrophes are passed over. A nickname "=HYPERLINK(...)" would otherwise become
 * a link, "@SUM(A1)" a sum; a phone number "+86 138..." or a revenue "-50" is
 * guarded as well, as the spreadsheet would compute those too.
 */
inline bool runsAsFormula(QStringView cell)
{
    qsizetype i = 0;
    while (i < cell.size() && cell[i] == u'\'')
        ++i;
    if (i == cell.size())
        return false;
    switch (cell[i].unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

/// `cell` as the CSV export writes it: one apostrophe more in front when it would
/// run as a formula, which a spreadsheet shows as the text itself. A cell that
/// begins with apostrophes before such a character gets one more too, so that
/// unguardFormula() gives every cell back exactly.
inline QString guardFormula(QStringView cell)
{
    return runsAsFormula(cell) ? QLatin1Char('\'') + cell : cell.toString();
}

/// The inverse of guardFormula(), for the cells of a file this program exported:
/// the apostrophe it added comes off; any other apostrophe stays.
inline void unguardFormula(QString &cell)
{
    if (cell.startsWith(u'\'') && runsAsFormula(cell))
        cell.remove(0, 1);
}

} // namespace store
