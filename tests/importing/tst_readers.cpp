// The readers of files to import: CSV and text in their encodings, separators
// and line ends; xlsx cells as the sheet shows them; xls; another data file;
// and every kind of bad file refused with a message instead of a crash or a hang.
#include "importing/ColumnMapping.h"
#include "importing/SheetSource.h"
#include "support/Bombs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace importing;

namespace {

// What one pass over a source gave. The two lists run in step, numbers[i] being the line or sheet
// row where rows[i] began, and rows read before a failure stay in place beside the error.
struct Read {
    QStringList rows; ///< each row's cells joined by "|"
    // Counted from 1, with blank or missing rows counted too: a sheet whose rows 1, 2 and 4 hold
    // something gives 1, 2, 4.
    QList<qint64> numbers;
    QString error;
};

// Drains the source from wherever it stands, so a second pass needs rewind() first. next() answers
// false both at the end and on a failure, so the error is asked for only after the loop: an empty
// one means the end was reached.
Read readAll(SheetSource &source)
{
    Read read;
    QStringList cells;
    qint64 number = 0;
    while (source.next(cells, number)) {
        // The join keeps empty cells, "a||" being three of them, but a cell that itself held "|"
        // would look like two. Test data must keep clear of that character.
        read.rows << cells.join(u'|');
        read.numbers << number;
    }
    read.error = source.error();
    return read;
}

// Replaces a file of the same name and makes its folders first. QVERIFY and QCOMPARE return only
// from the function they stand in, so a failure here marks the test failed while the caller still
// runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

/// Runs a Python script with Debian's interpreter (the one python3-openpyxl and
/// python3-xlwt are for).
bool runPython(const char *script, const QStringList &arguments)
{
    // The fixed path comes first so that another python3 earlier in PATH, perhaps without the two
    // modules, is not taken. Where it does not exist, PATH decides.
    const QString interpreter = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
        ? QStringLiteral("/usr/bin/python3")
        : QStringLiteral("python3");
    QProcess python;
    python.start(interpreter, QStringList {QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    // One condition covers an interpreter that did not start or took over two minutes, one that
    // crashed, and a script that raised an exception, which ends with a non-zero code. The
    // script's error output is then the only clue to the cause, hence the warning.
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        qWarning("python: %s", python.readAllStandardError().constData());
        return false;
    }
    return true;
}

/// Zips the files under `dir` into `out`; with `bigEntry`, adds that entry as a
/// sheet whose rows are `bigSize` blanks (a small zip that unpacks to much).
bool makeZip(const QString &dir, const QString &out, const QString &bigEntry = {}, qint64 bigSize = 0)
{
    // With -c, sys.argv[0] is "-c" itself, so the caller's arguments begin at 1. Mode "w" replaces
    // an older archive, and entry names are taken relative to `src`, which puts _rels/.rels and
    // xl/ at the package root where a workbook needs them.
    static const char *script = R"(
import os, sys, zipfile
src, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for root, _, files in os.walk(src):
        for f in sorted(files):
            p = os.path.join(root, f)
            z.write(p, os.path.relpath(p, src))
    if len(sys.argv) > 3:
        z.writestr(sys.argv[3], b"<worksheet><sheetData>" + b" " * int(sys.argv[4]) + b"</sheetData></worksheet>")
)";
    QStringList arguments {dir, out};
    // The name and the size go together or not at all: the script looks only at the number of
    // arguments and then reads both argv[3] and argv[4].
    if (!bigEntry.isEmpty())
        arguments << bigEntry << QString::number(bigSize);
    return runPython(script, arguments);
}

// Serves twice: as the namespace of the r:id attributes in workbook.xml, and as the start of each
// relation's Type, "%1/worksheet" and its like.
const QString kRels = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

/// The parts of a small workbook written by hand, so that every kind of cell
/// is there exactly as the format allows it: two sheets (the second found by a
/// target from the package root), shared strings plain and rich (with a
/// phonetic guide that is not shown), inline strings, a gap between cells,
/// booleans, formulas with their last results, numbers with a plain, a
/// built-in date, a date-time and a Chinese date format.
void writeWorkbookParts(const QString &dir)
{
    // Names are paths inside the package. writeFile makes the folders they need, so the parts can
    // be written in any order.
    const auto put
        = [&](const char *name, const QString &text) { writeFile(dir + u'/' + QLatin1String(name), text.toUtf8()); };
    // The entry point of the package: its officeDocument relation leads to xl/workbook.xml.
    put("_rels/.rels",
        QStringLiteral(
            R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="r1" Type="%1/officeDocument" Target="xl/workbook.xml"/></Relationships>)")
            .arg(kRels));
    // A sheet is tied to its part by r:id, through the relations below, and not by sheetId or by
    // its place in the list.
    put("xl/workbook.xml",
        QStringLiteral(R"(<?xml version="1.0"?><workbook xmlns:r="%1"><sheets>)"
                       R"(<sheet name="客户" sheetId="1" r:id="rId1"/><sheet name="第二页" sheetId="2" r:id="rId2"/>)"
                       R"(</sheets></workbook>)")
            .arg(kRels));
    // Targets without a leading slash count from xl/, the folder of workbook.xml, while rId2's
    // counts from the package root. A single arg() fills each %1 in the text.
    put("xl/_rels/workbook.xml.rels",
        QStringLiteral(R"(<?xml version="1.0"?><Relationships>)"
                       R"(<Relationship Id="rId1" Type="%1/worksheet" Target="worksheets/sheet1.xml"/>)"
                       R"(<Relationship Id="rId2" Type="%1/worksheet" Target="/xl/worksheets/sheet2.xml"/>)"
                       R"(<Relationship Id="rId3" Type="%1/sharedStrings" Target="sharedStrings.xml"/>)"
                       R"(<Relationship Id="rId4" Type="%1/styles" Target="styles.xml"/></Relationships>)")
            .arg(kRels));
    // Cells refer to these by position: 0 is 昵称, 1 the rich text, 2 QQ号码. The rich one comes to
    // "张三 ": its two runs joined, without the blank that stands between the runs, with the one
    // kept by xml:space, and without the phonetic guide.
    put("xl/sharedStrings.xml",
        QStringLiteral(
            R"(<?xml version="1.0"?><sst count="3"><si><t>昵称</t></si>)"
            R"(<si><r><t>张</t></r> <r><rPr><b/></rPr><t xml:space="preserve">三 </t></r><rPh><t>ちょう</t></rPh></si>)"
            R"(<si><t>QQ号码</t></si></sst>)"));
    // A cell's s counts the entries of cellXfs from 0: 1 is format 14, 2 the Chinese date, 3 the
    // plain number, 4 the date-time. The lone entry of cellStyleXfs must not be counted. If it
    // were, s="3" would land on the Chinese date and 1280.5 would turn into a day. The ~ in one
    // raw string is needed because that format code contains the characters that would otherwise
    // end the literal.
    put("xl/styles.xml",
        QStringLiteral(
            R"(<?xml version="1.0"?><styleSheet><numFmts>)"
            R"(<numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/>)"
            R"~(<numFmt numFmtId="165" formatCode="0.00_);[Red]\(0.00\)"/></numFmts>)~"
            R"(<cellStyleXfs><xf numFmtId="14"/></cellStyleXfs><cellXfs>)"
            R"(<xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="22"/>)"
            R"(</cellXfs></styleSheet>)"));
    // Row 1 skips B1 and row 3 is absent. The first two cells of row 4 carry no reference and so
    // take the next places, A4 and B4, before the jump to E4. Row 5 has only a styled cell without
    // a value, which must not come out as a row. Serial 45352 is 2024-3-1, and .378472222222 of a
    // day is 9:05:00.
    put("xl/worksheets/sheet1.xml",
        QStringLiteral(
            R"(<?xml version="1.0"?><worksheet><sheetData>)"
            R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>2</v></c></row>)"
            R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="inlineStr"><is><t>内联</t></is></c>)"
            R"(<c r="C2"><v>123456789</v></c><c r="D2" t="b"><v>1</v></c><c r="E2"><f>1+1</f><v>2</v></c>)"
            R"(<c r="F2" t="str"><f>A1</f><v>昵称</v></c><c r="G2" s="3"><v>1280.5</v></c>)"
            R"(<c r="H2" s="1"><v>45352</v></c><c r="I2" s="4"><v>45352.378472222222</v></c><c r="J2" s="2"><v>45352</v></c></row>)"
            R"(<row r="4"><c><v>1</v></c><c t="b"><v>0</v></c><c r="E4"><v>12345678901234</v></c></row>)"
            R"(<row r="5"><c r="A5" s="1"/></row>)"
            R"(</sheetData></worksheet>)"));
    // Holds a single inline string, so that a test can tell from the text alone which sheet it was
    // given.
    put("xl/worksheets/sheet2.xml",
        QStringLiteral(R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>第二页</t></is></c></row>)"
                       R"(</sheetData></worksheet>)"));
}

/// The parts of a workbook of one sheet and one number cell, `serial`, in a
/// style of number format `formatId` (a custom `code` where given, written
/// before or after the cell styles that use it, and a conditional format of
/// the same id), in the 1904 date system where asked.
void writeDateWorkbookParts(const QString &dir, int formatId, const QString &code, const QString &serial, bool date1904,
                            bool formatsLast)
{
    const auto put
        = [&](const char *name, const QString &text) { writeFile(dir + u'/' + QLatin1String(name), text.toUtf8()); };
    put("_rels/.rels",
        QStringLiteral(R"(<?xml version="1.0"?><Relationships>)"
                       R"(<Relationship Id="r1" Type="%1/officeDocument" Target="xl/workbook.xml"/></Relationships>)")
            .arg(kRels));
    // The attribute's text brings its own leading blank. Without the 1904 system the workbookPr
    // element stays, only without the attribute.
    put("xl/workbook.xml",
        QStringLiteral(R"(<?xml version="1.0"?><workbook xmlns:r="%1"><workbookPr%2/><sheets>)"
                       R"(<sheet name="客户" sheetId="1" r:id="rId1"/></sheets></workbook>)")
            .arg(kRels, date1904 ? QStringLiteral(R"( date1904="1")") : QString()));
    put("xl/_rels/workbook.xml.rels",
        QStringLiteral(R"(<?xml version="1.0"?><Relationships>)"
                       R"(<Relationship Id="rId1" Type="%1/worksheet" Target="worksheets/sheet1.xml"/>)"
                       R"(<Relationship Id="rId4" Type="%1/styles" Target="styles.xml"/></Relationships>)")
            .arg(kRels));
    // The code stands in an XML attribute, so its quotes must be escaped: 0.00"d" would otherwise
    // end the attribute early. It is also filled in last, so a percent sign within it could not be
    // taken for a place to fill.
    const QString formats = code.isEmpty()
        ? QString()
        : QStringLiteral(R"(<numFmts><numFmt numFmtId="%1" formatCode="%2"/></numFmts>)")
              .arg(formatId)
              .arg(code.toHtmlEscaped());
    // The format under test is always cell style 1, the one A2 below asks for, and style 0 is
    // plain General. For the General row, formatId is 0 and both styles are alike.
    const QString styles = QStringLiteral(R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="%1"/></cellXfs>)").arg(formatId);
    // A conditional format of the sheet's with a number format of the same id
    // applies only where its condition holds: it is no cell's style.
    const QString conditional = code.isEmpty()
        ? QString()
        : QStringLiteral(R"(<dxfs><dxf><numFmt numFmtId="%1" formatCode="0.00"/></dxf></dxfs>)").arg(formatId);
    // A reader that settles each cell style as it meets it would not yet know the custom code when
    // the formats come last. Both orders must give the same text.
    put("xl/styles.xml",
        QStringLiteral(R"(<?xml version="1.0"?><styleSheet>)") + (formatsLast ? styles + formats : formats + styles)
            + conditional + QStringLiteral("</styleSheet>"));
    // The title is an inline string, so this workbook needs no shared strings and its relations
    // name none. The serial goes in as the text the test gave, untouched by any conversion to a
    // double.
    put("xl/worksheets/sheet1.xml",
        QStringLiteral(
            R"(<?xml version="1.0"?><worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>提醒时间</t></is></c></row>)"
            R"(<row r="2"><c r="A2" s="1"><v>%1</v></c></row></sheetData></worksheet>)")
            .arg(serial));
}

/// One part of a workbook written with minizip: plain bytes it deflates itself,
/// or raw deflate data made beforehand, with the unpacked size its headers state.
struct ZipPart {
    // The path inside the package, such as xl/workbook.xml, with no leading slash.
    QByteArray name;
    // Written only when `raw` is empty. Where `raw` is set, these bytes are ignored.
    QByteArray bytes;
    // Comes with the CRC and the true size of the unpacked data, neither of which minizip can work
    // out from bytes that are already deflated.
    std::optional<testing::Deflated> raw;
    qint64 declared = -1; // the headers' size of a raw part; -1: its true size
};

// Once one step fails, `ok` turns the remaining ones into no-ops, yet the archive is still closed.
// On false a partial file may be left at `path`.
bool writeZip(const QString &path, const QList<ZipPart> &parts)
{
    QFile::remove(path);
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const ZipPart &part : parts) {
        zip_fileinfo info {};
        const bool raw = part.raw.has_value();
        const QByteArray &bytes = raw ? part.raw->bytes : part.bytes;
        // The argument before the last tells minizip to store the bytes as they come instead of
        // deflating them. The last one asks for zip64 headers, so a part may be larger than 32-bit
        // sizes can state.
        ok = ok
            && zipOpenNewFileInZip2_64(zip, part.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       6, raw ? 1 : 0, 1)
                == ZIP_OK;
        // minizip takes the length as an unsigned int, so a part goes in pieces of at most 16 MB:
        // one of 20 MB is written as 16 and then 4. An empty part writes nothing and is still a
        // valid entry.
        for (qsizetype at = 0; ok && at < bytes.size(); at += 1 << 24)
            ok = zipWriteInFileInZip(zip, bytes.constData() + at,
                                     unsigned(std::min<qsizetype>(1 << 24, bytes.size() - at)))
                == ZIP_OK;
        // For a raw part minizip has seen only the deflated bytes, so the unpacked size and the
        // CRC must be handed over. Here `declared` can put a false size into the headers, while
        // the CRC stays the true one.
        ok = ok
            && (raw ? zipCloseFileInZipRaw64(zip, ZPOS64_T(part.declared >= 0 ? part.declared : part.raw->size),
                                             part.raw->crc)
                    : zipCloseFileInZip(zip))
                == ZIP_OK;
    }
    // zipClose stands first on purpose: with `ok` in front, a failure earlier on would skip it and
    // leave the handle open.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

/// The parts of a workbook of one sheet, with shared strings and a sheet of the
/// test's own.
QList<ZipPart> workbookParts(const QByteArray &relations = {})
{
    // The callers append xl/sharedStrings.xml and xl/worksheets/sheet1.xml, the two parts the
    // default relations name.
    const QByteArray rels = kRels.toUtf8();
    // The order is relied on: the workbook is part 0 and its relations part 1, which a test below
    // overwrites by index. There is no _rels/.rels, so the reader has to find xl/workbook.xml
    // without it. Empty `relations` means the default ones.
    return {{"xl/workbook.xml",
             "<workbook xmlns:r=\"" + rels
                 + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
             {}},
            {"xl/_rels/workbook.xml.rels",
             relations.isEmpty() ? "<Relationships><Relationship Id=\"rId1\" Type=\"" + rels
                     + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rels
                     + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"
                                 : relations,
             {}}};
}

// GB18030 is not one of Qt's own encodings and is looked up by name, so the Qt in use must have a
// converter for it. The result is turned into bytes before the temporary encoder is gone.
QByteArray gb18030(const QString &text)
{
    return QStringEncoder("GB18030").encode(text);
}

} // namespace

// One object runs all the tests, so its folder and the files in it outlast each test and each data
// row. Names such as 客户.csv and parts/ are used again, and a test must overwrite or remove
// whatever an earlier one may have left there.
class ReadersTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row as well as each plain test, so without a temporary folder every
    // one of them stops here with a clear cause instead of failing over its paths.
    void init() { QVERIFY(m_dir.isValid()); }

    void csv_encodingsSeparatorsLineEnds_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("lineEnd");
        // Three by three by three gives 27 rows. Separators and line ends are percent-encoded in
        // the names, a tab as %09 and CR LF as %0D%0A, because control characters would garble the
        // test's output.
        for (const char *encoding : {"utf8", "utf8-bom", "gb18030"})
            for (const char *separator : {",", "\t", ";"})
                for (const char *lineEnd : {"\r\n", "\n", "\r"})
                    QTest::addRow("%s sep=%s end=%s", encoding, QByteArray(separator).toPercentEncoding().constData(),
                                  QByteArray(lineEnd).toPercentEncoding().constData())
                        << QString::fromLatin1(encoding) << QString::fromLatin1(separator)
                        << QString::fromLatin1(lineEnd);
    }

    void csv_encodingsSeparatorsLineEnds()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, separator);
        QFETCH(QString, lineEnd);
        // The last row ends in an empty cell, so its line ends in a separator and must still give
        // three cells. The remark's comma is the full-width one, which does not separate.
        const QStringList rows {QStringLiteral("昵称|QQ号码|备注"), QStringLiteral("张三|12345678|老客户，常来"),
                                QStringLiteral("李四|87654321|")};
        QString text;
        for (const QString &row : rows)
            text += QString(row).replace(u'|', separator) + lineEnd;
        // Only with commas does the remark get an ASCII comma and the quotes it then needs. This
        // way quoting is tried in every encoding and with every line end.
        if (separator == u",")
            text.replace(QStringLiteral("老客户，常来"), QStringLiteral("\"老客户,常来\""));
        // UTF-8 with and without a byte order mark must both be told as Utf8, and the mark must
        // not stick to the first title, which the comparison of the rows would show.
        const QByteArray bytes = encoding == u"gb18030" ? gb18030(text)
            : encoding == u"utf8-bom"                   ? "\xEF\xBB\xBF" + text.toUtf8()
                                                        : text.toUtf8();
        // The name ends in .txt whatever the separator, so neither the separator nor the encoding
        // can be taken from it.
        const QString path = m_dir.filePath(QStringLiteral("客户.txt"));
        writeFile(path, bytes);

        QString error;
        // Empty options leave both the encoding and the separator to detection.
        const auto source = openSheet(path, {}, &error);
        QVERIFY2(source, qPrintable(error));
        QVERIFY(source->textFormat());
        QCOMPARE(source->textFormat()->encoding, encoding == u"gb18030" ? TextEncoding::Gb18030 : TextEncoding::Utf8);
        const Separator expected = separator == u"," ? Separator::Comma
            : separator == u"\t"                     ? Separator::Tab
                                                     : Separator::Semicolon;
        QCOMPARE(source->textFormat()->separator, expected);
        // What is wanted differs from the rows written only by the ASCII comma put into the remark
        // above. The quotes themselves must not come back.
        QStringList want = rows;
        if (separator == u",")
            want[1].replace(QStringLiteral("老客户，常来"), QStringLiteral("老客户,常来"));
        const Read read = readAll(*source);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.rows, want);
        QCOMPARE(read.numbers, (QList<qint64> {1, 2, 3}));
        // At the end of the file the progress must stand exactly at its total, or a progress bar
        // would stop short of full.
        QCOMPARE(source->done(), source->total());
    }

    void csv_quotesAndLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<qint64>>("numbers");
        QTest::newRow("separator in quotes")
            << QByteArray("a,\"b,c\",d\n") << QStringList {"a|b,c|d"} << QList<qint64> {1};
        // Inside quotes, "" stands for one quote, and the outer pair is dropped: the cell is say
        // "hi".
        QTest::newRow("doubled quote") << QByteArray("\"say \"\"hi\"\"\",x\n") << QStringList {"say \"hi\"|x"}
                                       << QList<qint64> {1};
        QTest::newRow("line break in quotes counts from the record's start")
            << QByteArray("h1,h2\r\n\"one\r\ntwo\",z\r\nnext,row\r\n")
            << QStringList {"h1|h2", "one\r\ntwo|z", "next|row"} << QList<qint64> {1, 2, 4};
        QTest::newRow("CR-only line ends, CR in quotes")
            << QByteArray("a,b\r\"x\ry\",c\rd,e") << QStringList {"a|b", "x\ry|c", "d|e"} << QList<qint64> {1, 2, 4};
        QTest::newRow("blank lines passed over, counted")
            << QByteArray("a,b\n\n\r\nc,d\n") << QStringList {"a|b", "c|d"} << QList<qint64> {1, 4};
        QTest::newRow("empty cells") << QByteArray("a,,\n,b\n") << QStringList {"a||", "|b"} << QList<qint64> {1, 2};
        // Text after the closing quote is joined to the cell, so "a"b gives ab and no error.
        QTest::newRow("text after a closing quote")
            << QByteArray("\"a\"b,c\n") << QStringList {"ab|c"} << QList<qint64> {1};
        // A quote opens a quoted cell only at the cell's start. Further on it is an ordinary
        // character, and the comma after it separates as usual.
        QTest::newRow("quote inside a bare cell")
            << QByteArray("a\"b,c\n") << QStringList {"a\"b|c"} << QList<qint64> {1};
        QTest::newRow("no line end at the end") << QByteArray("a,b") << QStringList {"a|b"} << QList<qint64> {1};
    }

    void csv_quotesAndLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, rows);
        QFETCH(QList<qint64>, numbers);
        const QString path = m_dir.filePath(QStringLiteral("q.csv"));
        writeFile(path, bytes);
        QString error;
        // The separator is fixed so that these short texts try the parsing alone. With detection,
        // a wrong guess could fail a row for another reason.
        const auto source = openSheet(path, {TextEncoding::Detect, Separator::Comma}, &error);
        QVERIFY2(source, qPrintable(error));
        const Read read = readAll(*source);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.rows, rows);
        QCOMPARE(read.numbers, numbers);
        // Read again from the start: the same rows.
        QVERIFY(source->rewind(0));
        QCOMPARE(readAll(*source).rows, rows);
    }

    void csv_optionsOverrideDetection()
    {
        const QString path = m_dir.filePath(QStringLiteral("o.csv"));
        // The semicolon separates here, and 1,5 holds a comma to mislead a guess that only looks
        // for any comma at all.
        writeFile(path, gb18030(QStringLiteral("名称;金额（元）\n张三;1,5\n")));
        QString error;
        const auto detected = openSheet(path, {}, &error);
        QVERIFY2(detected, qPrintable(error));
        QCOMPARE(detected->textFormat()->separator, Separator::Semicolon);
        QCOMPARE(readAll(*detected).rows,
                 (QStringList {QStringLiteral("名称|金额（元）"), QStringLiteral("张三|1,5")}));

        // The same file read with wrong choices: what the user asks for must win over what the
        // bytes suggest, even where the text comes out garbled.
        const auto forced = openSheet(path, {TextEncoding::Utf8, Separator::Comma}, &error);
        QVERIFY2(forced, qPrintable(error));
        QCOMPARE(forced->textFormat()->encoding, TextEncoding::Utf8);
        QCOMPARE(forced->textFormat()->separator, Separator::Comma);
        const Read read = readAll(*forced);
        // The misreading still finds two rows, since line ends, commas and semicolons are the same
        // single bytes in both encodings. Only the comma splits now, so the second row ends in ;1
        // and 5.
        QCOMPARE(read.rows.size(), 2);
        QVERIFY(read.rows[0].contains(QChar::ReplacementCharacter)); // GB18030 bytes read as UTF-8, as asked
        QVERIFY(read.rows[1].endsWith(QStringLiteral(";1|5")));
    }

    void csv_ownExportLosesItsFormulaGuard_data()
    {
        // The export guards a cell that would run as a formula with an apostrophe;
        // a file with exactly its title row is this program's own, and reads back
        // without it. Any other file keeps its apostrophes as they are.
        QTest::addColumn<QString>("titles");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("ours");
        // The export's whole title row, eleven columns. 备注 is the fourth, the place where the test
        // puts its field.
        const QString all = QStringLiteral("状态,昵称,QQ号码,备注,分组,收入,星级,潜力,提醒时间,处理时间,修改时间");
        // Eight of the titles in another order, still with 备注 fourth. A file is told as this
        // program's own by titles it knows, each at most once, and not by their number or order.
        const QString view = QStringLiteral("QQ号码,状态,昵称,备注,分组,收入,处理时间,修改时间");
        QTest::newRow("ours: formula") << all << QStringLiteral("'=1+2") << QStringLiteral("=1+2") << true;
        QTest::newRow("ours: minus") << all << QStringLiteral("'-50") << QStringLiteral("-50") << true;
        // A cell that starts with a CR is guarded as well. The quotes belong to the CSV and go
        // first, then the apostrophe, and the CR stays.
        QTest::newRow("ours: quoted, CR") << all << QStringLiteral("\"'\r=1\"") << QStringLiteral("\r=1") << true;
        // Only the guard itself goes: of two apostrophes the second was the cell's own text.
        QTest::newRow("ours: apostrophe of the cell kept")
            << all << QStringLiteral("''=1+2") << QStringLiteral("'=1+2") << true;
        // The apostrophe goes only where a formula sign follows it. Before plain text it was no
        // guard, so it stays even in an own file.
        QTest::newRow("ours: apostrophe before text")
            << all << QStringLiteral("'abc") << QStringLiteral("'abc") << true;
        QTest::newRow("ours, a view's columns dragged")
            << view << QStringLiteral("'@SUM(A1)") << QStringLiteral("@SUM(A1)") << true;
        // One title written a little differently is enough to make the file a foreign one, and so
        // is one column too many or the same title twice in the rows after this.
        QTest::newRow("a title not ours") << QString(all).replace(QStringLiteral("QQ号码"), QStringLiteral("QQ号"))
                                          << QStringLiteral("'=1+2") << QStringLiteral("'=1+2") << false;
        QTest::newRow("a column more") << all + QStringLiteral(",备注2") << QStringLiteral("'=1+2")
                                       << QStringLiteral("'=1+2") << false;
        QTest::newRow("a title twice") << QString(all).replace(QStringLiteral("星级"), QStringLiteral("潜力"))
                                       << QStringLiteral("'=1+2") << QStringLiteral("'=1+2") << false;
        QTest::newRow("foreign") << QStringLiteral("QQ号,姓名,说明,备注") << QStringLiteral("'=1+2")
                                 << QStringLiteral("'=1+2") << false;
    }

    void csv_ownExportLosesItsFormulaGuard()
    {
        QFETCH(QString, titles);
        QFETCH(QString, field);
        QFETCH(QString, cell);
        QFETCH(bool, ours);
        // The cell goes in the fourth column (备注 in ours), in a row a spreadsheet
        // would have guarded from start to end.
        const QString row = QStringLiteral("'-1,'+2,10001,%1").arg(field);
        const QString path = m_dir.filePath(QStringLiteral("导出.csv"));
        writeFile(path, "\xEF\xBB\xBF" + (titles + QStringLiteral("\r\n") + row + QStringLiteral("\r\n")).toUtf8());
        QString error;
        const auto source = openSheet(path, {}, &error);
        QVERIFY2(source, qPrintable(error));
        const Read read = readAll(*source);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.rows.size(), 2);
        QCOMPARE(read.rows[0], QString(titles).replace(u',', u'|'));
        // Splitting at "|" gives the cells back, because no field in the data holds that
        // character.
        const QStringList cells = read.rows[1].split(u'|');
        QCOMPARE(cells.value(3), cell);
        // The guard is dropped in every column or in none: '-1 turns into -1 in an own file and
        // keeps its apostrophe in any other.
        QCOMPARE(cells.value(0), ours ? QStringLiteral("-1") : QStringLiteral("'-1"));
        QCOMPARE(cells.value(1), ours ? QStringLiteral("+2") : QStringLiteral("'+2"));
        // A second reading from the start is the same.
        QVERIFY(source->rewind(0));
        QCOMPARE(readAll(*source).rows, read.rows);
    }

    void csv_badRecordsStopWithTheLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("goodRows");
        QTest::addColumn<QString>("message");
        // 20,000 lines of four bytes make 80,000 bytes, so the bad record lies beyond what opening
        // the file looks at, and only reading can find it.
        const QByteArray filler = QByteArray("a,b\n").repeated(20000); // past the first look at the file
        QTest::newRow("quote never closed") << QByteArray("a,b\n\"c,d\ne,f\n") << 1 << QStringLiteral("第 2 行的引号");
        QTest::newRow("a 2 MB line") << QByteArray("a,b\n") + QByteArray(2 << 20, 'x') + "\n"
                                     << 1 << QStringLiteral("第 2 行起的一条记录超过 1 MB");
        // A quoted cell may run over many lines, so it needs the same limit as a bare line.
        // Otherwise one stray quote could draw the whole file into memory.
        QTest::newRow("a 2 MB quoted cell") << QByteArray("a,b\n\"") + QByteArray(2 << 20, 'x') + "\"\n"
                                            << 1 << QStringLiteral("第 2 行起的一条记录超过 1 MB");
        QTest::newRow("NUL after the first look")
            << filler + QByteArray("c\0d\n", 4) << 20000 << QStringLiteral("第 20001 行有空字节");
    }

    void csv_badRecordsStopWithTheLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, goodRows);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(QStringLiteral("bad.csv"));
        writeFile(path, bytes);
        QString error;
        const auto source = openSheet(path, {}, &error);
        // Opening succeeds for all of these files: the fault shows only in reading, after the good
        // rows have been handed out.
        QVERIFY2(source, qPrintable(error));
        const Read read = readAll(*source);
        QCOMPARE(read.rows.size(), goodRows);
        QVERIFY2(read.error.contains(message), qPrintable(read.error));
    }

    void xlsx_cellsAsTheSheetShowsThem()
    {
        const QString parts = m_dir.filePath(QStringLiteral("parts"));
        writeWorkbookParts(parts);
        // Named .csv: the bytes, not the name, say what the file is.
        const QString path = m_dir.filePath(QStringLiteral("客户.csv"));
        QVERIFY(makeZip(parts, path));
        QString error;
        const auto source = openSheet(path, {}, &error);
        QVERIFY2(source, qPrintable(error));
        QCOMPARE(source->sheetNames(), (QStringList {QStringLiteral("客户"), QStringLiteral("第二页")}));
        // A null text format is how a caller tells a workbook from text, for which an encoding and
        // a separator could be offered.
        QVERIFY(!source->textFormat());
        const Read read = readAll(*source);
        QCOMPARE(read.error, QString());
        // Gaps become empty cells: the missing B1 gives 昵称||QQ号码, and C4 and D4 stand empty before
        // E4. The formulas give their stored results, 2 and 昵称, and the 14-digit number keeps
        // every digit.
        QCOMPARE(
            read.rows,
            (QStringList {QStringLiteral("昵称||QQ号码"),
                          QStringLiteral("张三 |内联|123456789|TRUE|2|昵称|1280.5|2024-3-1|2024-3-1 9:05:00|2024-3-1"),
                          QStringLiteral("1|FALSE|||12345678901234")}));
        // Row 3 is missing and yet counted, so the last row is 4. Row 5, with nothing but a style,
        // gives no row.
        QCOMPARE(read.numbers, (QList<qint64> {1, 2, 4}));
        QCOMPARE(source->done(), source->total());

        QVERIFY(source->rewind(1));
        QCOMPARE(readAll(*source).rows, QStringList {QStringLiteral("第二页")});
        // The workbook has sheets 0 and 1 only. The refused rewind must leave a message, and the
        // source must still be usable, as the next rewind shows.
        QVERIFY(!source->rewind(2));
        QVERIFY(!source->error().isEmpty());
        QVERIFY(source->rewind(0));
        QCOMPARE(readAll(*source).rows.size(), 3);
    }

    void xlsx_numbersAndDatesFromOpenpyxl()
    {
        // Written by a library instead of by hand, so the styles and parts are laid out as a real
        // program lays them out. The last row tries a number of 21 digits, a negative one and a
        // boolean.
        static const char *script = R"(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "客户"
ws.append(["QQ", "收入", "时间"])
ws.append([123456789, 1280.5, datetime.datetime(2024, 3, 1, 9, 5, 7)])
ws.append([12345678901234, 0.1, datetime.date(2023, 12, 31)])
ws.append([1e20, -3, True])
wb.save(sys.argv[1])
)";
        const QString path = m_dir.filePath(QStringLiteral("openpyxl.xlsx"));
        QVERIFY(runPython(script, {path}));
        QString error;
        const auto source = openSheet(path, {}, &error);
        QVERIFY2(source, qPrintable(error));
        // Whole numbers stay in plain digits up to 12345678901234, while 1e20 takes the exponent
        // form. A date without a time is given without one.
        QCOMPARE(readAll(*source).rows,
                 (QStringList {QStringLiteral("QQ|收入|时间"), QStringLiteral("123456789|1280.5|2024-3-1 9:05:07"),
                               QStringLiteral("12345678901234|0.1|2023-12-31"), QStringLiteral("1e+20|-3|TRUE")}));
    }

    void xlsx_dateCellsAsDateTimeTexts_data()
    {
        QTest::addColumn<int>("formatId");
        QTest::addColumn<QString>("code"); // empty: a built-in format
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("text");

        // The built-in dates and times: 14 to 22, 45 to 47, and the Chinese ones.
        QTest::newRow("14, a date") << 14 << QString() << u"45000"_qs << false << u"2023-3-15"_qs;
        QTest::newRow("15, d-mmm-yy") << 15 << QString() << u"45000"_qs << false << u"2023-3-15"_qs;
        // The format shows only month and year, yet the text has the full date and the time, a
        // quarter of a day being 6:00:00. The format only says that the cell is a date; it does
        // not shape the text.
        QTest::newRow("17, mmm-yy") << 17 << QString() << u"45000.25"_qs << false << u"2023-3-15 6:00:00"_qs;
        QTest::newRow("18, a time of a date") << 18 << QString() << u"45000.75"_qs << false << u"2023-3-15 18:00:00"_qs;
        // With no whole days and a format of time alone, the text has no date: 0.375 of 24 hours
        // is 9:00:00.
        QTest::newRow("20, h:mm alone") << 20 << QString() << u"0.375"_qs << false << u"9:00:00"_qs;
        // The fraction times 86,400 is a hair under 32,700 seconds. It has to be rounded, since
        // cutting it off would give 9:04:59.
        QTest::newRow("22, date and time")
            << 22 << QString() << u"45000.378472222222"_qs << false << u"2023-3-15 9:05:00"_qs;
        QTest::newRow("45, mm:ss") << 45 << QString() << u"45000.5"_qs << false << u"2023-3-15 12:00:00"_qs;
        // The format is one of time, but a whole day has no fraction, so the date comes out alone.
        QTest::newRow("47, mmss.0") << 47 << QString() << u"45000"_qs << false << u"2023-3-15"_qs;
        QTest::newRow("31, the Chinese long date") << 31 << QString() << u"45000"_qs << false << u"2023-3-15"_qs;
        QTest::newRow("57, 年月") << 57 << QString() << u"45000"_qs << false << u"2023-3-15"_qs;
        // Custom formats: a date or time letter outside quotes, escapes and brackets.
        QTest::newRow("yyyy/m/d") << 176 << u"yyyy/m/d;@"_qs << u"45000"_qs << false << u"2023-3-15"_qs;
        QTest::newRow("yyyy\"年\"m\"月\"d\"日\"")
            << 177 << u"yyyy\"年\"m\"月\"d\"日\""_qs << u"45000"_qs << false << u"2023-3-15"_qs;
        // The bracketed locale is passed over, and the letters after it make this a date.
        QTest::newRow("[$-F800]dddd, mmmm dd, yyyy")
            << 178 << u"[$-F800]dddd, mmmm dd, yyyy"_qs << u"45000"_qs << false << u"2023-3-15"_qs;
        QTest::newRow("[DBNum1][$-804]yyyy\"年\"m\"月\"")
            << 179 << u"[DBNum1][$-804]yyyy\"年\"m\"月\""_qs << u"45000"_qs << false << u"2023-3-15"_qs;
        // The backslashes are part of the format code, escaping the dashes and the blank. The
        // letters count as date letters in capitals too.
        QTest::newRow("YYYY-MM-DD HH:MM:SS, as LibreOffice writes")
            << 180 << u"YYYY\\-MM\\-DD\\ HH:MM:SS"_qs << u"45000.5"_qs << false << u"2023-3-15 12:00:00"_qs;
        QTest::newRow("h:mm:ss alone") << 181 << u"h:mm:ss"_qs << u"0.5"_qs << false << u"12:00:00"_qs;
        // The words "declared after" in this name are read by the test and put the custom formats
        // behind the styles. Renaming the row would quietly drop that case.
        QTest::newRow("a custom date declared after the styles that use it")
            << 182 << u"m/d/yyyy"_qs << u"45000"_qs << false << u"2023-3-15"_qs;
        // Letters only inside quotes, escaped or in brackets make no date.
        QTest::newRow("0.00\"d\"") << 183 << u"0.00\"d\""_qs << u"45000"_qs << false << u"45000"_qs;
        // The backslash makes the h a plain character to print, so the cell remains a number.
        QTest::newRow("0\\h") << 184 << u"0\\h"_qs << u"45000"_qs << false << u"45000"_qs;
        // The d of [Red] must not count as the letter for days.
        QTest::newRow("[Red]#,##0.00") << 185 << u"[Red]#,##0.00"_qs << u"1280.5"_qs << false << u"1280.5"_qs;
        QTest::newRow("General") << 0 << QString() << u"45000"_qs << false << u"45000"_qs;
        // The sheets' 1900 counts a 29 February that never was: before it, a day more.
        QTest::newRow("1900: day 1") << 14 << QString() << u"1"_qs << false << u"1900-1-1"_qs;
        // From day 61 on, the date is the serial counted from 1899-12-30. By that rule 59 would
        // give 27 February, so the days before the false 29 February, which is day 60, need one
        // more.
        QTest::newRow("1900: day 59") << 14 << QString() << u"59"_qs << false << u"1900-2-28"_qs;
        QTest::newRow("1900: day 61") << 14 << QString() << u"61"_qs << false << u"1900-3-1"_qs;
        // A workbook of an old Mac counts from 1904.
        QTest::newRow("1904: day 0") << 14 << QString() << u"0"_qs << true << u"1904-1-1"_qs;
        // The 1904 system runs 1,462 days behind: 43538 here is the same day as 45000 in the other
        // rows.
        QTest::newRow("1904: 2023-3-15") << 22 << QString() << u"43538.5"_qs << true << u"2023-3-15 12:00:00"_qs;
    }

    void xlsx_dateCellsAsDateTimeTexts()
    {
        QFETCH(int, formatId);
        QFETCH(QString, code);
        QFETCH(QString, serial);
        QFETCH(bool, date1904);
        QFETCH(QString, text);
        const QString parts = m_dir.filePath(QStringLiteral("dates"));
        // The folder is shared by all the rows and zipped whole, so it is emptied first to keep
        // one row's parts out of the next row's workbook.
        QDir(parts).removeRecursively();
        // The order of formats and styles comes from the row's name and not from a column of its
        // own.
        const bool formatsLast = QByteArray(QTest::currentDataTag()).contains("declared after");
        writeDateWorkbookParts(parts, formatId, code, serial, date1904, formatsLast);
        const QString path = m_dir.filePath(QStringLiteral("dates.xlsx"));
        QFile::remove(path);
        QVERIFY(makeZip(parts, path));
        QString error;
        const auto source = openSheet(path, {}, &error);
        QVERIFY2(source, qPrintable(error));
        const Read read = readAll(*source);
        QCOMPARE(read.error, QString());
        // Only the second row holds the cell under test. The title before it shows that the sheet
        // itself was read.
        QCOMPARE(read.rows, (QStringList {u"提醒时间"_qs, text}));
    }

    void xlsx_badFilesRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::newRow("zip bomb") << "bomb" << QStringLiteral("压缩炸弹");
        QTest::newRow("DTD with an entity") << "dtd" << QStringLiteral("DTD");
        QTest::newRow("missing part") << "missing" << QStringLiteral("缺少");
        // An empty message asks only for some error: where a damaged file first fails depends on
        // which bytes were hit, so the wording is left open here.
        QTest::newRow("cut in half") << "truncated" << QString();
        QTest::newRow("bytes overwritten") << "scribbled" << QString();
        QTest::newRow("not a workbook") << "plainzip" << QStringLiteral("不是 Excel 工作簿");
        // Three cells of 400,000 letters: each alone is under the limit, and only the row as a
        // whole exceeds it.
        QTest::newRow("a row of 1.2 MB of text") << "hugerow" << QStringLiteral("第 1 行的文字超过 1 MB");
    }

    void xlsx_badFilesRefused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        const QString parts = m_dir.filePath(QStringLiteral("parts"));
        writeWorkbookParts(parts);
        const QString path = m_dir.filePath(QStringLiteral("bad.xlsx"));
        if (damage == u"bomb") {
            // The sheet written by hand has to go first, or the archive would hold two entries of
            // the same name.
            QFile::remove(parts + QStringLiteral("/xl/worksheets/sheet1.xml"));
            // 64 MB of blanks deflate to well under 1 MB, which the next line checks, so a limit
            // on the file's own size would not catch it.
            QVERIFY(makeZip(parts, path, QStringLiteral("xl/worksheets/sheet1.xml"), qint64(64) << 20));
            QVERIFY(QFileInfo(path).size() < 1 << 20);
        } else {
            // The entities would come to just 40 letters, four times ten. The refusal must
            // therefore come from there being a DTD at all, and not from the size of what it
            // expands to.
            if (damage == u"dtd")
                writeFile(parts + QStringLiteral("/xl/worksheets/sheet1.xml"),
                          R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>)"
                          R"(<worksheet><sheetData><row r="1"><c t="inlineStr"><is><t>&b;</t></is></c></row>)"
                          R"(</sheetData></worksheet>)");
            if (damage == u"hugerow") {
                // The letters add up to 1,200,000 in one row, against a limit of 1 MB.
                const QByteArray cell = "<c t=\"inlineStr\"><is><t>" + QByteArray(400000, 'x') + "</t></is></c>";
                writeFile(parts + QStringLiteral("/xl/worksheets/sheet1.xml"),
                          "<worksheet><sheetData><row r=\"1\">" + cell.repeated(3) + "</row></sheetData></worksheet>");
            }
            // The relations still name the shared strings, so the gap shows only when the part is
            // looked for.
            if (damage == u"missing")
                QFile::remove(parts + QStringLiteral("/xl/sharedStrings.xml"));
            // What is left is a sound zip holding only _rels/.rels, whose target is gone.
            if (damage == u"plainzip")
                QDir(parts + QStringLiteral("/xl")).removeRecursively();
            QVERIFY(makeZip(parts, path));
        }
        if (damage == u"truncated" || damage == u"scribbled") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // A zip keeps its directory at the end, so the half that remains has none.
            if (damage == u"truncated")
                bytes.truncate(bytes.size() / 2);
            else
                for (qsizetype i = 40; i < bytes.size() - 200; i += 7)
                    bytes[i] = char(bytes[i] ^ 0x5A);
            file.resize(0);
            // Reading left the position at the old end, and resize() does not move it. Without the
            // seek the file would begin with a gap of zeros.
            file.seek(0);
            file.write(bytes);
        }
        QString error;
        // Either step may refuse the file. Where it opens, the reading's error takes the place of
        // the opening's, so a workbook that read through without complaint leaves the text empty
        // and fails the check.
        const auto source = openSheet(path, {}, &error);
        if (source)
            error = readAll(*source).error;
        QVERIFY2(!error.isEmpty(), "a damaged workbook must be reported");
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void xlsx_bombsRefusedWithinTheirBound_data()
    {
        // Each a small file that would unpack to gigabytes, or make the reader hold
        // far more than it unpacks; each must be refused (or read, where it holds
        // little) within a bound of memory, not only in the end.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // empty: the workbook reads
        // The most the process may use at its peak while opening and reading, in MB. It applies
        // only where memory can be measured.
        QTest::addColumn<double>("maxMegabytes");
        QTest::newRow("a text of 3 GB in the sheet (3 MB file)") << "sheet text"
                                                                 << "已停止读取" << 120.0;
        QTest::newRow("a text of 3 GB in the shared strings") << "string text"
                                                              << "已停止读取" << 120.0;
        QTest::newRow("90 million one-letter shared strings (4 MB file)") << "tiny strings"
                                                                          << "共享文字表过于庞大" << 180.0;
        // If each cell held its own copy, a single row would take 16 GB out of a file of 10 KB.
        QTest::newRow("one long shared string in 16,000 cells a row (10 KB file)") << "amplified"
                                                                                   << "第 1 行的文字超过 1 MB" << 120.0;
        // Wasteful but sound: the same part named again must not be loaded again, and the workbook
        // must still read.
        QTest::newRow("the shared strings named a thousand times") << "named again"
                                                                   << "" << 150.0;
        QTest::newRow("ten million relations") << "relations"
                                               << "不像是正常的表格" << 120.0;
        QTest::newRow("a zip inside a zip") << "nested"
                                            << "文件已损坏" << 60.0;
        // False sizes and counts are no reason to refuse a workbook. They must only not be
        // believed when memory is set aside.
        QTest::newRow("headers claiming 3 GB, a small sheet") << "declared"
                                                              << "" << 60.0;
        QTest::newRow("counts claiming four billion strings") << "counts"
                                                              << "" << 60.0;
    }

    void xlsx_bombsRefusedWithinTheirBound()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(double, maxMegabytes);
        using testing::deflateRepeated;
        const QByteArray rels = kRels.toUtf8();
        const QByteArray megabyte(1 << 20, 'a');
        // The first cell is shared string 0 and the second a plain number, so a workbook that
        // reads gives 张三|12345. Every kind that is meant to read keeps 张三 as string 0 for this.
        const QByteArray smallSheet = "<worksheet><sheetData><row r=\"1\"><c "
                                      "t=\"s\"><v>0</v></c><c><v>12345</v></c></row></sheetData></worksheet>";
        // Each branch below spoils just the part its kind is about, and the other parts stay
        // sound, so a refusal can have no other cause.
        QList<ZipPart> parts = workbookParts();
        ZipPart strings {"xl/sharedStrings.xml", "<sst><si><t>张三</t></si></sst>", {}};
        ZipPart sheet {"xl/worksheets/sheet1.xml", smallSheet, {}};
        if (kind == u"sheet text") {
            // An opening, a block of 1 MB repeated 3,000 times, and an end: about 3 GB unpacked,
            // made without ever holding it whole.
            sheet.raw = deflateRepeated("<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>", megabyte, 3000,
                                        "</t></is></c></row></sheetData></worksheet>");
        } else if (kind == u"string text") {
            strings.raw = deflateRepeated("<sst><si><t>", megabyte, 3000, "</t></si></sst>");
        } else if (kind == u"tiny strings") {
            // 100,000 strings to a block and 900 blocks make 90 million. At 17 bytes each that is
            // about 1.5 GB of XML for a single letter of text apiece, so what counts is the cost
            // of keeping each string.
            strings.raw = deflateRepeated("<sst>", QByteArray("<si><t>a</t></si>").repeated(100000), 900, "</sst>");
        } else if (kind == u"amplified") {
            // One million letters are just below the 1 MB limit, so the string passes by itself
            // and the second cell of the row takes it over.
            strings.bytes = "<sst><si><t>" + QByteArray(1000000, 'a') + "</t></si></sst>";
            sheet.bytes = "<worksheet><sheetData>"
                + QByteArray("<row>" + QByteArray("<c t=\"s\"><v>0</v></c>").repeated(16000) + "</row>").repeated(10)
                + "</sheetData></worksheet>";
        } else if (kind == u"named again") {
            QByteArray list = "<Relationships><Relationship Id=\"rId1\" Type=\"" + rels
                + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
            for (int i = 0; i < 1000; ++i)
                list += "<Relationship Id=\"s" + QByteArray::number(i) + "\" Type=\"" + rels
                    + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
            // The parts are built anew, with relations that name the one shared strings part a
            // thousand times.
            parts = workbookParts(list + "</Relationships>");
            // 200,001 strings, a modest table once. Loaded for each naming they would be 200
            // million.
            strings.bytes = "<sst><si><t>张三</t></si>"
                + QByteArray("<si><t>一个不短的共享文字</t></si>").repeated(200000) + "</sst>";
        } else if (kind == u"relations") {
            // Part 1 is the workbook's relations, and setting `raw` makes writeZip pass over the
            // bytes already there. The one relation needed comes first, followed by 100 blocks of
            // 100,000 useless ones.
            parts[1].raw
                = deflateRepeated("<Relationships><Relationship Id=\"rId1\" Type=\"" + rels
                                      + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>",
                                  QByteArray("<Relationship Id=\"x\" Type=\"y\" Target=\"z\"/>").repeated(100000), 100,
                                  "</Relationships>");
        } else if (kind == u"nested") {
            // The inner workbook is a sound one, put where the sheet's XML belongs. The reader
            // must see bytes that are no XML and must not unpack it a second time.
            const QString inner = m_dir.filePath(QStringLiteral("inner.xlsx"));
            QList<ZipPart> innerParts = workbookParts();
            innerParts << strings << sheet;
            QVERIFY(writeZip(inner, innerParts));
            QFile file(inner);
            QVERIFY(file.open(QIODevice::ReadOnly));
            sheet.bytes = file.readAll();
        } else if (kind == u"declared") {
            // An empty block repeated zero times leaves just the small sheet, deflated and with
            // its true CRC. Only the stated size is false.
            sheet.raw = deflateRepeated(smallSheet, {}, 0, {});
            sheet.declared = qint64(3) << 30;
        } else if (kind == u"counts") {
            // Four billion still fits in 32 unsigned bits, so the number parses, while room for
            // that many strings would run to many gigabytes.
            strings.bytes = "<sst count=\"4000000000\" uniqueCount=\"4000000000\"><si><t>张三</t></si></sst>";
        }
        parts << strings << sheet;
        const QString path = m_dir.filePath(QStringLiteral("bomb.xlsx"));
        QVERIFY(writeZip(path, parts));
        // The shift binds more tightly than the comparison, so the bound is 4 MB. It shows that
        // the file really is small for what it unpacks to.
        QVERIFY2(QFileInfo(path).size() < 4 << 20, qPrintable(QString::number(QFileInfo(path).size())));

        Read read;
        // Opening belongs inside the measured call, since a part may be unpacked there already.
        // The source is gone when the call ends, and only `read` is carried out of it.
        const double peak = testing::peakMegabytesOf([&]() {
            QString error;
            const auto source = openSheet(path, {}, &error);
            // A refused opening is put into the same form as a failed reading, so the checks below
            // need not care which of the two it was.
            read = source ? readAll(*source) : Read {{}, {}, error};
        });
        if (message.isEmpty()) {
            QCOMPARE(read.error, QString());
            QCOMPARE(read.rows.value(0), QStringLiteral("张三|12345"));
        } else {
            QVERIFY2(read.error.contains(message), qPrintable(read.error));
        }
        qInfo("%.1f MB of file: %.0f MB at the peak", QFileInfo(path).size() / 1048576.0, peak);
        // Where the build cannot measure memory, the reading and its message are still checked and
        // only the bound is left out.
        if (testing::kMemoryMeasured)
            QVERIFY2(peak < maxMegabytes, qPrintable(QStringLiteral("%1 MB").arg(peak)));
    }

    void xlsx_manyHonestSharedStringsRead()
    {
        // 300 MB of shared strings as a sheet of many customers has them: every one
        // its own, alike in form, so they compress well; all of them must be held.
        const QString path = m_dir.filePath(QStringLiteral("big.xlsx"));
        qint64 xmlBytes = 0;
        // At about 62 bytes of XML each, these come to some 340 MB, above the 300 MB checked
        // below.
        const int count = 5'500'000;
        {
            // The block frees the deflated data and the parts before the reading is measured.
            z_stream z {};
            // Negative window bits make raw deflate data without the zlib header, which is what a
            // zip entry holds. Level 1 is chosen over better packing, as there is much to deflate.
            deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            testing::Deflated deflated;
            QByteArray out(1 << 20, '\0');
            uLong crc = crc32(0, nullptr, 0);
            // Feeds one piece of XML to the stream, keeping the CRC and the size of the unpacked
            // bytes for the headers. The piece need not outlive the call, since the loop takes in
            // all of it.
            auto put = [&](const QByteArray &xml, int flush) {
                crc = crc32(crc, reinterpret_cast<const Bytef *>(xml.constData()), uInt(xml.size()));
                xmlBytes += xml.size();
                z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(xml.constData()));
                z.avail_in = uInt(xml.size());
                do {
                    z.next_out = reinterpret_cast<Bytef *>(out.data());
                    z.avail_out = uInt(out.size());
                    deflate(&z, flush);
                    deflated.bytes.append(out.constData(), out.size() - qsizetype(z.avail_out));
                } while (z.avail_out == 0);
            };
            put("<sst count=\"" + QByteArray::number(count) + "\">", Z_NO_FLUSH);
            QByteArray block;
            for (int i = 0; i < count; ++i) {
                block += "<si><t>老客户，每周都来下单，第" + QByteArray::number(i) + "位</t></si>";
                // The XML goes to the stream in pieces of about 1 MB, so the whole text is never
                // held here.
                if (block.size() > 1 << 20) {
                    put(block, Z_NO_FLUSH);
                    block.clear();
                }
            }
            // The last piece must carry Z_FINISH even when the block is almost empty: without it
            // the stream has no proper end and could not be unpacked to its close.
            put(block + "</sst>", Z_FINISH);
            deflateEnd(&z);
            deflated.crc = quint32(crc);
            deflated.size = xmlBytes;
            QList<ZipPart> parts = workbookParts();
            // Two rows ask for the first string and the last, so a table cut short or shifted by
            // one would show.
            parts << ZipPart {"xl/sharedStrings.xml", {}, deflated}
                  << ZipPart {
                         "xl/worksheets/sheet1.xml",
                         "<worksheet><sheetData><row r=\"1\"><c t=\"s\"><v>0</v></c></row><row r=\"2\"><c t=\"s\"><v>"
                             + QByteArray::number(count - 1) + "</v></c></row></sheetData></worksheet>",
                         {}};
            QVERIFY(writeZip(path, parts));
        }
        QVERIFY(xmlBytes > 300 << 20);
        Read read;
        const double peak = testing::peakMegabytesOf([&]() {
            QString error;
            const auto source = openSheet(path, {}, &error);
            read = source ? readAll(*source) : Read {{}, {}, error};
        });
        // An honest workbook of this size must read without an error. The peak is only reported,
        // with no bound set on it.
        QCOMPARE(read.error, QString());
        QCOMPARE(read.rows,
                 (QStringList {QStringLiteral("老客户，每周都来下单，第0位"),
                               QStringLiteral("老客户，每周都来下单，第%1位").arg(count - 1)}));
        qInfo("%.0f MB of shared strings in %.1f MB of file: %.0f MB at the peak", xmlBytes / 1048576.0,
              QFileInfo(path).size() / 1048576.0, peak);
    }

    void xls_sheetsAndCells()
    {
        // xlwt counts rows and columns from 0, so the rows written are 1, 2 and 4 of the sheet.
        // The date is a number with a date format, as in xlsx, and must be told by that format.
        static const char *script = R"(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("客户")
for c, v in enumerate(["昵称", "QQ号码", "收入", "提醒时间"]):
    ws.write(0, c, v)
ws.write(1, 0, "张三")
ws.write(1, 1, 123456789)
ws.write(1, 2, 1280.5)
ws.write(1, 3, datetime.datetime(2024, 3, 1, 9, 5, 7), xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss"))
ws.write(3, 1, 12345678901234)
wb.add_sheet("第二页").write(0, 0, "第二页")
wb.save(sys.argv[1])
)";
        // Named like the program's own data file, as old workbooks often are.
        const QString path = m_dir.filePath(QStringLiteral("data.xls"));
        QVERIFY(runPython(script, {path}));
        QString error;
        const auto source = openSheet(path, {}, &error);
        QVERIFY2(source, qPrintable(error));
        QCOMPARE(source->sheetNames(), (QStringList {QStringLiteral("客户"), QStringLiteral("第二页")}));
        const Read read = readAll(*source);
        QCOMPARE(read.error, QString());
        // The last row has its first cell empty and ends at its last filled one: it is not padded
        // to the four columns of the titles.
        QCOMPARE(read.rows,
                 (QStringList {QStringLiteral("昵称|QQ号码|收入|提醒时间"),
                               QStringLiteral("张三|123456789|1280.5|2024-3-1 9:05:07"),
                               QStringLiteral("|12345678901234")}));
        QCOMPARE(read.numbers, (QList<qint64> {1, 2, 4}));
        QVERIFY(source->rewind(1));
        QCOMPARE(readAll(*source).rows, QStringList {QStringLiteral("第二页")});
    }

    void dataFile_readThroughTheLoader()
    {
        // Eleven cells parted by ten tabs, the shape of the data file. The second line is empty
        // but for its nickname and number and has the same ten tabs.
        const QString line1 = QStringLiteral(
            "√\t张三\t12345678\t老客户\t朋友\t100\t☆☆\t⊙\t2024-3-1 9:05:07\t2024-2-1 8:00\t2024-2-1 8:00");
        const QString line2 = QStringLiteral("\t李四\t87654321\t\t\t\t\t\t\t\t");
        const QString path = m_dir.filePath(QStringLiteral("其他/data.xls"));
        // Tab-separated text under a name ending in .xls, so here too the content and not the
        // ending must decide.
        writeFile(path, gb18030(line1 + QStringLiteral("\r\n") + line2 + QStringLiteral("\r\n")));
        QString error;
        const auto source = openSheet(path, {}, &error);
        QVERIFY2(source, qPrintable(error));
        QCOMPARE(source->textFormat()->encoding, TextEncoding::Gb18030);
        QCOMPARE(source->textFormat()->separator, Separator::Tab);
        const Read read = readAll(*source);
        // The cells must come back exactly as written: the empty ones at the end are kept, and the
        // times are not put into another form.
        QCOMPARE(read.rows, (QStringList {QString(line1).replace(u'\t', u'|'), QString(line2).replace(u'\t', u'|')}));
        QCOMPARE(read.numbers, (QList<qint64> {1, 2}));
    }

    void dataFile_shapeBrokenLaterIsReadWhole()
    {
        // Eleven cells on every line of the first look, twelve further on: the
        // data file's loader would keep eleven, so the file is read as a table.
        const QByteArray line = "\tn\t12345678\t\t\t\t\t\t\t\t\r\n";
        const QString path = m_dir.filePath(QStringLiteral("twelve.xls"));
        // Nine tabs follow the number where the other lines have eight, which makes a twelfth
        // cell.
        writeFile(path, line.repeated(4000) + "\tn\t87654321\t\t\t\t\t\t\t\t\t多出的一格\r\n");
        QString error;
        const auto source = openSheet(path, {}, &error);
        QVERIFY2(source, qPrintable(error));
        const Read read = readAll(*source);
        QCOMPARE(read.rows.size(), 4001);
        // Had the file been read as eleven columns throughout, this cell would be missing without
        // any error.
        QVERIFY(read.rows.last().endsWith(QStringLiteral("|多出的一格")));
    }

    void text_encodingGuessedAmongTheCandidates_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("chosen"); // TextEncoding; Detect: guessed
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QStringList>("rows");

        const QString titles = u"暱稱,QQ號碼,備註,分組\r\n"_qs;
        const QString people
            = u"王小明,12345678,老客戶,朋友\r\n陳大文,23456789,要發票,客戶\r\n李美玲,34567890,,\r\n"_qs;
        const QStringList traditional {u"暱稱|QQ號碼|備註|分組"_qs, u"王小明|12345678|老客戶|朋友"_qs,
                                       u"陳大文|23456789|要發票|客戶"_qs, u"李美玲|34567890||"_qs};
        // encode() gives a lazy result that refers to its encoder. Turning it into bytes inside
        // the lambda matters, as the encoder is gone once the lambda returns.
        const auto big5 = [](const QString &text) { return QByteArray(QStringEncoder("Big5").encode(text)); };
        const int detect = int(TextEncoding::Detect);
        QTest::newRow("Big5") << big5(titles + people) << detect << int(TextEncoding::Big5) << traditional;
        // The hard case for a guess: one short line, whose bytes can also be read as GB18030, as
        // the last row of this data does.
        QTest::newRow("Big5, the title row alone")
            << big5(titles) << detect << int(TextEncoding::Big5) << traditional.mid(0, 1);
        const QString simplified = u"昵称,QQ号码,备注,分组\r\n王小明,12345678,老客户,朋友\r\n"_qs;
        const QStringList simplifiedRows {u"昵称|QQ号码|备注|分组"_qs, u"王小明|12345678|老客户|朋友"_qs};
        QTest::newRow("GB18030") << gb18030(simplified) << detect << int(TextEncoding::Gb18030) << simplifiedRows;
        QTest::newRow("GB18030, the title row alone") << gb18030(u"昵称,QQ号码,备注,分组\r\n"_qs) << detect
                                                      << int(TextEncoding::Gb18030) << simplifiedRows.mid(0, 1);
        QTest::newRow("UTF-8 without a BOM")
            << simplified.toUtf8() << detect << int(TextEncoding::Utf8) << simplifiedRows;
        // "上" U+4E0A, "丬" U+4E2C and "不" U+4E0D hold the bytes of LF, comma and CR.
        const QString units = u"昵称,QQ号码,备注\r\n上丬不,12345678,不上\r\n"_qs;
        const QStringList unitRows {u"昵称|QQ号码|备注"_qs, u"上丬不|12345678|不上"_qs};
        // QStringEncoder writes no byte order mark unless asked to, so each row puts its own in
        // front.
        const QByteArray le = QStringEncoder(QStringConverter::Utf16LE).encode(units);
        const QByteArray be = QStringEncoder(QStringConverter::Utf16BE).encode(units);
        QTest::newRow("UTF-16 LE") << "\xFF\xFE" + le << detect << int(TextEncoding::Utf16Le) << unitRows;
        QTest::newRow("UTF-16 BE") << "\xFE\xFF" + be << detect << int(TextEncoding::Utf16Be) << unitRows;
        // chopped(4) takes off CR and LF at two bytes each, and the one byte added is half a
        // character. It must end as U+FFFD in the last cell, and neither be dropped nor read past.
        QTest::newRow("UTF-16 LE of an odd number of bytes, no line end at the end")
            << "\xFF\xFE" + le.chopped(4) + "\x41" << detect << int(TextEncoding::Utf16Le)
            << QStringList {unitRows[0], u"上丬不|12345678|不上\uFFFD"_qs};
        // The expected text is made by the same misreading, so the test holds the reader to the
        // user's choice even where another encoding fits better.
        QString misread = QStringDecoder("GB18030").decode(big5(titles));
        misread.chop(2); // the line end
        QTest::newRow("Big5 read as GB18030, as the user chose")
            << big5(titles) << int(TextEncoding::Gb18030) << int(TextEncoding::Gb18030)
            << QStringList {misread.replace(u',', u'|')};
    }

    void text_encodingGuessedAmongTheCandidates()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, chosen);
        QFETCH(int, encoding);
        QFETCH(QStringList, rows);
        const QString path = m_dir.filePath(QStringLiteral("客户.csv"));
        writeFile(path, file);
        QString error;
        const auto source = openSheet(path, {TextEncoding(chosen), Separator::Detect}, &error);
        QVERIFY2(source, qPrintable(error));
        QVERIFY(source->textFormat());
        QCOMPARE(int(source->textFormat()->encoding), encoding);
        // The flag tells whether the encoding was found or chosen, so it must be off once the user
        // has named one, even though the encoding itself is reported in both cases.
        QCOMPARE(source->textFormat()->encodingGuessed, chosen == int(TextEncoding::Detect));
        QCOMPARE(source->textFormat()->separator, Separator::Comma);
        const Read read = readAll(*source);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.rows, rows);
        // Titles misread by choice are no longer titles that the mapping could know.
        if (chosen != int(TextEncoding::Detect))
            return;
        // The titles map as a sheet's own: the nickname column is the nickname.
        QStringList cells;
        qint64 line = 0;
        // readAll left the source at its end, so it is taken back to the start to fetch the title
        // row once more.
        QVERIFY(source->rewind(0) && source->next(cells, line));
        // Traditional titles must map just as simplified ones do: 暱稱 and 昵称 both name the nickname
        // column.
        const importing::ColumnMapping mapping = importing::ColumnMapping::fromFirstRow(cells);
        QCOMPARE(mapping.columnOf(store::Column::Nickname), 0);
        QCOMPARE(mapping.columnOf(store::Column::Qq), 1);
        QCOMPARE(mapping.columnOf(store::Column::Remark), 2);
    }

    void dataFileInUtf16_importsAsADataFile()
    {
        // Another copy's data file, written back in the UTF-16 it was found in.
        QString text;
        // Ten tabs a line again, so eleven cells. The nickname 上不 has the bytes of LF and CR in
        // its two characters, and would break the line for a reader that split the bytes before
        // decoding them.
        for (const char *nickname : {"上不", "李四"})
            text += u'\t' + QString::fromUtf8(nickname) + u"\t12345678" + QString(8, u'\t') + u"\r\n";
        const QString path = m_dir.filePath(QStringLiteral("data.xls"));
        writeFile(path, "\xFF\xFE" + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(text)));
        QString error;
        const auto source = openSheet(path, {}, &error);
        QVERIFY2(source, qPrintable(error));
        // This is what lets the import take the columns by their place, as there is no title row
        // to map.
        QVERIFY(source->holdsCustomerColumns());
        QCOMPARE(source->textFormat()->encoding, TextEncoding::Utf16Le);
        const Read read = readAll(*source);
        QCOMPARE(read.rows.size(), 2);
        // The first cell, the status, is empty, so the nickname is section 1.
        QCOMPARE(read.rows.at(0).section(u'|', 1, 1), QStringLiteral("上不"));
    }

    void notTables_refusedWithoutHanging_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("binary junk") << "junk" << QStringLiteral("不是一个表格文件");
        QTest::newRow("empty file") << "empty" << QStringLiteral("文件是空的");
        QTest::newRow("FIFO") << "fifo" << QStringLiteral("管道");
        QTest::newRow("directory") << "dir" << QStringLiteral("文件夹");
        QTest::newRow("dangling link") << "link" << QStringLiteral("链接");
        QTest::newRow("missing") << "missing" << QStringLiteral("不存在");
        QTest::newRow("unreadable") << "unreadable" << QStringLiteral("权限");
        QTest::newRow("damaged xls") << "xls" << QStringLiteral("xls");
        QTest::newRow("UTF-16 text with NUL characters") << "utf16" << QStringLiteral("不是一个表格文件");
    }

    void notTables_refusedWithoutHanging()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // Each kind has its own name, so no row meets the file of another. "missing" has no branch
        // below: nothing is made at its path.
        QString path = m_dir.filePath(kind + QStringLiteral(".csv"));
        if (kind == u"junk") {
            QByteArray junk;
            // 7919 is odd, so each run of 256 bytes holds every value once, NUL among them, and
            // the junk is the same on every run.
            for (int i = 0; i < 4096; ++i)
                junk += char((i * 7919) % 256);
            writeFile(path, junk);
        } else if (kind == u"empty") {
            writeFile(path, {});
        } else if (kind == u"fifo") {
            // Opening a FIFO to read waits until someone opens it to write, and nobody does here.
            // It has to be recognised by its kind before it is opened, or the test would hang.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"dir") {
            path = m_dir.path();
        } else if (kind == u"link") {
            // The link is made, but its target never is. The message has to speak of the link and
            // not just of a missing file.
            QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("gone.csv")), path));
        } else if (kind == u"unreadable") {
            // Permissions do not hold root back, so for root the file would open and the row would
            // fail without reason.
            if (::geteuid() == 0)
                QSKIP("root reads every file");
            writeFile(path, "a,b\n");
            QFile::setPermissions(path, QFileDevice::WriteOwner);
        } else if (kind == u"xls") {
            // The start of an xls file followed by 600 bytes of nonsense: enough to be taken for
            // one, and then refused as a damaged one.
            writeFile(path, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(600, '\x01'));
        } else if (kind == u"utf16") {
            // The length is given outright because the text holds NULs: 13 units of two bytes,
            // namely a, tab, b, eight NULs, CR and LF. Plain letters in UTF-16 have zero bytes of
            // their own, so it is the NUL characters that must be refused and not the zero bytes.
            writeFile(path,
                      QByteArray("\xFF\xFE")
                          + QByteArray::fromRawData(reinterpret_cast<const char *>(u"a\tb\0\0\0\0\0\0\0\0\r\n"), 26));
        }
        QString error;
        // Only opening is tried: for all of these a null source must come back at once, together
        // with a message that names the cause.
        QVERIFY(!openSheet(path, {}, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

private:
    // Made with the test object and removed with it, including whatever the tests left inside.
    QTemporaryDir m_dir;
};

// The readers need no windows, so this runs without a display. The moc include that follows is
// needed because a class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(ReadersTest)
#include "tst_readers.moc"
