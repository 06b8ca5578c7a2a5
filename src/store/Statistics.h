// The figures the status bar shows about the customer table.
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace store {

class CustomerTable;

// Exact revenue sums need 128 bits: a GCC and Clang extension, used on purpose.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

/**
 * The number a text begins with: blanks (space, tab, line feed) anywhere are
 * skipped; then an optional sign, digits with at most one point and an optional
 * exponent (E or D); "&H" and "&O" read hexadecimal and octal digits. Reading stops
 * at the first other character; a text that does not begin with a number gives 0.
 * The value is the nearest double; NaN when the number lies outside a double's range.
 */
double leadingNumber(QStringView text);

/**
 * The total of the revenue cells. It is exact while every cell's leading number is
 * a decimal of at most 18 decimal places (exponent forms and &H/&O included) and the
 * sums stay below 10^20: then `units` holds it in units of 10^-18. Otherwise it is
 * the nearest double of the cells' values added smallest first, so that it does not
 * depend on the order of the rows either.
 */
struct RevenueTotal {
    bool exact = true;
    Int128 units = 0; // when exact
    double approximate = 0; // when not exact
};

/**
 * Revenue cells added one at a time by the rule of totalRevenue(), so that a
 * total over any part of the customers (a group, a list) is the one the status
 * bar would show for those rows. Sums of disjoint parts may be added together.
 */
class RevenueSum final
{
public:
    void add(QStringView cell);
    void add(const RevenueSum &other);
    /// True once the exact sums reached their limit: the total of these cells is
    /// then to be taken again over all of them at once (totalRevenue(cells)).
    bool overLimit() const { return m_overLimit; }
    /// The total; meaningful while !overLimit().
    RevenueTotal total() const;

private:
    UInt128 m_positive = 0;
    UInt128 m_negative = 0;
    std::vector<double> m_inexact;
    bool m_overLimit = false;
};

/// The sum of the leading numbers of every revenue cell; a cell whose number is out
/// of a double's range, or that would take an inexact total out of it, is passed over.
RevenueTotal totalRevenue(const CustomerTable &table);
/// The same total over the given revenue cells.
RevenueTotal totalRevenue(const std::vector<QStringView> &cells);
/// A total as a double, for drawing and shares.
double revenueValue(const RevenueTotal &total);

/// A total without exponent or trailing zeros: "350", "99.5", "10000001". An exact
/// total shows every digit it has; an inexact one at most 15 significant digits.
QString formatRevenue(const RevenueTotal &total);

QString selectedRecordText(qsizetype position); // "所选记录：3"
QString customerCountText(qsizetype count); // "总客户数：25"
QString handledCountsText(qsizetype handled, qsizetype pending); // "已处理客户数：7；待处理客户数：18"
QString totalRevenueText(const RevenueTotal &total); // "总收入：150.5"
QString foundCountText(qsizetype count); // "查找到记录：12"

} // namespace store
