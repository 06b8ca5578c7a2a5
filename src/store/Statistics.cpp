// Status-bar figures: counts, the leading-number rule and the revenue total.
#include "store/Statistics.h"

#include "store/Column.h"
#include "store/CustomerTable.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace store {

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

double radixNumber(QStringView text, qsizetype i, int radix)
{
    double value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isBlank(c))
            continue;
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (radix == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (radix == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0 || digit >= radix)
            break;
        value = value * radix + digit;
    }
    return value;
}

} // namespace

double leadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i].unicode()))
        ++i;
    if (i + 1 < text.size() && text[i] == u'&') {
        const char16_t kind = text[i + 1].toUpper().unicode();
        if (kind == u'H')
            return radixNumber(text, i + 2, 16);
        if (kind == u'O')
            return radixNumber(text, i + 2, 8);
    }

    // Gather the number's characters, blanks dropped, in the form from_chars reads.
    std::string number;
    bool sign = false, digits = false, point = false, exponent = false, exponentSign = false;
    bool exponentDigits = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isBlank(c))
            continue;
        if (c >= u'0' && c <= u'9') {
            (exponent ? exponentDigits : digits) = true;
            number += char(c);
        } else if ((c == u'+' || c == u'-') && !sign && !digits && !point && !exponent) {
            sign = true;
            if (c == u'-')
                number += '-';
        } else if (c == u'.' && !point && !exponent) {
            point = true;
            number += '.';
        } else if ((c == u'E' || c == u'e' || c == u'D' || c == u'd') && digits && !exponent) {
            exponent = true;
            number += 'e';
        } else if ((c == u'+' || c == u'-') && exponent && !exponentSign && !exponentDigits) {
            exponentSign = true;
            number += char(c);
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    // An exponent mark without digits after it adds nothing to the number.
    if (exponent && !exponentDigits)
        number.erase(number.rfind('e'));
    double value = 0;
    const char *first = number.data();
    const std::errc ec = std::from_chars(first, first + number.size(), value).ec;
    if (ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::quiet_NaN();
    return ec == std::errc() ? value : 0;
}

double totalRevenue(const CustomerTable &table)
{
    double total = 0;
    for (qsizetype r = 0, n = table.rowCount(); r < n; ++r) {
        const double value = leadingNumber(table.cell(r, Column::Revenue));
        if (!std::isfinite(value))
            continue;
        const double sum = total + value;
        if (std::isfinite(sum))
            total = sum;
    }
    return total;
}

QString formatRevenue(double total)
{
    if (total == 0 || !std::isfinite(total))
        return QStringLiteral("0");
    // Fifteen significant digits are what a double holds exactly; fewer decimals
    // would cut cents off large totals, more would show binary rounding noise.
    const int integerDigits = std::max(1, int(std::floor(std::log10(std::fabs(total)))) + 1);
    const int decimals = std::clamp(15 - integerDigits, 0, 15);
    QString text = QString::number(total, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString selectedRecordText(qsizetype position)
{
    return QStringLiteral("所选记录：") + QString::number(position);
}

QString customerCountText(qsizetype count)
{
    return QStringLiteral("总客户数：") + QString::number(count);
}

QString handledCountsText(qsizetype handled, qsizetype pending)
{
    return QStringLiteral("已处理客户数：") + QString::number(handled) + QStringLiteral("；待处理客户数：")
        + QString::number(pending);
}

QString foundCountText(qsizetype count)
{
    return QStringLiteral("查找到记录：") + QString::number(count);
}

QString totalRevenueText(double total)
{
    return QStringLiteral("总收入：") + formatRevenue(total);
}

} // namespace store
