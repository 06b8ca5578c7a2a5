// The quick-add line parser.
#include "entry/QuickAddParser.h"

#include <charconv>
#include <limits>

namespace entry {

namespace {

constexpr int kLastRunUsed = 20;

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= 0xFF10 && u <= 0xFF19) // full-width digits, as Chinese input methods type them
        return u - 0xFF10;
    return -1;
}

QString asciiDigits(const QString &run)
{
    QString digits;
    digits.reserve(run.size());
    for (const QChar c : run)
        digits += QChar(u'0' + digitValue(c));
    return digits;
}

/// The run's decimal value as the nearest double. Building it digit by digit would
/// round at every step and, from 17 digits on, could rank two runs otherwise than
/// their values do; a number past the largest double counts as infinity.
double runValue(const QString &digits)
{
    const QByteArray latin1 = digits.toLatin1();
    double value = 0;
    const std::errc ec = std::from_chars(latin1.constData(), latin1.constData() + latin1.size(), value).ec;
    if (ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    return ec == std::errc() ? value : 0;
}

} // namespace

QStringList quickAddRuns(const QString &workingText)
{
    // Run 0 is the (maybe empty) non-digit start; runs alternate from there, so
    // even runs are non-digits and odd runs digits. Only runs up to 20 are cut:
    // the number is chosen among them, and what follows goes to the remark whole.
    QStringList runs {QString()};
    bool digits = false;
    for (const QChar c : workingText) {
        const bool isDigit = digitValue(c) >= 0;
        if (isDigit != digits) {
            if (runs.size() > kLastRunUsed)
                break;
            runs.append(QString());
            digits = isDigit;
        }
        runs.last() += c;
    }
    return runs;
}

QuickAddResult parseQuickAddLine(const QString &line, const std::function<bool(const QString &qq)> &isCustomer)
{
    QString working = line;
    working.remove(u'\n').remove(u'\r');
    if (working.contains(u' '))
        working.remove(u' ');
    else if (working.contains(u'\t'))
        working.remove(u'\t');

    const QStringList runs = quickAddRuns(working);
    QuickAddResult result;
    int chosen = -1;
    double chosenValue = 0;
    for (int i = 1; i < runs.size(); i += 2) {
        if (runs[i].isEmpty())
            continue;
        const QString qq = asciiDigits(runs[i]);
        const double value = runValue(qq);
        if (!(value > chosenValue))
            continue;
        if (isCustomer(qq)) {
            result.outcome = QuickAddResult::Outcome::Duplicate;
            result.qq = qq;
            return result;
        }
        chosen = i;
        chosenValue = value;
    }
    if (chosen < 0)
        return result; // NoNumber

    result.outcome = QuickAddResult::Outcome::Added;
    result.qq = asciiDigits(runs[chosen]);
    for (int i = 0; i < chosen; ++i)
        result.nickname += runs[i];
    qsizetype cut = 0;
    for (int i = 0; i < runs.size(); ++i) {
        cut += runs[i].size();
        if (i > chosen)
            result.remark += runs[i];
    }
    // A remark made of many stretches of digits and other text (an address, a list
    // of orders) is the user's as pasted: nothing of the line is dropped unseen.
    result.remark += QStringView(working).sliced(cut);
    return result;
}

} // namespace entry
