// The xlsx reader: a workbook whose shared strings, styles and sheet are the
// input (split at the byte 0x1E), or the input itself when it is a zip, ends in
// rows or one message, never a crash, a hang or an unbounded row.
#include "ScratchFile.h"

#include "importing/SheetSource.h"

#include <zip.h>

#include <cstdio>

namespace {

// Turns each fuzz input into an xlsx file on disk, opens it through the importer and reads up to
// four sheets to their end, checking every row on the way. Input that does not look like a zip is
// wrapped in a valid archive first, so that mutations reach the XML parsing instead of failing at
// the container. A broken property aborts the process through FUZZ_CHECK.
const char *const kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

void addEntry(zipFile zip, const char *name, const QByteArray &bytes)
{
    zip_fileinfo info {};
    // The zip calls may stand inside FUZZ_CHECK because it evaluates its condition in every build,
    // unlike assert.
    FUZZ_CHECK(zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1) == ZIP_OK);
    FUZZ_CHECK(zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())) == ZIP_OK);
    FUZZ_CHECK(zipCloseFileInZip(zip) == ZIP_OK);
}

/// A workbook around the three parts the input gives.
void writeWorkbook(const QString &path, const QByteArray &input)
{
    // XML 1.0 does not allow this byte, so splitting on it takes nothing from well-formed parts.
    // Missing parts become empty entries through value(), and parts after the third are ignored.
    const QList<QByteArray> parts = input.split('\x1E');
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    FUZZ_CHECK(zip);
    addEntry(zip, "xl/workbook.xml",
             QByteArray("<workbook xmlns:r=\"") + kRels
                 + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    addEntry(zip, "xl/_rels/workbook.xml.rels",
             QByteArray("<Relationships><Relationship Id=\"rId1\" Type=\"") + kRels
                 + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + kRels
                 + "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" + kRels
                 + "/styles\" Target=\"styles.xml\"/></Relationships>");
    addEntry(zip, "xl/sharedStrings.xml", parts.value(0));
    addEntry(zip, "xl/styles.xml", parts.value(1));
    addEntry(zip, "xl/worksheets/sheet1.xml", parts.value(2));
    // Closing writes the zip's central directory, which a reader needs to find the entries.
    FUZZ_CHECK(zipClose(zip, nullptr) == ZIP_OK);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace fuzzing;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QString path;
    // Only two bytes are tested, so damaged archives also reach the reader unchanged.
    if (input.startsWith("PK")) {
        path = writeScratch("in.xlsx", input);
    } else {
        path = scratchPath("made.xlsx");
        QFile::remove(path);
        writeWorkbook(path, input);
    }
    QString error;
    const auto source = importing::openSheet(path, {}, &error);
    if (!source) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    // A wrapped input has one sheet; only a raw zip can name more, and the cap bounds the time
    // spent on it.
    for (int sheet = 0; sheet < source->sheetNames().size() && sheet < 4; ++sheet) {
        if (!source->rewind(sheet)) {
            FUZZ_CHECK(!source->error().isEmpty());
            continue;
        }
        QStringList cells;
        qint64 number = 0;
        while (source->next(cells, number)) {
            FUZZ_CHECK(number > 0);
            FUZZ_CHECK(!cells.isEmpty() && cells.size() <= 16384);
            FUZZ_CHECK(source->done() <= source->total());
        }
    }
    return 0;
}
