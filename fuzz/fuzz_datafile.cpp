// The data file loader: any bytes load without a crash, and what is saved, in
// the encoding the file was found in, loads back as the same table and saves as
// the same bytes.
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

    // Saved as the keeper saves it: in the file's own encoding, its mark first.
    store::DataFormat format;
    format.fileEncoding = loaded.fileEncoding;
    format.bom = loaded.bom;
    const QString out = scratchPath("out.xls");
    FUZZ_CHECK(store::SaveDataFile(table, out, format));
    // Every character that was read can be written in GB18030 as well.
    FUZZ_CHECK(store::SaveDataFile(table, scratchPath("gb.xls"), store::kDefaultEncoding));
    store::CustomerTable back;
    // What was saved is read whole: nothing dropped, nothing damaged. A legacy
    // euro byte is written back as it came only where the format says so. It is
    // read as what it was written in: whether a few bytes look more like one
    // encoding than another is the loader's guess, tested apart.
    store::DataFormat written(format.written());
    written.detect = false;
    const store::LoadResult reloaded = store::LoadDataFile(back, out, written);
    FUZZ_CHECK(reloaded.ok() && !reloaded.droppedText() && !reloaded.lfLineEnds);
    FUZZ_CHECK(back.rowCount() == table.rowCount());
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        FUZZ_CHECK(back.rowText(r) == table.rowText(r));

    const QString again = scratchPath("again.xls");
    FUZZ_CHECK(store::SaveDataFile(back, again, format));
    FUZZ_CHECK(readScratch(again) == readScratch(out));
    return 0;
}
