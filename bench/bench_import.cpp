// Reading files to import: the customers of a generated data file written out
// as a CSV (UTF-8 with BOM, commas, quotes where needed) and as an xlsx (shared
// strings, numbers, as a spreadsheet program saves it), then read back row by
// row through the import's readers. Time and peak memory beside the file's size;
// the baseline is reading and decoding the same bytes raw.
#include "BenchSupport.h"

#include "history/UndoStack.h"
#include "importing/ColumnMapping.h"
#include "importing/ImportPlan.h"
#include "importing/SheetSource.h"
#include "store/CustomerTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/wait.h>
#include <unistd.h>

namespace {

QList<QStringList> readCustomers(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    const QString text = QStringDecoder("GB18030").decode(file.readAll());
    for (QStringView line : QStringView(text).split(u"\r\n", Qt::SkipEmptyParts)) {
        QStringList cells;
        for (QStringView cell : line.split(u'\t'))
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

QString csvCell(const QString &cell)
{
    if (!cell.contains(u',') && !cell.contains(u'"') && !cell.contains(u'\n'))
        return cell;
    return u'"' + QString(cell).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

bool writeCsv(const QList<QStringList> &rows, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QStringEncoder utf8(QStringEncoder::Utf8);
    file.write("\xEF\xBB\xBF");
    QString block;
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            block += (c ? QStringLiteral(",") : QString()) + csvCell(row[c]);
        block += QStringLiteral("\r\n");
        if (block.size() > 1 << 20) {
            file.write(utf8.encode(block));
            block.clear();
        }
    }
    file.write(utf8.encode(block));
    return true;
}

QByteArray xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray columnName(int column)
{
    return QByteArray(1, char('A' + column));
}

/// Writes the sheet as a spreadsheet program does: texts in the shared strings,
/// the QQ number and the revenue as numbers.
bool writeXlsx(const QList<QStringList> &rows, const QString &path)
{
    QFile::remove(path);
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    auto entry = [&](const char *name, const QByteArray &bytes) {
        zip_fileinfo info {};
        zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    };
    const QByteArray rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    entry("xl/workbook.xml",
          "<workbook xmlns:r=\"" + rels
              + "\"><sheets><sheet name=\"客户\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    entry("xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"" + rels
              + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rels
              + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
    QHash<QString, int> strings;
    QByteArray sst = "<sst>";
    QByteArray sheet = "<worksheet><sheetData>";
    zip_fileinfo info {};
    zipOpenNewFileInZip64(zip, "xl/worksheets/sheet1.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QByteArray number = QByteArray::number(r + 1);
        sheet += "<row r=\"" + number + "\">";
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString &cell = rows[r][c];
            if (cell.isEmpty())
                continue;
            const QByteArray ref = columnName(c) + number;
            bool numeric = false;
            cell.toDouble(&numeric);
            if ((c == 2 || c == 5) && numeric) {
                sheet += "<c r=\"" + ref + "\"><v>" + cell.toUtf8() + "</v></c>";
                continue;
            }
            auto found = strings.find(cell);
            if (found == strings.end()) {
                found = strings.insert(cell, int(strings.size()));
                sst += "<si><t>" + xmlEscaped(cell) + "</t></si>";
            }
            sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(found.value()) + "</v></c>";
        }
        sheet += "</row>";
        if (sheet.size() > 1 << 20) {
            zipWriteInFileInZip(zip, sheet.constData(), unsigned(sheet.size()));
            sheet.clear();
        }
    }
    sheet += "</sheetData></worksheet>";
    zipWriteInFileInZip(zip, sheet.constData(), unsigned(sheet.size()));
    zipCloseFileInZip(zip);
    entry("xl/sharedStrings.xml", sst + "</sst>");
    return zipClose(zip, nullptr) == ZIP_OK;
}

/// Reads every row of `path`; the number of rows, or -1 with the reason printed.
qint64 readRows(const QString &path)
{
    QString error;
    const auto source = importing::openSheet(path, {}, &error);
    if (!source) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return -1;
    }
    QStringList cells;
    qint64 number = 0;
    qint64 rows = 0;
    while (source->next(cells, number))
        ++rows;
    if (!source->error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(source->error()));
        return -1;
    }
    return rows;
}

void measure(const char *what, const QString &path)
{
    const double megabytes = QFileInfo(path).size() / 1048576.0;
    QString text;
    const double raw = bench::seconds([&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QStringDecoder utf8(QStringDecoder::Utf8);
        while (!file.atEnd())
            text = utf8.decode(file.read(1 << 20));
    });
    bench::resetPeak();
    const long before = bench::statusKb("VmRSS");
    qint64 rows = 0;
    const std::clock_t cpuStart = std::clock();
    const double taken = bench::seconds([&] { rows = readRows(path); });
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const long peak = bench::statusKb("VmHWM") - before;
    std::printf("%s: %lld rows, %.1f MB\n", what, rows, megabytes);
    bench::line("read every row", taken, "s", "raw read + UTF-8 decode", raw);
    // On a machine shared with other work, the processor time is the steadier figure.
    bench::line("processor time of the reading", cpu, "s");
    bench::line("peak memory above the start, MB", peak / 1024.0, "MB");
    bench::line("peak memory / file size", peak / 1024.0 / std::max(megabytes, 0.001), "x");
}

// The whole import of a file into an empty table, as a business starting with
// the program does it: open, map by the titles, check, 导入, with the undo
// history listening as in the window.
void measureImport(const char *what, const QString &path)
{
    const double megabytes = QFileInfo(path).size() / 1048576.0;
    store::CustomerTable table;
    history::UndoStack undo(table);
    bench::resetPeak();
    const long before = bench::statusKb("VmRSS");
    QString summary;
    const std::clock_t cpuStart = std::clock();
    const double taken = bench::seconds([&] {
        QString error;
        std::unique_ptr<importing::SheetSource> source = importing::openSheet(path, {}, &error);
        QStringList titles;
        qint64 line = 0;
        if (!source || !source->next(titles, line)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return;
        }
        // The benchmark's files hold the fields in their order, without titles:
        // mapped as a user would map them by hand.
        importing::ColumnMapping mapping = importing::ColumnMapping::fromFirstRow(titles);
        if (!mapping.firstRowIsTitles())
            mapping = importing::ColumnMapping::customerColumns();
        importing::ImportPlan plan(table.snapshot(), mapping, importing::MergeChoice::FillEmpty,
                                   QStringLiteral("2026-12-14 18:00"));
        (void)importing::readSheet(*source, 0, plan, nullptr, {}, &error);
        plan.apply(table);
        summary = plan.summary();
    });
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const long peak = bench::statusKb("VmHWM") - before;
    std::printf("%s into an empty table: %s\n", what, qPrintable(summary));
    bench::line("open, check and 导入 every row", taken, "s");
    bench::line("processor time of it", cpu, "s");
    bench::line("peak memory above the start, table included, MB", peak / 1024.0, "MB");
    bench::line("peak memory / file size", peak / 1024.0 / std::max(megabytes, 0.001), "x");
    // What of the peak is the table's own growth: its rows' text and their places.
    double tableBytes = 0;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        tableBytes += double(table.rowText(r).size()) * 2 + double(sizeof(store::RowRef));
    bench::line("the imported rows in the table, MB", tableBytes / 1048576.0, "MB");
    bench::line("peak above the table's growth / file size",
                (peak / 1024.0 - tableBytes / 1048576.0) / std::max(megabytes, 0.001), "x");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool oneKind = argc == 3 && (std::strcmp(argv[2], "readers") == 0 || std::strcmp(argv[2], "whole") == 0);
    if (argc != 2 && !oneKind) {
        std::fprintf(stderr, "usage: bench_import DATA_FILE [readers|whole]\n");
        return 2;
    }
    const QString data = QString::fromLocal8Bit(argv[1]);
    const QString base = QFileInfo(data).path() + u'/' + QFileInfo(data).completeBaseName();
    const QString csv = base + QStringLiteral("-import.csv");
    const QString xlsx = base + QStringLiteral("-import.xlsx");
    if (!QFileInfo::exists(csv) || !QFileInfo::exists(xlsx)) {
        const QList<QStringList> rows = readCustomers(data);
        if (rows.isEmpty() || !writeCsv(rows, csv) || !writeXlsx(rows, xlsx)) {
            std::fprintf(stderr, "cannot make the files to import beside %s\n", argv[1]);
            return 1;
        }
    }
    // Each file in a process of its own, so that one's freed memory does not
    // hide the next one's peak.
    const std::pair<const char *, QString> files[] {{"CSV", csv}, {"xlsx", xlsx}, {"another data file", data}};
    const std::pair<const char *, void (*)(const char *, const QString &)> kinds[] {
        {"== import readers", measure}, {"== whole imports", measureImport}};
    for (const auto &[heading, run] : kinds) {
        if (oneKind && std::strstr(heading, argv[2]) == nullptr)
            continue;
        std::printf("%s\n", heading);
        std::fflush(stdout);
        for (const auto &[what, path] : files) {
            const pid_t child = fork();
            if (child == 0) {
                run(what, path);
                std::fflush(stdout);
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
        }
    }
    return 0;
}
