// The figures the status bar shows about the customer table.
#pragma once

#include <QString>
#include <QStringView>

namespace store {

class CustomerTable;

/**
 * The number a text begins with: blanks (space, tab, line feed) anywhere are
 * skipped; then an optional sign, digits with at most one point and an optional
 * exponent (E or D); "&H" and "&O" read hexadecimal and octal digits. Reading stops
 * at the first other character; a text that does not begin with a number gives 0.
 * Returns NaN when the number lies outside the range of a double.
 */
double leadingNumber(QStringView text);

/// The sum of the leading numbers of every revenue cell, in double precision;
/// a cell whose number is out of range, or that would overflow the sum, is passed over.
double totalRevenue(const CustomerTable &table);

/// A total in full, without exponent or trailing zeros: "350", "99.5", "10000001".
QString formatRevenue(double total);

QString selectedRecordText(qsizetype position); // "所选记录：3"
QString customerCountText(qsizetype count); // "总客户数：25"
QString handledCountsText(qsizetype handled, qsizetype pending); // "已处理客户数：7；待处理客户数：18"
QString totalRevenueText(double total); // "总收入：150.5"
QString foundCountText(qsizetype count); // "查找到记录：12"

} // namespace store
