// The CSV and text reader: any bytes, with any separator and encoding, end in
// rows or one message, never a crash or a hang; row numbers rise, cells stay
// within their bounds, and a second read from the start gives the same rows.
#include "ScratchFile.h"

#include "importing/CsvSource.h"
#include "importing/FileProbe.h"

#include <QCryptographicHash>

#include <cstdio>

namespace {

struct Pass {
    qint64 rows = 0;
    QByteArray digest;
    QString error;
};

Pass readThrough(importing::SheetSource &source)
{
    Pass pass;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QStringList cells;
    qint64 number = 0;
    qint64 previous = 0;
    while (source.next(cells, number)) {
        FUZZ_CHECK(number > previous);
        FUZZ_CHECK(!cells.isEmpty() && cells.size() <= importing::CsvSource::kMaxColumns);
        qsizetype chars = 0;
        for (const QString &cell : cells)
            chars += cell.size();
        FUZZ_CHECK(chars <= importing::CsvSource::kMaxRecordChars);
        FUZZ_CHECK(source.done() <= source.total());
        previous = number;
        ++pass.rows;
        hash.addData(cells.join(QChar(0x1F)).toUtf8());
        hash.addData("\n");
    }
    pass.digest = hash.result();
    pass.error = source.error();
    return pass;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace fuzzing;
    using namespace importing;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString in = writeScratch("in.csv", bytes);
    // The first byte picks the options, so that every combination is reached.
    const uchar pick = size > 0 ? data[0] : 0;
    const OpenOptions options {TextEncoding(pick % kTextEncodingCount), Separator((pick / kTextEncodingCount) % 4)};
    QString error;
    std::unique_ptr<QFile> file = openRegularFile(in, &error);
    FUZZ_CHECK(file);
    CsvSource source(std::move(file), options);
    FUZZ_CHECK(source.textFormat());
    FUZZ_CHECK(source.textFormat()->encoding != TextEncoding::Detect);
    FUZZ_CHECK(source.textFormat()->separator != Separator::Detect);
    const Pass first = readThrough(source);
    FUZZ_CHECK(source.rewind(0));
    const Pass second = readThrough(source);
    FUZZ_CHECK(first.rows == second.rows && first.digest == second.digest && first.error == second.error);
    return 0;
}
