// The QQ-number history file: any bytes load without a crash into entries the
// history's own line filter leaves as they are, and the saved file loads back
// as the same history.
#include "ScratchFile.h"

#include "entry/QqHistory.h"
#include "store/DataFile.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace fuzzing;
    const QString in = writeScratch("qqhao.ini", QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    entry::QqHistory history;
    QString error;
    FUZZ_CHECK(history.load(in, store::kDefaultEncoding, &error));
    for (const QString &entry : history.entries()) {
        FUZZ_CHECK(entry::QqHistory::filterLine(entry) == entry);
        FUZZ_CHECK(!entry.contains(u'\r') && !entry.contains(u'\n'));
    }
    if (!history.entries().isEmpty()) {
        const QString first = history.entries().first();
        FUZZ_CHECK(history.completionFor(QStringView(first).left(1)).startsWith(first.left(1)));
    }

    const QString out = scratchPath("out.ini");
    FUZZ_CHECK(history.save(out, store::kDefaultEncoding, &error));
    entry::QqHistory back;
    FUZZ_CHECK(back.load(out, store::kDefaultEncoding, &error));
    FUZZ_CHECK(back.entries() == history.entries());

    // Confirming a number never lets the history grow past its capacity.
    history.confirm(QStringLiteral("12345"));
    FUZZ_CHECK(history.entries().first() == QStringLiteral("12345"));
    FUZZ_CHECK(history.entries().size() <= std::max<qsizetype>(entry::QqHistory::kCapacity, back.entries().size()));
    return 0;
}
