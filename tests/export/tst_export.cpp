// "导出为Excel…" and "导出为CSV…": files read back cell for cell, failures, the
// visible list followed, and the writers alone (cancel, a list too long).
#include "export/CsvWriter.h"
#include "export/ExportCommand.h"
#include "export/XlsxWriter.h"
#include "reportlist/VisibleList.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

#include <functional>
#include <string_view>

#include <sys/wait.h>
#include <unistd.h>

using namespace testing;

namespace {

using Rows = QList<QStringList>;

// Leading zeros, twelve digits, commas (ASCII and full-width), double quotes, a
// formula-like text, a lone blank, Chinese text, empty cells.
QByteArray customers()
{
    // Every row has eleven tab-separated fields. Tests below address cells by row and column
    // number, for instance the lone blank in column 0 of the third customer, so adding or
    // reordering rows means adjusting those numbers.
    return gbLines({
        QStringLiteral("\t零零七\t0012345\t电话 010-88886666，备注a,b\t朋友\t150元\t☆\t⊙\t\t\t"),
        QStringLiteral("√\tTom \"小汤\"\t123456789012\t他说\"你好\"\t\t1,200\t\t\t2014-3-1 9:05:07\t2014-03-01 "
                       "09:05\t2014-03-01 09:06"),
        QStringLiteral(" \t空格\t000\t \t=1+2\t1.5E+3\t\t\t\t\t"),
        QStringLiteral("\t王五\t10001\t纯中文备注没有换行\t同事\t99.5\t☆☆☆\t⊙⊙\t\t\t"),
    });
}

/// The visible list as the window shows it: header row, then its rows, each in
/// the order the columns are shown.
Rows shown(const Harness &h)
{
    // Reads through the view's own model and header, so sorting, filtering and dragged columns are
    // reflected in what the exported files are compared with.
    const QAbstractItemModel *m = h.window->workspace().visibleList()->model();
    const QHeaderView *columns = h.window->workspace().visibleList()->horizontalHeader();
    Rows rows;
    QStringList header;
    for (int c = 0; c < m->columnCount(); ++c)
        header << m->headerData(columns->logicalIndex(c), Qt::Horizontal).toString();
    rows << header;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, columns->logicalIndex(c)).data().toString();
        rows << cells;
    }
    return rows;
}

/// RFC 4180, strictly: every record ends with CR LF; a lone CR or LF outside
/// quotes, or anything after a closing quote, fails the test.
Rows parseCsv(const QString &text)
{
    // Each round of the loop reads one field and then the separator behind it. Any breach of the
    // format returns no rows at all, which makes the caller's comparison fail.
    Rows rows;
    QStringList record;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Quotes count only at the start of a field. Inside them commas and line breaks are plain
        // text, so the inner loop looks for nothing but the next quote.
        if (text.at(i) == u'"') {
            ++i;
            for (;;) {
                if (i >= n) {
                    qWarning("unclosed quote");
                    return {};
                }
                if (text.at(i) == u'"') {
                    // Two quotes in a row stand for one: the field "a""b" reads as a"b. A single
                    // one closes the field.
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
        } else {
            // Stopping at a quote as well makes a quote in the middle of a bare field fail below,
            // since it is neither a comma nor CR LF.
            while (i < n && text.at(i) != u',' && text.at(i) != u'\r' && text.at(i) != u'\n' && text.at(i) != u'"')
                field += text.at(i++);
        }
        // The field is stored even when empty, so a row ending in three commas yields its empty
        // last cells too.
        if (i < n && text.at(i) == u',') {
            record << field;
            field.clear();
            ++i;
        } else if (text.mid(i, 2) == QLatin1String("\r\n")) {
            record << field;
            field.clear();
            rows << record;
            record.clear();
            i += 2;
        } else {
            qWarning("bad character at %lld", static_cast<long long>(i));
            return {};
        }
    }
    // Reached with a record still open when the text ends right after a comma; a text ending
    // inside a bare field has already failed in the loop.
    if (!record.isEmpty() || !field.isEmpty()) {
        qWarning("last record without CR LF");
        return {};
    }
    return rows;
}

// Insists on the UTF-8 byte-order mark and takes it off, so callers compare text only. Without the
// mark the result is empty and their comparison fails.
QString readCsv(const QString &path)
{
    const QByteArray bytes = readAll(path);
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        qWarning("no byte-order mark");
        return {};
    }
    return QString::fromUtf8(bytes.mid(3));
}

/// The workbook as openpyxl reads it.
struct Workbook {
    QStringList sheets;
    // Top left cell of the part that scrolls; "A2" means that the header row stays in place.
    QString freeze;
    Rows rows; // an empty cell reads as an empty text; a cell that is no text as "<not text>"
    // One flag per cell of the first row.
    QList<bool> headerBold;
    // Column widths in Excel's own unit, one per used column, not pixels or twips.
    QList<double> widths;
};

// Reads the file with an independent library, so that an error in the writer is not hidden by a
// matching one in a reader of our own. Python prints the first sheet as JSON, which is unpacked
// here. If that fails, the returned workbook is empty and the caller's comparisons fail.
Workbook readXlsx(const QString &path)
{
    // text() marks cells that are not strings: a QQ number stored as a numeric cell comes back as
    // "<not text>" instead of looking right by chance.
    static const char *script = R"(
import json, sys, openpyxl
from openpyxl.utils import get_column_letter
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
def text(v):
    return "" if v is None else (v if isinstance(v, str) else "<not text>")
print(json.dumps({
    "sheets": wb.sheetnames,
    "freeze": ws.freeze_panes,
    "rows": [[text(c.value) for c in row] for row in ws.iter_rows()],
    "bold": [bool(c.font.b) for c in ws[1]],
    "widths": [ws.column_dimensions[get_column_letter(i + 1)].width for i in range(ws.max_column)],
}, ensure_ascii=False))
)";
    // Debian's interpreter, which python3-openpyxl is for, before any other on the path.
    const QString interpreter = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
        ? QStringLiteral("/usr/bin/python3")
        : QStringLiteral("python3");
    QProcess python;
    python.start(interpreter, {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // A script that raises an exception ends with a non-zero exit code, so an unreadable workbook
    // and a missing library both end up here, with Python's message in the warning.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("openpyxl: %s", python.readAllStandardError().constData());
        return {};
    }
    const QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    Workbook book;
    for (const QJsonValue v : o.value(QLatin1String("sheets")).toArray())
        book.sheets << v.toString();
    book.freeze = o.value(QLatin1String("freeze")).toString();
    for (const QJsonValue row : o.value(QLatin1String("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue v : row.toArray())
            cells << v.toString();
        book.rows << cells;
    }
    for (const QJsonValue v : o.value(QLatin1String("bold")).toArray())
        book.headerBold << v.toBool();
    for (const QJsonValue v : o.value(QLatin1String("widths")).toArray())
        book.widths << v.toDouble();
    return book;
}

// Starts a menu command by object name, without opening the menu. The name must belong to an
// existing action, because the pointer found is used at once.
void trigger(const Harness &h, const char *action)
{
    h.window->findChild<QAction *>(QLatin1String(action))->trigger();
}

/// A plain list of `rows` rows whose cells are made by `cell`, for the writers alone.
class GridList final : public reportlist::VisibleList
{
public:
    // The cells are made on demand, so a list of a million rows costs no memory. Whatever `cell`
    // captures by reference must outlive the list.
    GridList(qsizetype rows, std::function<QString(qsizetype, int)> cell)
        : m_rows(rows)
        , m_cell(std::move(cell))
    { }
    bool showsCustomerTable() const override { return false; }
    qsizetype rowCount() const override { return m_rows; }
    qsizetype currentRow() const override { return -1; }
    std::vector<qsizetype> selectedRows() const override { return {}; }
    bool isTicked(qsizetype) const override { return false; }
    // Both ways of asking for a cell end in cellText(), so they cannot disagree.
    QStringView cell(qsizetype row, store::Column column) const override
    {
        return cellText(row, store::columnIndex(column));
    }
    store::RowId customerId(qsizetype) const override { return store::kNoRowId; }
    void setCell(qsizetype, store::Column, QStringView) override { }
    int columnCount() const override { return 3; }
    // Titles count from 1: column index 2 is "列3", the name expected in the error about an
    // overlong cell.
    QString columnTitle(int column) const override { return QStringLiteral("列%1").arg(column + 1); }
    double columnWidthTwips(int) const override { return 1500; }
    QStringView cellText(qsizetype row, int column) const override
    {
        // The caller receives a view, so the text has to live on in a member. The next call
        // replaces it, and a view from an earlier call must not be used after that.
        m_text = m_cell(row, column);
        return m_text;
    }

private:
    qsizetype m_rows;
    std::function<QString(qsizetype, int)> m_cell;
    // Holds the text behind the last view returned; mutable because cellText() is const.
    mutable QString m_text;
};

/// Writes `list` to `path` in `format`, with no progress told.
exporting::Outcome writeAs(exporting::Format format, const reportlist::VisibleList &list, const QString &path)
{
    // Only a workbook has a sheet to name; the CSV writer takes just the list and the path.
    return format == exporting::Format::Xlsx ? exporting::writeXlsx(list, path, QStringLiteral("表"))
                                             : exporting::writeCsv(list, path);
}

/// Stops the writing after `stopAt` rows.
struct StoppingProgress final : exporting::Progress {
    explicit StoppingProgress(qsizetype stopAfter)
        : stopAt(stopAfter)
    { }
    // The return value tells the writer whether to go on. With stopAt equal to the progress step,
    // the very first report already says stop.
    bool rowsWritten(qsizetype done, qsizetype) override
    {
        calls++;
        return done < stopAt;
    }
    qsizetype stopAt;
    // Lets a test check how often the writer reported, and that it did not report again once told
    // to stop.
    int calls = 0;
};

} // namespace

// Tests exporting at two levels. Those that build a Harness trigger the menu commands of a real
// main window, whose file dialogs and message boxes are fakes: answers are set beforehand and
// requests are recorded. The others call the writers or the export steps directly on a GridList,
// which allows sizes and cell texts that would be awkward to load as customers. Nearly all of them
// also list the folder afterwards, so that a forgotten temporary file is noticed.
class TestExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menu_twoItemsAfterQuickAddAndImport();
    void xlsx_readsBackCellForCellAsTexts();
    void csv_readsBackCellForCell();
    void csv_guardsCellsThatWouldRunAsFormulas_data();
    void csv_guardsCellsThatWouldRunAsFormulas();
    void export_followsTheVisibleListInItsOrder();
    void failedWrite_showsTheReasonAndLeavesNoFile();
    void writers_cancelLeavesNoFile();
    void progressDialog_cancelLeavesNoFile();
    void xlsx_refusesWhatAWorksheetCannotHold();
    void writers_followALinkAndRefuseAReadOnlyFile_data();
    void writers_followALinkAndRefuseAReadOnlyFile();
    void writers_refuseALinkThatLeadsNowhere_data();
    void writers_refuseALinkThatLeadsNowhere();
    void fullDisk_isNamedAndTheOldFileKept();
};

void TestExport::menu_twoItemsAfterQuickAddAndImport()
{
    Harness h(customers());
    // The positions are part of the check: both export items must come directly after quick-add
    // and import.
    const QList<QAction *> actions = h.window->findChild<QMenu *>(QStringLiteral("mnuManage"))->actions();
    QCOMPARE(actions.value(1)->objectName(), QStringLiteral("mnuQuickAdd"));
    QCOMPARE(actions.value(2)->objectName(), QStringLiteral("mnuImport"));
    QCOMPARE(actions.value(3)->objectName(), QStringLiteral("mnuExportXlsx"));
    QCOMPARE(actions.value(3)->text(), QStringLiteral("导出为Excel…"));
    QCOMPARE(actions.value(4)->objectName(), QStringLiteral("mnuExportCsv"));
    QCOMPARE(actions.value(4)->text(), QStringLiteral("导出为CSV…"));

    // Cancelling the save dialog does nothing.
    trigger(h, "mnuExportXlsx");
    trigger(h, "mnuExportCsv");
    // Each request records the suggested path at index 1 and the file filter at index 2; the
    // checks below rely on that order.
    QCOMPARE(h.fakes.fileDialogs.saveRequests.size(), 2);
    QVERIFY(h.fakes.fileDialogs.saveRequests[0][1].endsWith(QStringLiteral("/客户列表.xlsx")));
    QVERIFY(h.fakes.fileDialogs.saveRequests[0][2].contains(QStringLiteral("*.xlsx")));
    QVERIFY(h.fakes.fileDialogs.saveRequests[1][1].endsWith(QStringLiteral("/客户列表.csv")));
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
    // The data file loaded by the harness is the only file there, so cancelling has created
    // nothing.
    QCOMPARE(QDir(h.dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("data.xls")});
}

void TestExport::xlsx_readsBackCellForCellAsTexts()
{
    Harness h(customers());
    const QString path = h.dir.filePath(QStringLiteral("导出.xlsx"));
    // The answer for the fake save dialog has to be set before the command is triggered.
    h.fakes.fileDialogs.nextSaveFile = path;
    trigger(h, "mnuExportXlsx");
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
    // Nothing but the file itself is left beside it.
    QCOMPARE(QDir(h.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList {QStringLiteral("data.xls"), QStringLiteral("导出.xlsx")}));
    QVERIFY(h.window->statusBar()->currentMessage().contains(QStringLiteral("导出.xlsx")));
    // Readable by others as any new file is, not private like the temporary file it was.
    QVERIFY(QFileInfo(path).permissions().testFlag(QFileDevice::ReadOther));

    const Workbook book = readXlsx(path);
    QCOMPARE(book.sheets, QStringList {QStringLiteral("客户列表")});
    // Compares the whole sheet with the window, header included. The single cells after it pin the
    // literal texts, so the test does not rest on what the window shows alone.
    QCOMPARE(book.rows, shown(h));
    // Row 0 is the header, so value(1) is the first customer. Its leading zeros would be lost if
    // the cell were written as a number.
    QCOMPARE(book.rows.value(1).value(2), QStringLiteral("0012345"));
    QCOMPARE(book.rows.value(2).value(2), QStringLiteral("123456789012"));
    QCOMPARE(book.rows.value(3).value(0), QStringLiteral(" "));
    QCOMPARE(book.rows.value(3).value(4), QStringLiteral("=1+2"));
    QCOMPARE(book.freeze, QStringLiteral("A2"));
    QCOMPARE(book.headerBold, QList<bool>(11, true));
    // As wide as the list's columns: Excel's width plus its few pixels of margin.
    QCOMPARE(book.widths.size(), 11);
    for (int c = 0; c < 11; ++c) {
        // The view gives pixels while the conversion takes twips, at 15 twips to the pixel.
        const double expected = exporting::excelColumnWidth(h.list("ListView1")->columnWidth(c) * 15.0);
        // A range of one unit allows for the added margin without fixing its exact size.
        QVERIFY2(
            book.widths[c] >= expected && book.widths[c] < expected + 1,
            qPrintable(QStringLiteral("column %1: %2, expected about %3").arg(c).arg(book.widths[c]).arg(expected)));
    }
    QVERIFY(book.widths[3] > 3 * book.widths[0]); // 备注 is wide, 状态 narrow
}

void TestExport::csv_readsBackCellForCell()
{
    Harness h(customers());
    // The suffix is added when the name has none.
    h.fakes.fileDialogs.nextSaveFile = h.dir.filePath(QStringLiteral("导出"));
    trigger(h, "mnuExportCsv");
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
    const QString path = h.dir.filePath(QStringLiteral("导出.csv"));
    const QString text = readCsv(path);
    // Every cell as shown, the one that would run as a formula with its guard.
    Rows expected = shown(h);
    // Makes sure that the formula-like cell still stands where the next line changes the
    // expectation; moving a row in customers() would otherwise blur the cause of a failure.
    QCOMPARE(expected[3][4], QStringLiteral("=1+2"));
    expected[3][4] = QStringLiteral("'=1+2");
    QCOMPARE(parseCsv(text), expected);
    // RFC 4180 quoting, exactly: only fields with a comma or a quote are quoted.
    QVERIFY(text.contains(QStringLiteral("\r\n,零零七,0012345,\"电话 010-88886666，备注a,b\",朋友,150元,☆,⊙,,,\r\n")));
    // A quote inside a field is doubled and the field is wrapped in quotes, so Tom "小汤" ends in
    // three quotes. The empty group after it stays bare.
    QVERIFY(text.contains(QStringLiteral("√,\"Tom \"\"小汤\"\"\",123456789012,\"他说\"\"你好\"\"\",,\"1,200\",")));
    QVERIFY(
        text.startsWith(QStringLiteral("状态,昵称,QQ号码,备注,分组,收入,星级,潜力,提醒时间,处理时间,修改时间\r\n")));

    // An existing file of the name with the suffix is replaced only when the user says so.
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::No);
    // Changing a cell before the second export makes an overwritten file differ from the old text.
    // Without this, the answer No could not be told from Yes.
    h.table.setCell(0, store::Column::Nickname, QStringLiteral("改过"));
    trigger(h, "mnuExportCsv");
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    QVERIFY(h.fakes.messageBoxes.boxes[0].text.contains(QStringLiteral("已存在")));
    QCOMPARE(readCsv(path), text);
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::Yes);
    trigger(h, "mnuExportCsv");
    // Table row 0 is row 1 of the expectation, because the header comes first.
    expected[1][1] = QStringLiteral("改过");
    QCOMPARE(parseCsv(readCsv(path)), expected);
}

// Each row gives a cell as the list holds it and the exact bytes' text expected between the
// commas, guard and quoting included.
void TestExport::csv_guardsCellsThatWouldRunAsFormulas_data()
{
    // A cell a spreadsheet would run (a formula, a command, a sum) is written with
    // an apostrophe in front, which the spreadsheet shows as the text itself.
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("field");
    // Guard and quoting combine: the apostrophe becomes part of the field's text and therefore
    // stands inside the surrounding quotes.
    QTest::newRow("link") << QStringLiteral("=HYPERLINK(\"http://x.example\",\"点我\")")
                          << QStringLiteral("\"'=HYPERLINK(\"\"http://x.example\"\",\"\"点我\"\")\"");
    QTest::newRow("command") << QStringLiteral("=cmd|' /C calc'!A0") << QStringLiteral("'=cmd|' /C calc'!A0");
    QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
    QTest::newRow("plus, a phone number")
        << QStringLiteral("+86 138 0000 0000") << QStringLiteral("'+86 138 0000 0000");
    QTest::newRow("minus, a revenue") << QStringLiteral("-50") << QStringLiteral("'-50");
    QTest::newRow("tab first") << QStringLiteral("\t=1+2") << QStringLiteral("'\t=1+2");
    // A carriage return has to be quoted as well as guarded; the tab in the row before needs the
    // guard only.
    QTest::newRow("CR first, quoted") << QStringLiteral("\r=1+2") << QStringLiteral("\"'\r=1+2\"");
    // The extra apostrophe keeps two cells apart in the file: =1+2 is written as '=1+2, and '=1+2
    // as ''=1+2.
    QTest::newRow("apostrophe before a formula: one more") << QStringLiteral("'=1+2") << QStringLiteral("''=1+2");
    QTest::newRow("apostrophe before text stays") << QStringLiteral("'abc") << QStringLiteral("'abc");
    QTest::newRow("formula sign later") << QStringLiteral("a=1+2") << QStringLiteral("a=1+2");
    // Only the first character of the cell counts here, and a blank is not one that calls for the
    // guard.
    QTest::newRow("blank first") << QStringLiteral(" =1+2") << QStringLiteral(" =1+2");
    QTest::newRow("full-width equals") << QStringLiteral("＝1+2") << QStringLiteral("＝1+2");
    QTest::newRow("empty") << QString() << QString();
}

void TestExport::csv_guardsCellsThatWouldRunAsFormulas()
{
    QFETCH(QString, cell);
    QFETCH(QString, field);
    QTemporaryDir dir;
    // The cell under test sits between two plain ones, so broken quoting would also disturb its
    // neighbours in the comparison.
    const GridList list(1, [&](qsizetype, int c) { return c == 1 ? cell : QStringLiteral("x"); });
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    QVERIFY(exporting::writeCsv(list, path).ok());
    QCOMPARE(readCsv(path), QStringLiteral("列1,列2,列3\r\nx,%1,x\r\n").arg(field));
}

void TestExport::export_followsTheVisibleListInItsOrder()
{
    Harness h(customers());
    h.window->show();
    // The find results, sorted by a header click on 昵称 (the first click sorts descending).
    h.window->workspace().runFind(QStringLiteral("0"));
    QCOMPARE(h.window->workspace().visibleView(), MainWindow::View::Found);
    h.clickHeader(h.list("ListView2"), 1);
    // Moves the column in the header only; the model keeps its order. An export that walked the
    // model's columns would therefore fail the comparison below.
    h.list("ListView2")->horizontalHeader()->moveSection(2, 0); // QQ号码 dragged to the front
    const Rows found = shown(h);
    QCOMPARE(found[0].mid(0, 3), (QStringList {"QQ号码", "状态", "昵称"}));
    // All four customers have a 0 in some cell, so the search finds every one, plus the header
    // row.
    QCOMPARE(found.size(), 1 + 4);
    QCOMPARE(found[0].size(), 8);
    // Collects the QQ numbers in table order, to show below that the view really is in another
    // order. If both were equal, the test would say nothing about sorting.
    QStringList tableOrder;
    for (qsizetype r = 0; r < h.table.rowCount(); ++r)
        tableOrder << h.table.cell(r, store::Column::Qq).toString();
    QStringList shownOrder;
    // Column 0 now holds the QQ numbers, since that column was dragged to the front.
    for (qsizetype r = 1; r < found.size(); ++r)
        shownOrder << found[r][0];
    QVERIFY(shownOrder != tableOrder); // sorted: not the table's order
    h.fakes.fileDialogs.nextSaveFile = h.dir.filePath(QStringLiteral("found.csv"));
    trigger(h, "mnuExportCsv");
    QVERIFY(h.fakes.fileDialogs.saveRequests.last()[1].endsWith(QStringLiteral("/查找结果.csv")));
    Rows foundInFile = found; // the formula-like cell guarded
    // The pattern is anchored at both ends, so only a cell that is exactly =1+2 gets the guard.
    for (QStringList &row : foundInFile)
        row.replaceInStrings(QRegularExpression(QStringLiteral("^=1\\+2$")), QStringLiteral("'=1+2"));
    // Confirms that the replacement found something, that is, that the formula-like customer is
    // among the results.
    QVERIFY(foundInFile != found);
    QCOMPARE(parseCsv(readCsv(h.dir.filePath(QStringLiteral("found.csv")))), foundInFile);

    // The to-do list: the pending customers, in the xlsx as well; the save dialog
    // now starts where the last export went.
    h.click("cmdTodo");
    const Rows todo = shown(h);
    // Three of the four customers are pending; the one whose status is √ is left out.
    QCOMPARE(todo.size(), 1 + 3);
    h.fakes.fileDialogs.nextSaveFile = h.dir.filePath(QStringLiteral("todo.xlsx"));
    trigger(h, "mnuExportXlsx");
    // The folder comes from the previous export, the file name from the list now visible.
    QCOMPARE(h.fakes.fileDialogs.saveRequests.last()[1], h.dir.filePath(QStringLiteral("待办客户.xlsx")));
    const Workbook book = readXlsx(h.dir.filePath(QStringLiteral("todo.xlsx")));
    QCOMPARE(book.sheets, QStringList {QStringLiteral("待办客户")});
    QCOMPARE(book.rows, todo);
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
}

void TestExport::failedWrite_showsTheReasonAndLeavesNoFile()
{
    Harness h(customers());
    const QString missing = h.dir.filePath(QStringLiteral("没有这个文件夹"));
    // Both formats must fail alike: one warning with the path and the reason, and no file.
    for (const char *action : {"mnuExportXlsx", "mnuExportCsv"}) {
        const QString path = missing
            + (action == std::string_view("mnuExportXlsx") ? QStringLiteral("/a.xlsx") : QStringLiteral("/a.csv"));
        h.fakes.fileDialogs.nextSaveFile = path;
        // Clears the box of the previous round, so that the count below belongs to this export.
        h.fakes.messageBoxes.boxes.clear();
        trigger(h, action);
        QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
        const auto &box = h.fakes.messageBoxes.boxes[0];
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY2(
            box.text.contains(QDir::toNativeSeparators(path))
                && box.text.contains(QStringLiteral("原因：文件夹“%1”不存在").arg(QDir::toNativeSeparators(missing))),
            qPrintable(box.text));
        QVERIFY(!QFileInfo::exists(path));
    }
    // The exporter must not create the missing folder on its own.
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(QDir(h.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("data.xls")});
}

// Runs the writers to a stop and then to the end. The cancelled CSV goes over an existing file,
// the cancelled workbook to a new name, so both keeping and not creating are covered.
void TestExport::writers_cancelLeavesNoFile()
{
    QTemporaryDir dir;
    // Each cell encodes its place as row * 10 + column: the last row, 4999, reads 49990, 49991,
    // 49992.
    const GridList list(5000, [](qsizetype r, int c) { return QString::number(r * 10 + c); });
    // A file already there stays as it was.
    const QString kept = dir.filePath(QStringLiteral("kept.csv"));
    QFile f(kept);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    StoppingProgress stop(exporting::kProgressStep);
    QCOMPARE(exporting::writeCsv(list, kept, &stop).status, exporting::Outcome::Status::Cancelled);
    QCOMPARE(readAll(kept), QByteArray("old"));
    StoppingProgress stopAgain(exporting::kProgressStep);
    QCOMPARE(
        exporting::writeXlsx(list, dir.filePath(QStringLiteral("a.xlsx")), QStringLiteral("表"), &stopAgain).status,
        exporting::Outcome::Status::Cancelled);
    // Once told to stop, the writer must not come back with another report.
    QCOMPARE(stopAgain.calls, 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("kept.csv")});

    // Going on to the end, progress is told every step and once at the end.
    StoppingProgress all(list.rowCount() + 1);
    QVERIFY(exporting::writeCsv(list, kept, &all).ok());
    // With a step of 2000 rows, the 5000 rows are reported at 2000, at 4000 and once more at the
    // end.
    QCOMPARE(all.calls, 3);
    const Rows rows = parseCsv(readCsv(kept));
    QCOMPARE(rows.size(), 5001);
    QCOMPARE(rows.last(), (QStringList {"49990", "49991", "49992"}));
}

// Cancels through the real progress dialog rather than through a Progress object, once for each
// format.
void TestExport::progressDialog_cancelLeavesNoFile()
{
    QTemporaryDir dir;
    // Comes to 40000 rows, the number looked for in the dialog's label below, and gives the dialog
    // many steps during which it can be cancelled.
    const GridList list(20 * exporting::kProgressStep, [](qsizetype r, int c) { return QString::number(r * 10 + c); });
    for (const auto format : {exporting::Format::Xlsx, exporting::Format::Csv}) {
        const QString path
            = dir.filePath(format == exporting::Format::Xlsx ? QStringLiteral("a.xlsx") : QStringLiteral("a.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        // The user presses Cancel as soon as the progress dialog shows.
        QString label;
        // The export blocks this function, so the click has to come from a timer that fires while
        // the export lets events be processed.
        QTimer user;
        connect(&user, &QTimer::timeout, this, [&]() {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *progress = qobject_cast<QProgressDialog *>(w);
                // The label doubles as a flag: once it is filled, later timeouts do not press the
                // button again.
                if (progress && progress->isVisible() && label.isEmpty()) {
                    label = progress->labelText();
                    progress->findChild<QPushButton *>()->click();
                }
            }
        });
        user.start(0);
        FakePlatform fakes;
        // Cancelling returns false, just as a failure would; the absence of a message box below
        // tells the two apart.
        QVERIFY(
            !exporting::writeExportFile(nullptr, list, fakes.platform, {format, {}, QStringLiteral("表"), 0}, path));
        QVERIFY2(label.contains(QStringLiteral("40000")) && label.contains(QDir::toNativeSeparators(path)),
                 qPrintable(label));
        QVERIFY(fakes.messageBoxes.boxes.isEmpty());
        QCOMPARE(readAll(path), QByteArray("old"));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList {QStringLiteral("a.csv"), QStringLiteral("a.xlsx")}));
}

void TestExport::xlsx_refusesWhatAWorksheetCannotHold()
{
    QTemporaryDir dir;
    // One row fewer than a worksheet holds, because the header takes the first one. This is the
    // greatest length still accepted, checked without writing the file.
    const GridList longest(exporting::kWorksheetRows - 1, [](qsizetype, int) { return QString(); });
    QVERIFY(exporting::tooManyRowsText(longest.rowCount()).isEmpty());
    // With the header this list needs one row more than the sheet has.
    const GridList tooLong(exporting::kWorksheetRows, [](qsizetype, int) { return QString(); });
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    const exporting::Outcome outcome = exporting::writeXlsx(tooLong, path, QStringLiteral("表"));
    QCOMPARE(outcome.status, exporting::Outcome::Status::Failed);
    QVERIFY(outcome.error.contains(QStringLiteral("1,048,576")));

    // The command refuses before it asks for a file.
    FakePlatform fakes;
    QCOMPARE(exporting::chooseExportFile(nullptr, tooLong, fakes.platform, {exporting::Format::Xlsx, path, {}}),
             QString());
    // No save dialog was opened, so the user is not asked for a name that could not be used.
    QVERIFY(fakes.fileDialogs.saveRequests.isEmpty());
    QCOMPARE(fakes.messageBoxes.boxes.size(), 1);
    // The message has to point to the CSV export as the way out.
    QVERIFY(fakes.messageBoxes.boxes[0].text.contains(QStringLiteral("导出为CSV")));

    // A cell longer than an Excel cell holds: the record and the column are named,
    // and nothing is left behind.
    const GridList longCell(3, [](qsizetype r, int c) {
        // Puts the overlong text in row index 1 and column index 2. The message counts records and
        // titles from 1, hence record 2 and "列3" below.
        return r == 1 && c == 2 ? QString(exporting::kCellCharacters + 1, u'长') : QStringLiteral("短");
    });
    const exporting::Outcome cell = exporting::writeXlsx(longCell, path, QStringLiteral("表"));
    QCOMPARE(cell.status, exporting::Outcome::Status::Failed);
    QVERIFY2(cell.error.contains(QStringLiteral("第 2 条记录的“列3”")), qPrintable(cell.error));
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestExport::writers_followALinkAndRefuseAReadOnlyFile_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("magic"); // how the written file begins
    // A workbook is a ZIP archive, which begins with these two letters; a CSV file begins with its
    // byte-order mark. Either shows that the old content has been replaced.
    QTest::newRow("xlsx") << int(exporting::Format::Xlsx) << QByteArray("PK");
    QTest::newRow("csv") << int(exporting::Format::Csv) << QByteArray("\xEF\xBB\xBF");
}

void TestExport::writers_followALinkAndRefuseAReadOnlyFile()
{
    // The data file's rule for both writers: a link at the chosen name has the file
    // it points to replaced and stays a link; a read-only file is refused, untouched.
    QFETCH(int, format);
    QFETCH(QByteArray, magic);
    const auto f = exporting::Format(format);
    const GridList list(3, [](qsizetype r, int c) { return QString::number(r * 10 + c); });
    QTemporaryDir dir;
    const QString suffix = f == exporting::Format::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    const QString real = dir.filePath(QStringLiteral("文件") + suffix);
    // The links get a folder of their own, so that leftovers beside the link and beside the real
    // file can be told apart.
    const QString links = dir.filePath(QStringLiteral("links"));
    QVERIFY(QDir().mkpath(links));
    const QString link = links + QStringLiteral("/链接") + suffix;
    QFile old(real);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The link is relative and counts from its own folder. A writer that resolved it against the
    // working directory would miss the file.
    QVERIFY(QFile::link(QStringLiteral("../文件") + suffix, link));

    QVERIFY(writeAs(f, list, link).ok());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(real).absoluteFilePath());
    QVERIFY(readAll(real).startsWith(magic));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QFileInfo(real).fileName()});
    QCOMPARE(QDir(links).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList {QFileInfo(link).fileName()});

    // Read-only: root may write any file, so the writer runs as an ordinary user,
    // in a folder that user may write in.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther));
    // Grants read, write and execute to owner, user, group and others.
    QVERIFY(QFile::setPermissions(links, QFileDevice::Permissions(0x7777)));
    QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::WriteOther));
    const QByteArray before = readAll(real);
    const QString readOnly = links + QStringLiteral("/只读") + suffix;
    QVERIFY(QFile::link(real, readOnly));
    // The read-only file is tried under its own name and through a link, with the same refusal
    // expected.
    for (const QString &path : {real, readOnly}) {
        // Dropping root cannot be undone in this process, so a child does it and the test itself
        // keeps its rights.
        const pid_t child = fork();
        if (child == 0) {
            // The group has to change first: once the user is no longer root, setgid() would be
            // refused. Exit code 2 marks a failed switch, apart from a wrong result of the writer.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(2);
            const exporting::Outcome outcome = writeAs(f, list, path);
            // The child reports through its exit code alone. _exit() skips the destructors, so the
            // child does not delete the temporary directory that the parent still needs.
            _exit(!outcome.ok() && outcome.error.contains(QStringLiteral("只读")) ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // A child that was killed by a signal has no exit code to judge, so this comes before the
        // code is read.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(readAll(real), before);
        QVERIFY(QFileInfo(readOnly).isSymLink());
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QFileInfo(real).fileName()});
}

void TestExport::writers_refuseALinkThatLeadsNowhere_data()
{
    // Takes over the same rows; the test reads only the format and leaves the expected beginning
    // unused.
    writers_followALinkAndRefuseAReadOnlyFile_data();
}

void TestExport::writers_refuseALinkThatLeadsNowhere()
{
    // Two links pointing at each other: refused with why, both left as links and
    // nothing written beside them (a writer that gave up following would replace
    // the chosen link by a file).
    QFETCH(int, format);
    const auto f = exporting::Format(format);
    const GridList list(2, [](qsizetype r, int c) { return QString::number(r * 10 + c); });
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("导出"));
    const QString other = dir.filePath(QStringLiteral("另一个"));
    // The first link is created before its target exists, which a symbolic link allows; the second
    // one closes the circle.
    QVERIFY(QFile::link(other, link));
    QVERIFY(QFile::link(link, other));
    const exporting::Outcome outcome = writeAs(f, list, link);
    QCOMPARE(outcome.status, exporting::Outcome::Status::Failed);
    QVERIFY2(outcome.error.contains(QStringLiteral("首尾相接")), qPrintable(outcome.error));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(other).isSymLink());
    // Links that lead to no file are listed only with the System flag. Hidden entries are included
    // so that a temporary file would raise the count above 2.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
             2);
}

void TestExport::fullDisk_isNamedAndTheOldFileKept()
{
    // QQC_SMALL_FS is a file system of 1 MB made for this test (see on-small-fs.sh).
    const QString small = qEnvironmentVariable("QQC_SMALL_FS");
    // Filling a disk needs a file system made for it, so in an ordinary run this test is skipped,
    // not failed.
    if (small.isEmpty())
        QSKIP("needs a small file system of its own: run through on-small-fs.sh");
    // As CSV the list takes over 3 MB, more than the whole file system holds.
    const GridList list(100000, [](qsizetype r, int c) { return QStringLiteral("客户%1-%2").arg(r).arg(c); });
    for (const auto format : {exporting::Format::Xlsx, exporting::Format::Csv}) {
        const QString path
            = small + (format == exporting::Format::Xlsx ? QStringLiteral("/a.xlsx") : QStringLiteral("/a.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        const exporting::Outcome outcome = writeAs(format, list, path);
        QCOMPARE(outcome.status, exporting::Outcome::Status::Failed);
        QVERIFY2(outcome.error.contains(QStringLiteral("磁盘空间已满")), qPrintable(outcome.error));
        QCOMPARE(readAll(path), QByteArray("old"));
        // The partly written file must be gone as well; otherwise the disk would stay full after
        // the failure.
        QCOMPARE(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList {QFileInfo(path).fileName()});
        // Clears the way for the next format, whose listing expects its own file alone.
        QVERIFY(QFile::remove(path));
    }
}

// Starts a full application, which the main window and the progress dialog need.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
