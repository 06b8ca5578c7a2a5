// Status-bar figures: counts, the leading-number rule and the revenue total.
#include "store/Statistics.h"

#include "store/Column.h"
#include "store/CustomerTable.h"
#include "store/RunBeside.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Statistics", text);
}

/// An exact total counts in units of 10^-18.
constexpr int kScale = 18;
/// Significant digits a mantissa keeps: 10^38 still fits in 128 bits.
constexpr int kMantissaDigits = 38;
/// A written exponent past this is as good as infinite.
constexpr int kExponentCap = 100000;

constexpr std::array<UInt128, kMantissaDigits + 1> kPow10 = [] {
    std::array<UInt128, kMantissaDigits + 1> powers {};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();
/// Exact sums stay below 10^20 (10^38 units); a cell or a sum that reaches it is
/// added in double precision instead.
constexpr UInt128 kUnitsLimit = kPow10[kMantissaDigits];

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

/// The number a text begins with: ±mantissa × 10^exponent, or ±mantissa in base
/// 16 or 8. The mantissa keeps the first 38 significant digits.
struct NumberParts {
    bool found = false; // digits were read
    bool negative = false;
    bool lostDigits = false; // non-zero digits past the mantissa's, or more than 128 bits
    bool radix = false;
    UInt128 mantissa = 0;
    int exponent = 0;
    double radixApproximate = 0; // a radix number's value when bits were lost
};

void scanRadix(QStringView text, qsizetype i, int radix, NumberParts &n)
{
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
        n.found = true;
        n.radixApproximate = n.radixApproximate * radix + digit;
        if (n.mantissa > (~UInt128(0) - UInt128(digit)) / UInt128(radix))
            n.lostDigits = true;
        else
            n.mantissa = n.mantissa * radix + digit;
    }
}

/// Reads the number at the start of `text`; `characters`, when given, receives it
/// blanks dropped, in the form std::from_chars reads.
NumberParts scanNumber(QStringView text, std::string *characters)
{
    NumberParts n;
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i].unicode()))
        ++i;
    if (i + 1 < text.size() && text[i] == u'&') {
        const char16_t kind = text[i + 1].toUpper().unicode();
        if (kind == u'H' || kind == u'O') {
            n.radix = true;
            scanRadix(text, i + 2, kind == u'H' ? 16 : 8, n);
            return n;
        }
    }

    auto keep = [characters](char c) {
        if (characters)
            *characters += c;
    };
    bool sign = false, point = false, exponent = false, exponentSign = false, exponentDigits = false;
    bool exponentNegative = false;
    int significant = 0;
    int written = 0; // the exponent as written
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isBlank(c))
            continue;
        if (c >= u'0' && c <= u'9') {
            const int digit = c - u'0';
            if (exponent) {
                exponentDigits = true;
                written = std::min(written * 10 + digit, kExponentCap);
            } else {
                n.found = true;
                if (n.mantissa == 0 && digit == 0) { // a leading zero
                    n.exponent -= point ? 1 : 0;
                } else if (significant < kMantissaDigits) {
                    n.mantissa = n.mantissa * 10 + UInt128(digit);
                    ++significant;
                    n.exponent -= point ? 1 : 0;
                } else {
                    n.exponent += point ? 0 : 1;
                    n.lostDigits = n.lostDigits || digit != 0;
                }
            }
            keep(char(c));
        } else if ((c == u'+' || c == u'-') && !sign && !n.found && !point && !exponent) {
            sign = true;
            n.negative = c == u'-';
            if (n.negative)
                keep('-');
        } else if (c == u'.' && !point && !exponent) {
            point = true;
            keep('.');
        } else if ((c == u'E' || c == u'e' || c == u'D' || c == u'd') && n.found && !exponent) {
            exponent = true;
            keep('e');
        } else if ((c == u'+' || c == u'-') && exponent && !exponentSign && !exponentDigits) {
            exponentSign = true;
            exponentNegative = c == u'-';
            keep(char(c));
        } else {
            break;
        }
    }
    // An exponent mark without digits after it adds nothing to the number.
    if (exponent && !exponentDigits && characters)
        characters->erase(characters->rfind('e'));
    n.exponent += exponentNegative ? -written : written;
    return n;
}

/// The number's magnitude in units of 10^-18, when it is a whole number of them
/// below the limit of exact sums.
std::optional<UInt128> exactUnits(const NumberParts &n)
{
    if (n.lostDigits)
        return std::nullopt;
    UInt128 mantissa = n.mantissa;
    int exponent = n.exponent;
    if (mantissa == 0)
        return UInt128(0);
    while (exponent < -kScale && mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    const int shift = exponent + kScale;
    if (shift < 0 || shift > kMantissaDigits || mantissa >= kPow10[std::size_t(kMantissaDigits - shift)])
        return std::nullopt;
    return mantissa * kPow10[std::size_t(shift)];
}

void appendDecimal(QString &out, UInt128 value)
{
    char digits[40];
    int n = 0;
    do {
        digits[n++] = char('0' + int(value % 10));
        value /= 10;
    } while (value != 0);
    while (n > 0)
        out += QLatin1Char(digits[--n]);
}

/// An exact total as decimal text: every digit, no trailing zeros.
QString unitsText(Int128 units)
{
    QString text;
    const UInt128 magnitude = units < 0 ? UInt128(-units) : UInt128(units);
    if (units < 0)
        text += u'-';
    appendDecimal(text, magnitude / kPow10[kScale]);
    UInt128 fraction = magnitude % kPow10[kScale];
    if (fraction != 0) {
        int decimals = kScale;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --decimals;
        }
        QString digits;
        appendDecimal(digits, fraction);
        text += QLatin1Char('.');
        text += QString(decimals - digits.size(), u'0');
        text += digits;
    }
    return text;
}

double toDouble(const QString &decimalText)
{
    const QByteArray latin1 = decimalText.toLatin1();
    double value = 0;
    std::from_chars(latin1.constData(), latin1.constData() + latin1.size(), value);
    return value;
}

/// The values added smallest magnitude first: the same sum whatever order they
/// came in. A value that would take the sum out of a double's range is passed over.
double sumSmallestFirst(std::vector<double> &values)
{
    std::sort(values.begin(), values.end(), [](double a, double b) {
        return std::fabs(a) < std::fabs(b) || (std::fabs(a) == std::fabs(b) && a < b);
    });
    long double sum = 0;
    for (const double value : values) {
        const long double next = sum + value;
        if (std::fabs(next) <= std::numeric_limits<double>::max())
            sum = next;
    }
    return double(sum);
}

/// Every cell in double precision: for totals too large to be kept exactly.
template<typename CellAt> double approximateTotal(qsizetype count, CellAt cellAt)
{
    std::vector<double> values;
    for (qsizetype r = 0; r < count; ++r) {
        const double value = leadingNumber(cellAt(r));
        if (std::isfinite(value) && value != 0)
            values.push_back(value);
    }
    return sumSmallestFirst(values);
}

/// An inexact total: at most 15 significant digits, which a double holds; more
/// would show binary rounding noise. No exponent, no trailing zeros.
QString approximateText(double total)
{
    if (total == 0 || !std::isfinite(total))
        return QStringLiteral("0");
    const int integerDigits = std::max(1, int(std::floor(std::log10(std::fabs(total)))) + 1);
    QString text;
    if (integerDigits <= 15) {
        text = QString::number(total, 'f', std::clamp(15 - integerDigits, 0, 15));
    } else {
        // Fifteen digits rounded, then zeros up to the point.
        char buffer[32];
        const char *end
            = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(total), std::chars_format::scientific, 14).ptr;
        const std::string_view scientific(buffer, std::size_t(end - buffer)); // d.dddddddddddddde+XX
        const std::size_t mark = scientific.find('e');
        int power = 0;
        std::from_chars(scientific.data() + mark + 2, scientific.data() + scientific.size(), power);
        if (total < 0)
            text += u'-';
        text += QLatin1Char(scientific[0]);
        text += QLatin1String(scientific.data() + 2, qsizetype(mark - 2));
        text += QString(power - 14, u'0');
    }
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

} // namespace

double leadingNumber(QStringView text)
{
    std::string number;
    const NumberParts n = scanNumber(text, &number);
    if (!n.found)
        return 0;
    if (n.radix)
        return n.lostDigits ? n.radixApproximate : double(n.mantissa);
    double value = 0;
    const char *first = number.data();
    const std::errc ec = std::from_chars(first, first + number.size(), value).ec;
    if (ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::quiet_NaN();
    return ec == std::errc() ? value : 0;
}

void RevenueSum::add(QStringView cell)
{
    // Decimal cells are added exactly, as whole numbers of 10^-18: the total is
    // then the true sum in any row order, without binary rounding. Positive and
    // negative values are summed apart, so whether the limit is reached does not
    // depend on the order either.
    if (m_overLimit)
        return;
    const NumberParts number = scanNumber(cell, nullptr);
    if (!number.found)
        return;
    if (const std::optional<UInt128> units = exactUnits(number)) {
        (number.negative ? m_negative : m_positive) += *units;
        m_overLimit = m_positive >= kUnitsLimit || m_negative >= kUnitsLimit;
    } else if (const double value = leadingNumber(cell); std::isfinite(value)) {
        m_inexact.push_back(value);
    }
}

void RevenueSum::add(const RevenueSum &other)
{
    if (m_overLimit || other.m_overLimit) {
        m_overLimit = true;
        return;
    }
    // Both are below 10^38 units, so the sums fit in 128 bits.
    m_positive += other.m_positive;
    m_negative += other.m_negative;
    m_inexact.insert(m_inexact.end(), other.m_inexact.begin(), other.m_inexact.end());
    m_overLimit = m_positive >= kUnitsLimit || m_negative >= kUnitsLimit;
}

RevenueTotal RevenueSum::total() const
{
    const Int128 exact = Int128(m_positive) - Int128(m_negative);
    if (m_inexact.empty())
        return {true, exact, 0};
    std::vector<double> values = m_inexact;
    values.push_back(toDouble(unitsText(exact)));
    return {false, 0, sumSmallestFirst(values)};
}

RevenueTotal totalRevenue(const CustomerTable &table)
{
    // A long table is summed in two halves at once: the sums of disjoint parts
    // add up to the one sum, and the limit is reached by both alike.
    auto sumRows = [&table](qsizetype from, qsizetype to, RevenueSum &sum) {
        for (qsizetype r = from; r < to && !sum.overLimit(); ++r)
            sum.add(table.cell(r, Column::Revenue));
    };
    const qsizetype n = table.rowCount();
    RevenueSum sum;
    if (n >= 50000) {
        RevenueSum second;
        runBeside([&] { sumRows(n / 2, n, second); }, [&] { sumRows(0, n / 2, sum); });
        sum.add(second);
    } else {
        sumRows(0, n, sum);
    }
    if (!sum.overLimit())
        return sum.total();
    return {false, 0, approximateTotal(table.rowCount(), [&](qsizetype r) { return table.cell(r, Column::Revenue); })};
}

RevenueTotal totalRevenue(const std::vector<QStringView> &cells)
{
    RevenueSum sum;
    for (std::size_t i = 0; i < cells.size() && !sum.overLimit(); ++i)
        sum.add(cells[i]);
    if (!sum.overLimit())
        return sum.total();
    return {false, 0, approximateTotal(qsizetype(cells.size()), [&](qsizetype i) { return cells[std::size_t(i)]; })};
}

double revenueValue(const RevenueTotal &total)
{
    return total.exact ? toDouble(unitsText(total.units)) : total.approximate;
}

QString formatRevenue(const RevenueTotal &total)
{
    return total.exact ? unitsText(total.units) : approximateText(total.approximate);
}

QString selectedRecordText(qsizetype position)
{
    return tr("所选记录：") + QString::number(position);
}

QString customerCountText(qsizetype count)
{
    return tr("总客户数：") + QString::number(count);
}

QString handledCountsText(qsizetype handled, qsizetype pending)
{
    return tr("已处理客户数：") + QString::number(handled) + tr("；待处理客户数：") + QString::number(pending);
}

QString foundCountText(qsizetype count)
{
    return tr("查找到记录：") + QString::number(count);
}

QString totalRevenueText(const RevenueTotal &total)
{
    return tr("总收入：") + formatRevenue(total);
}

} // namespace store
