// The data file loader: any bytes load without a crash, and what is saved loads
// back as the same table and saves as the same bytes.
#include "ScratchFile.h"

#include "store/CustomerTable.h"
#include "store/DataFile.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace fuzzing;
    const QString in = writeScratch("in.xls", QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    store::CustomerTable table;
    const store::LoadResult loaded = store::LoadDataFile(table, in, store::kDefaultEncoding);
    FUZZ_CHECK(loaded.ok());
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        const QStringView text = table.rowText(r);
        FUZZ_CHECK(text.count(u'\t') == store::kColumnCount - 1);
        FUZZ_CHECK(!text.contains(u'\r'));
    }

    const QString out = scratchPath("out.xls");
    FUZZ_CHECK(store::SaveDataFile(table, out, store::kDefaultEncoding));
    store::CustomerTable back;
    // What was saved is read whole: nothing dropped, nothing damaged. A legacy
    // euro byte is written back as it came only where the format says so.
    const store::LoadResult reloaded = store::LoadDataFile(back, out, store::kDefaultEncoding);
    FUZZ_CHECK(reloaded.ok() && !reloaded.droppedText() && !reloaded.lfLineEnds);
    FUZZ_CHECK(back.rowCount() == table.rowCount());
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        FUZZ_CHECK(back.rowText(r) == table.rowText(r));

    const QString again = scratchPath("again.xls");
    FUZZ_CHECK(store::SaveDataFile(back, again, store::kDefaultEncoding));
    FUZZ_CHECK(readScratch(again) == readScratch(out));
    return 0;
}
