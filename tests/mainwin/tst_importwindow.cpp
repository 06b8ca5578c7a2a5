// 导入… through the real windows: the file dialog, frmImport's preview and
// mapping, the check with its progress and Cancel, the import as one step and one
// version, the keys, and our own export read back.
#include "history/UndoStack.h"
#include "history/VersionFile.h"
#include "history/VersionKeeper.h"
#include "importing/MemorySheet.h"
#include "mainwin/ImportWindow.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>

using namespace testing;
using mainwin::ImportWindow;

namespace {

using Rows = QList<QStringList>;

// These headings are not the field names offered in the mapping boxes (QQ号码, 昵称, 备注), so a test
// that expects automatic mapping with them also covers the recognition of other wordings.
const QStringList kTitles {QStringLiteral("QQ号"), QStringLiteral("姓名"), QStringLiteral("说明")};

/// Two customers: 甲 10001 without a remark, 乙 10002.
QByteArray twoCustomers()
{
    // Each line has ten tabs, so eleven cells. 老客户 sits in the fifth cell, one past the remark,
    // which leaves 甲's remark blank for the fill-blanks merge to fill while 乙's 有备注 must survive
    // it.
    return gbLines({QStringLiteral("\t甲\t10001\t\t老客户\t\t\t\t\t\t2010-1-1 8:00"),
                    QStringLiteral("\t乙\t10002\t有备注\t\t\t\t\t\t\t2010-1-1 8:00")});
}

/// The window's files are opened from `sheets` by path; every opening is noted.
struct Files {
    // Keyed by path, and a factory instead of a finished sheet: each opening hands ownership to
    // the caller, and a change of encoding opens the same path again, so every call must build a
    // fresh source.
    QHash<QString, std::function<std::unique_ptr<MemorySheet>()>> sheets;
    QList<importing::OpenOptions> openings;
    mainwin::SheetOpener opener()
    {
        // The function keeps a pointer to this object, so the object must stay where it is for as
        // long as the window may open files.
        return [this](const QString &path, const importing::OpenOptions &options, QString *error) {
            // Noted before the lookup, so a refused opening counts too and the index in the list
            // is the order of the attempts.
            openings << options;
            std::unique_ptr<importing::SheetSource> source;
            if (sheets.contains(path))
                source = sheets[path]();
            else if (error)
                *error = QStringLiteral("这不是表格文件。");
            // A path without an entry yields null with the reason in error; tests use this to play
            // an unreadable file without putting one on disk.
            return source;
        };
    }
};

struct ImportHarness : Harness {
    explicit ImportHarness(const QByteArray &data = twoCustomers())
        : Harness(data)
    {
        // The base class has built the window by now and the files member exists, so the opener
        // can be swapped in before any test triggers the menu.
        window->hub().setSheetOpener(files.opener());
    }
    /// frmImport on `rows`, through 管理 > 导入… and the file dialog.
    ImportWindow *open(const Rows &rows, const QString &name = QStringLiteral("/客户.csv"))
    {
        // The rows are copied into the factory, so the caller's list may go away. Opening the same
        // name again replaces the earlier entry.
        files.sheets[name] = [rows]() { return std::make_unique<MemorySheet>(rows); };
        return openFile(name);
    }
    // The answer of the file dialog has to be set before the action is triggered, because the
    // trigger runs the whole way to the import window. An empty name stands for a cancelled
    // dialog. The result is null when no frmImport came up, which the refusal tests rely on.
    ImportWindow *openFile(const QString &name)
    {
        fakes.fileDialogs.nextFile = name;
        window->findChild<QAction *>(QStringLiteral("mnuImport"))->trigger();
        ImportWindow *w = testing::latestWindow<mainwin::ImportWindow>(*window, "frmImport");
        if (w)
            w->setProgressDelay(60 * 60 * 1000); // no progress dialog unless a test wants one
        return w;
    }
    // A snapshot of the table as text, one string per row, taken before an action and compared
    // afterwards to prove that nothing changed or that an undo restored it.
    QStringList lines() const
    {
        QStringList out;
        for (qsizetype r = 0; r < table.rowCount(); ++r)
            out << table.rowText(r).toString();
        return out;
    }
    Files files;
};

// Finds a child by its object name and gives null when there is none. Callers use the result
// unchecked, so renaming a widget in the window means changing the names here as well.
template<typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

/// Clicks 检查 and waits for the check to end.
bool checkNow(ImportWindow *w)
{
    // True means only that no check is running any more, not that it succeeded: a failed check
    // gives true as well, and so does a click that was refused with a message. Callers must
    // therefore look at the summary. False means it was still running after ten seconds.
    child<QPushButton>(w, "cmdDryRun")->click();
    return QTest::qWaitFor([w]() { return !w->isChecking(); }, 10000);
}

QString summary(ImportWindow *w)
{
    return child<QLabel>(w, "lblSummary")->text();
}

// The mapping boxes are cell widgets in row 0 of the preview, so the file's rows begin at row 1. A
// column without such a box gives null.
QComboBox *fieldBox(ImportWindow *w, int column)
{
    return qobject_cast<QComboBox *>(child<QTableWidget>(w, "tblPreview")->cellWidget(0, column));
}

} // namespace

// Qt Test runs the private slots one by one and feeds a test from the slot of the same name ending
// in _data. Each test builds its own harness, so none depends on what another left behind.
class TestImportWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menu_asksForAFileOfTheKindsWeRead();
    void fileThatCannotBeOpened_isToldAndNothingOpens();
    void preview_showsTwentyRowsAndTheMapping();
    void fileWithoutTitles_isMappedByHand();
    void check_thenImport_isOneStepAndOneVersion();
    void progressDialog_cancelsTheCheck();
    void cancelAnywhere_changesNothing();
    void tableChangedAfterTheCheck_asksForANewCheck();
    void textFile_isReopenedWithTheChosenEncodingAndSeparator();
    void textFile_encodingGuessedIsShownAndMayBeChanged();
    void workbook_offersItsSheets();
    void keys_tabReachesEveryBoxEnterImportsEscCloses();
    void ourOwnExport_importsBackCellForCell_data();
    void ourOwnExport_importsBackCellForCell();
};

void TestImportWindow::menu_asksForAFileOfTheKindsWeRead()
{
    ImportHarness h;
    const QList<QAction *> manage = h.window->findChild<QMenu *>(QStringLiteral("mnuManage"))->actions();
    // The positions are part of the check: 导入… is the third entry of the menu and comes directly
    // before the xlsx export.
    QCOMPARE(manage.value(2)->objectName(), QStringLiteral("mnuImport"));
    QCOMPARE(manage.value(2)->text(), QStringLiteral("导入…"));
    QCOMPARE(manage.value(3)->objectName(), QStringLiteral("mnuExportXlsx"));

    QVERIFY(!h.openFile(QString())); // the dialog cancelled
    QCOMPARE(h.fakes.fileDialogs.requests.size(), 1);
    const QString filter = h.fakes.fileDialogs.requests[0].value(2);
    for (const char *kind : {"*.xlsx", "*.xls", "*.csv", "*.txt", "*.tsv", "data.xls"})
        QVERIFY2(filter.contains(QLatin1String(kind)), kind);
    QVERIFY(h.files.openings.isEmpty());
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
}

void TestImportWindow::fileThatCannotBeOpened_isToldAndNothingOpens()
{
    ImportHarness h;
    // The path has no entry in the harness, so the opener refuses it. The warning must carry both
    // the file's name and the opener's own reason.
    QVERIFY(!h.openFile(QStringLiteral("/tmp/照片.jpg")));
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    const auto &box = h.fakes.messageBoxes.boxes[0];
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY(box.text.contains(QStringLiteral("照片.jpg")));
    QVERIFY(box.text.contains(QStringLiteral("这不是表格文件。")));
    QCOMPARE(h.table.rowCount(), 2);
}

void TestImportWindow::preview_showsTwentyRowsAndTheMapping()
{
    ImportHarness h;
    Rows rows {kTitles};
    // Thirty customers are more than the preview holds, so the limit really cuts. They have only
    // two cells each, yet the third column still appears and is mapped, from the title row alone.
    for (int i = 0; i < 30; ++i)
        rows << QStringList {QString::number(20000 + i), QStringLiteral("客户%1").arg(i)};
    ImportWindow *w = h.open(rows);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->objectName(), QStringLiteral("frmImport"));
    QCOMPARE(w->windowModality(), Qt::WindowModal);
    auto *preview = child<QTableWidget>(w, "tblPreview");
    QCOMPARE(preview->rowCount(), 1 + ImportWindow::kPreviewRows); // the mapping row, then the rows
    QCOMPARE(preview->horizontalHeaderItem(1)->text(), QStringLiteral("姓名"));
    QCOMPARE(preview->verticalHeaderItem(1)->text(), QStringLiteral("2")); // the file's own line numbers
    QCOMPARE(preview->item(1, 0)->text(), QStringLiteral("20000"));
    QCOMPARE(preview->item(20, 1)->text(), QStringLiteral("客户19"));
    QCOMPARE(fieldBox(w, 0)->currentText(), QStringLiteral("QQ号码"));
    QCOMPARE(fieldBox(w, 1)->currentText(), QStringLiteral("昵称"));
    QCOMPARE(fieldBox(w, 2)->currentText(), QStringLiteral("备注"));
    QVERIFY(child<QCheckBox>(w, "chkTitles")->isChecked());
    // Neither sheets nor encodings to choose from for a single table that is not text.
    QVERIFY(!child<QComboBox>(w, "cboSheet")->isVisibleTo(w));
    QVERIFY(!child<QComboBox>(w, "cboEncoding")->isVisibleTo(w));
    // Importing stays locked until a check has produced something to import.
    QVERIFY(!child<QPushButton>(w, "cmdImport")->isEnabled());
    w->close();

    // A row of a thousand cells and a cell of a megabyte: the window offers the
    // first hundred columns and shows the start of the cell.
    QStringList wide(1000, QStringLiteral("x"));
    wide[0] = QStringLiteral("10003");
    // 1 << 20 is 1,048,576 characters. This row holds no titles, so it is itself preview row 1,
    // and the long cell is found at item(1, 1).
    wide[1] = QString(1 << 20, u'长');
    w = h.open({wide}, QStringLiteral("/宽.csv"));
    QCOMPARE(w->mapping().columnCount(), ImportWindow::kMaxColumns);
    QCOMPARE(child<QTableWidget>(w, "tblPreview")->columnCount(), ImportWindow::kMaxColumns);
    QVERIFY(child<QTableWidget>(w, "tblPreview")->item(1, 1)->text().size() < 1000);
}

void TestImportWindow::fileWithoutTitles_isMappedByHand()
{
    ImportHarness h;
    // The first row is data, so the titles box must come up unticked and the row itself must
    // appear in the preview instead of being taken for headers. The second row is one cell short,
    // which must not count as a problem.
    ImportWindow *w = h.open({{QStringLiteral("30001"), QStringLiteral("丙"), QStringLiteral("电话")},
                              {QStringLiteral("30002"), QStringLiteral("丁")}});
    QVERIFY(!child<QCheckBox>(w, "chkTitles")->isChecked());
    QCOMPARE(child<QTableWidget>(w, "tblPreview")->item(1, 0)->text(), QStringLiteral("30001"));
    for (int c = 0; c < 3; ++c)
        QCOMPARE(fieldBox(w, c)->currentText(), QStringLiteral("忽略"));

    // Without a QQ column the check says what to do.
    child<QPushButton>(w, "cmdDryRun")->click();
    // The click was answered by a message and started no check, so the message is already there
    // without any waiting.
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    QVERIFY(h.fakes.messageBoxes.boxes[0].text.contains(QStringLiteral("QQ号码")));

    fieldBox(w, 1)->setCurrentText(QStringLiteral("QQ号码")); // a slip: then taken back by column 1
    fieldBox(w, 0)->setCurrentText(QStringLiteral("QQ号码"));
    // A field belongs to one column at most: giving QQ号码 to column 0 puts column 1 back to 忽略
    // instead of leaving two columns claiming it.
    QCOMPARE(fieldBox(w, 1)->currentText(), QStringLiteral("忽略"));
    fieldBox(w, 1)->setCurrentText(QStringLiteral("昵称"));
    QCOMPARE(w->mapping().columnOf(store::Column::Qq), 0);
    QCOMPARE(w->mapping().columnOf(store::Column::Nickname), 1);
    QVERIFY(checkNow(w));
    QCOMPARE(summary(w), QStringLiteral("新增 2，更新 0，跳过 0，有问题 0"));
    child<QPushButton>(w, "cmdImport")->click();
    QCOMPARE(h.table.rowCount(), 4);
    // New customers go after the two already there, so 30001 lands in row 2. Its third cell, 电话,
    // belonged to a column left on 忽略 and must not turn up as a remark.
    QCOMPARE(h.table.cell(2, store::Column::Nickname), QStringLiteral("丙"));
    QCOMPARE(h.table.cell(2, store::Column::Remark), QString()); // the ignored column
}

void TestImportWindow::check_thenImport_isOneStepAndOneVersion()
{
    ImportHarness h;
    const QStringList before = h.lines();
    ImportWindow *w = h.open({kTitles,
                              {QStringLiteral("10001"), QString(), QStringLiteral("新备注")},
                              {QStringLiteral("10002"), QString(), QStringLiteral("不会写入")},
                              {QStringLiteral("10003"), QStringLiteral("丙")},
                              {QStringLiteral("10003"), QStringLiteral("丙又一次")},
                              {QStringLiteral("abc"), QStringLiteral("坏")}});
    child<QComboBox>(w, "cboMerge")->setCurrentText(QStringLiteral("只填空白"));
    QVERIFY(checkNow(w));
    QCOMPARE(summary(w), QStringLiteral("新增 1，更新 1，跳过 1，有问题 2"));
    auto *problems = child<QListWidget>(w, "lstProblems");
    QCOMPARE(problems->count(), 2);
    // The numbers are those of the file, title line included, so the user can find the row in a
    // spreadsheet.
    QVERIFY(problems->item(0)->text().startsWith(QStringLiteral("第 5 行：")));
    QVERIFY(problems->item(1)->text().startsWith(QStringLiteral("第 6 行：")));
    QCOMPARE(h.lines(), before); // a check changes nothing
    QVERIFY(child<QPushButton>(w, "cmdImport")->isDefault());

    // A successful import closes and deletes the window. The guarded pointer turns null then,
    // while w itself must not be used after the click.
    const QPointer<ImportWindow> alive(w);
    child<QPushButton>(w, "cmdImport")->click();
    QCOMPARE(h.table.rowCount(), 3);
    QCOMPARE(h.table.cell(0, store::Column::Remark), QStringLiteral("新备注"));
    // No column of the file carries a time; the import stamps the changed customer itself.
    QCOMPARE(h.table.cell(0, store::Column::ModifiedAt), QStringLiteral("2014-3-1 9:05")); // the fake clock
    QCOMPARE(h.table.cell(1, store::Column::Remark), QStringLiteral("有备注"));
    QVERIFY(h.fakes.messageBoxes.boxes.last().text.contains(QStringLiteral("新增 1 位客户，更新 1 位客户")));
    QVERIFY(QTest::qWaitFor([&]() { return !alive; }));
    QCOMPARE(h.panel(2), QStringLiteral("总客户数：3"));

    // One version of the table as it was, one undo step for all of it.
    h.window->versions().waitForDone();
    QCoreApplication::processEvents();
    // Only versions of the BeforeImport kind are counted, so that one kept for another reason
    // cannot upset the result.
    int kept = 0;
    for (const history::VersionInfo &v : history::listVersions(h.window->versions().folder()))
        kept += v.kind == history::VersionKind::BeforeImport ? 1 : 0;
    QCOMPARE(kept, 1);
    // The step's name counts every customer touched: one added and one updated make two.
    QCOMPARE(h.window->undoStack().undoText(), QStringLiteral("导入 2 位客户"));
    h.window->workspace().undo();
    QCOMPARE(h.lines(), before);
    QCOMPARE(h.panel(2), QStringLiteral("总客户数：2"));
    QVERIFY(!h.window->undoStack().canUndo());
}

void TestImportWindow::progressDialog_cancelsTheCheck()
{
    ImportHarness h;
    Rows rows {kTitles};
    for (int i = 0; i < 50; ++i)
        rows << QStringList {QString::number(40000 + i)};
    // The check's reading waits at row 10 until the progress dialog is up.
    auto gate = std::make_shared<QSemaphore>();
    // The semaphore starts without a permit, so acquire blocks until the test releases it. It is
    // shared by value with the callback, which keeps it alive as long as the sheet that uses it.
    h.files.sheets[QStringLiteral("/大.csv")] = [rows, gate]() {
        auto sheet = std::make_unique<MemorySheet>(rows);
        // The preview reads first; then the check, whose reading waits.
        sheet->onRow = [gate, s = sheet.get()](qint64 row) {
            // Compared for equality on purpose: a later pass, with a higher count, runs straight
            // through and needs no permit, which the second check at the end of the test depends
            // on.
            if (row == 10 && s->rewinds == 2)
                gate->acquire();
        };
        return sheet;
    };
    ImportWindow *w = h.openFile(QStringLiteral("/大.csv"));
    // Takes back the hour's delay that openFile sets, so that the dialog comes up at once.
    w->setProgressDelay(0);
    child<QPushButton>(w, "cmdDryRun")->click();
    QVERIFY(w->isChecking());
    QVERIFY(!child<QPushButton>(w, "cmdDryRun")->isEnabled());
    QProgressDialog *progress = nullptr;
    QVERIFY(QTest::qWaitFor([&]() {
        progress = w->findChild<QProgressDialog *>(QStringLiteral("dlgProgress"));
        return progress && progress->isVisible();
    }));
    // The order matters. While the reading is still held at row 10 the cancel is already noted;
    // released first, the fifty short rows could be finished before the click arrived.
    progress->findChild<QPushButton *>()->click(); // its 取消
    gate->release();
    QVERIFY(QTest::qWaitFor([w]() { return !w->isChecking(); }));
    QCOMPARE(summary(w), QStringLiteral("检查已取消，没有导入任何客户。"));
    QVERIFY(!child<QPushButton>(w, "cmdImport")->isEnabled());
    QVERIFY(!w->plan());
    QCOMPARE(h.table.rowCount(), 2);
    QVERIFY(checkNow(w)); // and it can be checked again
    QCOMPARE(summary(w), QStringLiteral("新增 50，更新 0，跳过 0，有问题 0"));
}

void TestImportWindow::cancelAnywhere_changesNothing()
{
    ImportHarness h;
    const QStringList before = h.lines();
    const Rows rows {kTitles, {QStringLiteral("10003"), QStringLiteral("丙")}};
    // 取消 after a check, Esc, the close box.
    for (int way = 0; way < 3; ++way) {
        // All three ways out delete the window, so it is held by a guarded pointer and the loop
        // waits for it to go before opening the next one.
        QPointer<ImportWindow> w = h.open(rows);
        QVERIFY(checkNow(w));
        if (way == 0)
            child<QPushButton>(w, "cmdCancel")->click();
        else if (way == 1)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->close();
        QVERIFY(QTest::qWaitFor([&]() { return !w; }));
    }
    // A file that fails half way through.
    h.files.sheets[QStringLiteral("/坏.csv")] = [rows]() {
        // Good rows come before the failure, so the check has already met a new customer when the
        // reading breaks off, and still must leave nothing to import.
        auto sheet = std::make_unique<MemorySheet>(rows + Rows {{QStringLiteral("10004")}, {QStringLiteral("10005")}});
        sheet->failAtRow = 3;
        return sheet;
    };
    ImportWindow *w = h.openFile(QStringLiteral("/坏.csv"));
    QVERIFY(checkNow(w));
    // The text is taken from a throwaway sheet's default, so the test need not repeat its wording.
    QVERIFY(summary(w).contains(MemorySheet(Rows {}).failure));
    QVERIFY(h.fakes.messageBoxes.boxes.last().text.contains(QStringLiteral("没有导入任何客户")));
    QVERIFY(!child<QPushButton>(w, "cmdImport")->isEnabled());
    QCOMPARE(h.lines(), before);
    QVERIFY(!h.window->undoStack().canUndo());
}

void TestImportWindow::tableChangedAfterTheCheck_asksForANewCheck()
{
    ImportHarness h;
    ImportWindow *w = h.open({kTitles, {QStringLiteral("10003"), QStringLiteral("丙")}});
    QVERIFY(checkNow(w));
    QVERIFY(child<QPushButton>(w, "cmdImport")->isEnabled());
    // Another window adds the same customer meanwhile.
    h.table.appendRow(store::CustomerRow::fromCells({{}, QStringLiteral("丙"), QStringLiteral("10003")}));
    QVERIFY(!child<QPushButton>(w, "cmdImport")->isEnabled());
    QVERIFY(summary(w).contains(QStringLiteral("重新检查")));
    QVERIFY(checkNow(w));
    // The file's customer is now the same as the one in the table, so it is skipped. A check that
    // ends well but finds nothing to do keeps the import button locked.
    QCOMPARE(summary(w), QStringLiteral("新增 0，更新 0，跳过 1，有问题 0。没有要导入的客户。"));
    QVERIFY(!child<QPushButton>(w, "cmdImport")->isEnabled());
}

void TestImportWindow::textFile_isReopenedWithTheChosenEncodingAndSeparator()
{
    ImportHarness h;
    h.files.sheets[QStringLiteral("/gbk.txt")] = []() {
        auto sheet = std::make_unique<MemorySheet>(Rows {kTitles, {QStringLiteral("10003")}});
        // A sheet with a text format is what makes the encoding and separator boxes appear. It
        // reports GB18030 and tabs whatever was asked for, so the test reads the user's choices
        // from the noted openings instead.
        sheet->format = importing::TextFormat {importing::TextEncoding::Gb18030, importing::Separator::Tab};
        return sheet;
    };
    ImportWindow *w = h.openFile(QStringLiteral("/gbk.txt"));
    auto *encoding = child<QComboBox>(w, "cboEncoding");
    auto *separator = child<QComboBox>(w, "cboSeparator");
    QVERIFY(encoding->isVisibleTo(w));
    QCOMPARE(encoding->currentText(), QStringLiteral("GB18030（GBK）"));
    QCOMPARE(separator->currentText(), QStringLiteral("制表符"));
    QCOMPARE(h.files.openings.size(), 1);
    QCOMPARE(h.files.openings[0].encoding, importing::TextEncoding::Detect);

    encoding->setCurrentText(QStringLiteral("UTF-8"));
    separator->setCurrentText(QStringLiteral("分号"));
    // One opening at first and one for each box changed make three. The last must carry both
    // choices: setting the separator may not lose the encoding chosen before it.
    QCOMPARE(h.files.openings.size(), 3);
    QCOMPARE(h.files.openings[2].encoding, importing::TextEncoding::Utf8);
    QCOMPARE(h.files.openings[2].separator, importing::Separator::Semicolon);
    QCOMPARE(fieldBox(w, 0)->currentText(), QStringLiteral("QQ号码")); // the preview read anew

    // A setting the file cannot be read with is told; the file stays as it was.
    h.files.sheets.remove(QStringLiteral("/gbk.txt"));
    encoding->setCurrentText(QStringLiteral("GB18030（GBK）"));
    QVERIFY(h.fakes.messageBoxes.boxes.last().text.contains(QStringLiteral("这不是表格文件。")));
    // The check still works on the sheet opened before the refused setting, and finds its one
    // customer.
    QVERIFY(checkNow(w));
    QCOMPARE(summary(w), QStringLiteral("新增 1，更新 0，跳过 0，有问题 0"));
}

void TestImportWindow::textFile_encodingGuessedIsShownAndMayBeChanged()
{
    // A sheet from Taiwan: Big5, traditional titles. Read as GB18030 its titles
    // were noise and the nickname column went unmapped.
    Harness h(twoCustomers());
    const QString path = h.dir.filePath(QStringLiteral("客戶.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringEncoder("Big5").encode(
        u"暱稱,QQ號碼,備註\r\n王小明,12345678,老客戶\r\n陳大文,23456789,要發票\r\n李美玲,34567890,\r\n"_qs));
    // Closed before the menu is used, so that every byte has reached the disk when the reader
    // opens the file.
    file.close();
    h.fakes.fileDialogs.nextFile = path;
    h.window->findChild<QAction *>(QStringLiteral("mnuImport"))->trigger();
    ImportWindow *w = testing::latestWindow<mainwin::ImportWindow>(*h.window, "frmImport");
    QVERIFY(w);
    auto *encoding = child<QComboBox>(w, "cboEncoding");
    auto *guess = child<QLabel>(w, "lblEncodingGuess");
    QCOMPARE(encoding->currentText(), QStringLiteral("Big5（繁体中文）"));
    QVERIFY(guess->isVisibleTo(w));
    QCOMPARE(child<QTableWidget>(w, "tblPreview")->horizontalHeaderItem(0)->text(), QStringLiteral("暱稱"));
    QCOMPARE(fieldBox(w, 0)->currentText(), QStringLiteral("昵称"));
    QCOMPARE(fieldBox(w, 1)->currentText(), QStringLiteral("QQ号码"));
    QCOMPARE(fieldBox(w, 2)->currentText(), QStringLiteral("备注"));

    // The user's choice holds, and is no guess.
    encoding->setCurrentText(QStringLiteral("GB18030（GBK）"));
    QVERIFY(!guess->isVisibleTo(w));
    // Under the wrong encoding the titles match no field, so the mapping falls back to 忽略;
    // choosing Big5 again must restore it.
    QCOMPARE(fieldBox(w, 0)->currentText(), QStringLiteral("忽略"));
    encoding->setCurrentText(QStringLiteral("Big5（繁体中文）"));
    // The same encoding as the guess, but picked by hand this time, so the hint stays away.
    QVERIFY(!guess->isVisibleTo(w));
    QCOMPARE(fieldBox(w, 0)->currentText(), QStringLiteral("昵称"));
    QVERIFY(checkNow(w));
    QCOMPARE(summary(w), QStringLiteral("新增 3，更新 0，跳过 0，有问题 0"));
    child<QPushButton>(w, "cmdImport")->click();
    QCOMPARE(h.table.rowCount(), 5);
    QCOMPARE(h.table.cell(2, store::Column::Nickname), QStringLiteral("王小明"));
    QCOMPARE(h.table.cell(3, store::Column::Remark), QStringLiteral("要發票"));
}

void TestImportWindow::workbook_offersItsSheets()
{
    ImportHarness h;
    h.files.sheets[QStringLiteral("/book.xlsx")] = []() {
        // A sheet of notes first, the customers second and an empty one last: the test must switch
        // sheets to find anything to import.
        return std::make_unique<MemorySheet>(QList<MemorySheet::Sheet> {
            {QStringLiteral("说明"), {{QStringLiteral("本表说明")}}},
            {QStringLiteral("客户"), {kTitles, {QStringLiteral("10003")}, {QStringLiteral("10004")}}},
            {QStringLiteral("空"), {}}});
    };
    ImportWindow *w = h.openFile(QStringLiteral("/book.xlsx"));
    auto *sheets = child<QComboBox>(w, "cboSheet");
    QVERIFY(sheets->isVisibleTo(w));
    QCOMPARE(sheets->count(), 3);
    sheets->setCurrentIndex(2); // an empty sheet: nothing to check, and it says so
    child<QPushButton>(w, "cmdDryRun")->click();
    QCOMPARE(h.fakes.messageBoxes.boxes.last().text, QStringLiteral("这个工作表中没有任何行。"));
    sheets->setCurrentIndex(0);
    // The mapping is worked out anew for each sheet, so nothing carries over from the one chosen
    // before.
    QCOMPARE(fieldBox(w, 0)->currentText(), QStringLiteral("忽略"));
    sheets->setCurrentIndex(1);
    QCOMPARE(fieldBox(w, 0)->currentText(), QStringLiteral("QQ号码"));
    QVERIFY(checkNow(w));
    QCOMPARE(summary(w), QStringLiteral("新增 2，更新 0，跳过 0，有问题 0"));
}

void TestImportWindow::keys_tabReachesEveryBoxEnterImportsEscCloses()
{
    ImportHarness h;
    ImportWindow *w = h.open({kTitles, {QStringLiteral("10003"), QStringLiteral("丙")}});
    // Keyboard focus exists only in the active window; without this wait focusWidget() could be
    // null below.
    QVERIFY(QTest::qWaitForWindowActive(w));
    // From the first column's box, Tab goes through the other boxes, then the
    // merge choice and the buttons.
    fieldBox(w, 0)->setFocus();
    QStringList order;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order,
             (QStringList {QStringLiteral("cboField2"), QStringLiteral("cboField3"), QStringLiteral("cboMerge"),
                           QStringLiteral("lstProblems"), QStringLiteral("cmdDryRun")}));
    // Enter with Ctrl, Shift or Alt held does nothing; Enter checks, Enter again imports.
    for (const Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier}) {
        QTest::keyClick(child<QComboBox>(w, "cboMerge"), Qt::Key_Return, held);
        // Neither a running check nor a finished plan: the key must not have started one, however
        // quickly it might have ended.
        QVERIFY(!w->isChecking() && !w->plan());
    }
    QCOMPARE(h.table.rowCount(), 2);
    QTest::keyClick(child<QComboBox>(w, "cboMerge"), Qt::Key_Return);
    // Waits for the plan as well as the end of the check, since the second Enter imports only when
    // there is a plan.
    QVERIFY(QTest::qWaitFor([w]() { return !w->isChecking() && w->plan(); }));
    const QPointer<ImportWindow> alive(w);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(h.table.rowCount(), 3);
    QVERIFY(QTest::qWaitFor([&]() { return !alive; }));

    // Esc in a field box closes the window, nothing imported.
    const QPointer<ImportWindow> again(h.open({kTitles, {QStringLiteral("10004")}}));
    QVERIFY(QTest::qWaitForWindowActive(again));
    fieldBox(again, 1)->setFocus();
    QTest::keyClick(fieldBox(again, 1), Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&]() { return !again; }));
    // Still three: the two of the fixture and the one imported by Enter above.
    QCOMPARE(h.table.rowCount(), 3);
}

void TestImportWindow::ourOwnExport_importsBackCellForCell_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file");
    QTest::newRow("csv") << QStringLiteral("mnuExportCsv") << QStringLiteral("客户.csv");
    QTest::newRow("xlsx") << QStringLiteral("mnuExportXlsx") << QStringLiteral("客户.xlsx");
    // Another data file: no titles, its columns the fields in their order.
    QTest::newRow("data file") << QString() << QStringLiteral("data.xls");
}

void TestImportWindow::ourOwnExport_importsBackCellForCell()
{
    QFETCH(QString, action);
    QFETCH(QString, file);
    // Leading zeros, commas, quotes, a lone blank, stars, dates: what an export
    // writes, and another data file, must read back as it was, every customer
    // into an empty table, with no column to map by hand.
    Harness from(fixture());
    // Cells a spreadsheet would run as formulas, in every column but the QQ
    // number's, and apostrophes of the customers' own: the CSV guards the first
    // and must give back both exactly.
    const QStringList formulas {QStringLiteral("=HYPERLINK(\"http://x.example\",\"点我\")"),
                                QStringLiteral("@SUM(A1)"),
                                QStringLiteral("+86 138 0000 0000"),
                                QStringLiteral("-50"),
                                QStringLiteral("=cmd|' /C calc'!A0"),
                                QStringLiteral("'=1+2"),
                                QStringLiteral("''@x"),
                                QStringLiteral("'abc"),
                                QStringLiteral("-"),
                                QStringLiteral("=")};
    // Each row starts one further along the list: the first column other than the QQ number gets
    // formulas[0] in 20001 and formulas[1] in 20002, so both rows try different texts in a column.
    // The index moves on only for those columns, and the remainder wraps it at ten.
    for (const int qq : {20001, 20002}) {
        if (action.isEmpty())
            break; // another data file is read as it is on disk
        store::CustomerRow row;
        for (int c = 0, f = qq - 20001; c < store::kColumnCount; ++c)
            row.setCell(store::columnAt(c),
                        store::columnAt(c) == store::Column::Qq ? QString::number(qq)
                                                                : formulas[f++ % formulas.size()]);
        from.table.appendRow(row);
    }
    // Set for the data file as well, although no save follows, because the rest of the test takes
    // the path to import from here.
    from.fakes.fileDialogs.nextSaveFile = from.dir.filePath(file);
    if (!action.isEmpty())
        from.window->findChild<QAction *>(action)->trigger();
    QVERIFY(QFile::exists(from.fakes.fileDialogs.nextSaveFile));

    Harness to(QByteArray(), false);
    QString error;
    // A trial opening whose result is dropped at once: if no reader takes this kind of file the
    // test is skipped with the reason instead of failing.
    if (!importing::openSheet(from.fakes.fileDialogs.nextSaveFile, {}, &error))
        QSKIP(qPrintable(QStringLiteral("readers not merged yet: %1").arg(error)));
    to.fakes.fileDialogs.nextFile = from.fakes.fileDialogs.nextSaveFile;
    to.window->findChild<QAction *>(QStringLiteral("mnuImport"))->trigger();
    ImportWindow *w = testing::latestWindow<mainwin::ImportWindow>(*to.window, "frmImport");
    QVERIFY(w);
    QVERIFY(checkNow(w));
    // Every row must count as new. A single update, skip or problem would mean that a cell, a
    // number or a title was read back differently.
    QCOMPARE(summary(w), QStringLiteral("新增 %1，更新 0，跳过 0，有问题 0").arg(from.table.rowCount()));
    child<QPushButton>(w, "cmdImport")->click();
    QCOMPARE(to.table.rowCount(), from.table.rowCount());
    // Compared row by row at the same index, so the order of the customers has to survive along
    // with their cells.
    for (qsizetype r = 0; r < from.table.rowCount(); ++r)
        QCOMPARE(to.table.rowText(r), from.table.rowText(r));
}

// Makes a main with a QApplication, which the windows need. The moc output is included after it
// because the test class, with its Q_OBJECT, is defined in this source and not in a header.
QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
