// The quick-add line parser: any line parses without a crash; the number chosen
// is one of the line's digit runs, the first of those of greatest value as the
// C library reads them among runs 0 to 20; nickname, number and remark together
// are the whole working text.
#include "ScratchFile.h"

#include "entry/QuickAddParser.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool isDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19);
}

QString asciiDigits(QString text)
{
    for (QChar &c : text)
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(u'0' + (c.unicode() - 0xFF10));
    return text;
}

/// A run's value as the nearest double, read by the C library (infinity past the
/// largest double): the rule's own yardstick, apart from the parser's.
double valueOf(const QString &asciiRun)
{
    return std::strtod(asciiRun.toLatin1().constData(), nullptr);
}

/// The working text of a line; and its digit runs up to run 20, among which the
/// number is chosen.
QString workingText(const QString &line, QStringList *digitRuns)
{
    QString working = line;
    working.remove(u'\r').remove(u'\n');
    working.remove(working.contains(u' ') ? u' ' : u'\t');
    int run = 0;
    bool digits = false;
    for (qsizetype at = 0; at < working.size(); ++at) {
        if (isDigit(working[at]) != digits) {
            digits = !digits;
            if (++run > 20)
                break;
            if (digits)
                digitRuns->append(QString());
        }
        if (digits)
            digitRuns->last() += working[at];
    }
    return working;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte decides which numbers are customers already; the rest is the
    // line, as UTF-16 so that full-width digits and every other character occur.
    const uint8_t customers = data[0];
    const QString line(reinterpret_cast<const QChar *>(data + 1), qsizetype((size - 1) / 2));
    QStringList asked;
    const entry::QuickAddResult result = entry::parseQuickAddLine(line, [&](const QString &qq) {
        asked.append(qq);
        return (qHash(qq) & 0xFF) < customers / 8;
    });

    QStringList digitRuns;
    const QString working = workingText(line, &digitRuns);
    for (QString &run : digitRuns)
        run = asciiDigits(run);
    for (const QString &qq : std::as_const(asked))
        FUZZ_CHECK(digitRuns.contains(qq));
    switch (result.outcome) {
    case entry::QuickAddResult::Outcome::Added: {
        FUZZ_CHECK(digitRuns.contains(result.qq));
        FUZZ_CHECK(asciiDigits(result.nickname + result.qq + result.remark) == asciiDigits(working));
        FUZZ_CHECK(!asked.isEmpty() && asked.last() == result.qq);
        // Each provisional number is worth more than the one before it, and the
        // last is the first run of the greatest value.
        for (qsizetype i = 1; i < asked.size(); ++i)
            FUZZ_CHECK(valueOf(asked[i]) > valueOf(asked[i - 1]));
        double greatest = 0;
        QString first;
        for (const QString &run : std::as_const(digitRuns))
            if (valueOf(run) > greatest) {
                greatest = valueOf(run);
                first = run;
            }
        FUZZ_CHECK(result.qq == first);
        break;
    }
    case entry::QuickAddResult::Outcome::Duplicate:
        FUZZ_CHECK(!asked.isEmpty() && asked.last() == result.qq);
        break;
    case entry::QuickAddResult::Outcome::NoNumber:
        FUZZ_CHECK(asked.isEmpty());
        for (const QString &run : std::as_const(digitRuns))
            FUZZ_CHECK(run.count(u'0') == run.size());
        break;
    }
    return 0;
}
