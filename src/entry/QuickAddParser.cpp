// The quick-add line parser.
#include "entry/QuickAddParser.h"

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

double runValue(const QString &run)
{
    double value = 0;
    for (const QChar c : run)
        value = value * 10 + digitValue(c);
    return value;
}

QString asciiDigits(const QString &run)
{
    QString digits;
    digits.reserve(run.size());
    for (const QChar c : run)
        digits += QChar(u'0' + digitValue(c));
    return digits;
}

} // namespace

QStringList quickAddRuns(const QString &workingText)
{
    // Run 0 is the (maybe empty) non-digit start; runs alternate from there, so
    // even runs are non-digits and odd runs digits. Only runs up to 20 are kept:
    // nothing past them reaches a cell.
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
        const double value = runValue(runs[i]);
        if (runs[i].isEmpty() || !(value > chosenValue))
            continue;
        const QString qq = asciiDigits(runs[i]);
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
    for (int i = chosen + 1; i < runs.size(); ++i)
        result.remark += runs[i];
    return result;
}

} // namespace entry
