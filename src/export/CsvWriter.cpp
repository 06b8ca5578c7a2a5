// The CSV writer.
#include "export/CsvWriter.h"

#include "reportlist/VisibleList.h"
#include "store/FormulaGuard.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringEncoder>

#include <cerrno>

namespace exporting {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("exporting", text);
}

/// Bytes gathered before each write to the file.
constexpr qsizetype kChunk = 1 << 20;

} // namespace

void appendCsvField(QString &out, QStringView cell)
{
    // The file is meant to be opened in a spreadsheet, which would run "=HYPERLINK(...)"
    // or "@SUM(A1)" in a nickname; the apostrophe makes it text, and is not shown.
    const QString guarded = store::runsAsFormula(cell) ? store::guardFormula(cell) : QString();
    const QStringView field = guarded.isNull() ? cell : QStringView(guarded);
    const bool quoted = field.contains(u',') || field.contains(u'"') || field.contains(u'\r') || field.contains(u'\n');
    if (!quoted) {
        out += field;
        return;
    }
    out += u'"';
    for (const QChar c : field) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

Outcome writeCsv(const reportlist::VisibleList &list, const QString &path, Progress *progress)
{
    // QSaveFile writes beside the target and renames over it on commit(); a file
    // not committed is removed. It never falls back to writing in place.
    const store::LinkTarget link = exportTarget(path);
    if (!link.ok())
        return Outcome::failed(link.error);
    const QString &target = link.path;
    if (const QString refusal = replaceRefusal(target); !refusal.isEmpty())
        return Outcome::failed(refusal);
    QSaveFile file(target);
    errno = 0;
    // Unbuffered, so that a write cut short is seen here: commit() would take it
    // for success (a small file is written by commit() alone when buffered).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Outcome::failed(cannotCreateReason(target, errno, file.errorString()));

    QStringEncoder utf8(QStringEncoder::Utf8);
    QByteArray bytes("\xEF\xBB\xBF");
    QString line;
    bool writeFailed = false;
    int writeErrno = 0;
    auto flush = [&]() {
        errno = 0;
        if (!writeFailed && file.write(bytes) != bytes.size()) {
            // A short write sets no error on the device: errno tells why (a full disk).
            writeErrno = errno;
            writeFailed = true;
        }
        bytes.clear();
    };
    auto systemText = [&]() { return file.error() != QFileDevice::NoError ? file.errorString() : QString(); };
    auto endLine = [&]() {
        line += QLatin1String("\r\n");
        bytes += utf8.encode(line);
        line.resize(0);
        if (bytes.size() >= kChunk)
            flush();
    };

    const int columns = list.columnCount();
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            line += u',';
        appendCsvField(line, list.columnTitle(c));
    }
    endLine();

    const qsizetype total = list.rowCount();
    for (qsizetype r = 0; r < total && !writeFailed; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                line += u',';
            appendCsvField(line, list.cellText(r, c));
        }
        endLine();
        const qsizetype done = r + 1;
        if (progress && (done % kProgressStep == 0 || done == total)) {
            if (!progress->rowsWritten(done, total))
                return Outcome::cancelled(); // the file is not committed: nothing is left
            if (list.rowCount() != total)
                return Outcome::failed(tr("导出过程中列表发生了变化，请重新导出。"));
        }
    }
    flush();
    if (writeFailed)
        return Outcome::failed(writeFailedReason(writeErrno, systemText()));
    errno = 0;
    if (!file.commit()) {
        const int commitErrno = errno;
        return Outcome::failed(writeFailedReason(commitErrno, systemText()));
    }
    return Outcome::written();
}

} // namespace exporting
