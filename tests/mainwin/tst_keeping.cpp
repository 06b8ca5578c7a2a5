// Keeping the customers through the main window: a data file that was not read
// whole is never overwritten unasked, by any save; what a load cannot hold is kept
// aside and told; line ends other tools write; failures named in Chinese.
#include "entry/DetailWindow.h"
#include "history/Gzip.h"
#include "history/VersionFile.h"
#include "history/VersionKeeper.h"
#include "mainwin/MainWindow.h"
#include "mainwin/OutsideChangeDialog.h"
#include "platform/MessageBoxes.h"
#include "services/UploadDataWindow.h"
#include "store/CustomerTable.h"
#include "store/DataKeeper.h"
#include "support/Fakes.h"
#include "support/MainWindowHarness.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

using mainwin::MainWindow;
using store::Column;
using namespace testing;

namespace {

store::CustomerRow customer(const char *nickname, const char *qq)
{
    return store::CustomerRow::fromCells({QString(), QString::fromUtf8(nickname), QString::fromLatin1(qq)});
}

/// Two customers in the data file's form, the second one's remark given.
QString twoCustomers(const QString &remark = {})
{
    return u"\t张三\t12345" + QString(8, u'\t') + u"\r\n\t李四\t67890\t" + remark + QString(7, u'\t') + u"\r\n";
}

QStringList dataDirectoryFiles(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

/// frmOutsideChange, when it is up.
/// Another program appends `bytes` to the file at `path`, as an editor's save would.
bool appendTo(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::Append) && f.write(bytes) == bytes.size();
}

QWidget *outsideDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"frmOutsideChange" && w->isVisible())
            return w;
    return nullptr;
}

/// Clicks `button` of frmOutsideChange once the program waits for the answer.
void answerOutsideDialogSoon(const QString &button)
{
    QTimer::singleShot(0, [button]() {
        if (QWidget *dialog = outsideDialog())
            dialog->findChild<QPushButton *>(button)->click();
    });
}

/// Every kept version's text by its kind ("保存前", "外部修改", ...), newest first.
QList<std::pair<QString, QString>> versionTexts(const QString &dataDirectory)
{
    QList<std::pair<QString, QString>> texts;
    for (const history::VersionInfo &v :
         history::listVersions(QDir(dataDirectory).filePath(QStringLiteral("历史版本")))) {
        history::MappedBytes bytes;
        QString error;
        if (v.readable && history::gunzipFile(v.path, &bytes, &error))
            texts.append({history::kindText(v.kind), decodeGb(QByteArray(bytes.data(), bytes.size()))});
    }
    return texts;
}

} // namespace

class TestKeeping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileNotReadWhole_isNeverOverwrittenUnasked_data();
    void fileNotReadWhole_isNeverOverwrittenUnasked();
    void lfLineEnds_areReadAsLines();
    void droppedCells_areKeptAsideOnceAndTold();
    void saveFailure_namesTheReasonAndTheButtonsAsShown();
    void hugeCell_isShownBounded();
    void outsideChange_isNeverOverwrittenUnseen_data();
    void outsideChange_isNeverOverwrittenUnseen();
    void outsideChange_changedAgainWhileTheDialogIsOpen();
    void outsideChange_backupAndSessionEnd();
    void ownEncoding_isToldAndKeptUnlessChanged_data();
    void ownEncoding_isToldAndKeptUnlessChanged();
    void outsideVersionTaken_keepsItsEncoding_data();
    void outsideVersionTaken_keepsItsEncoding();
    void outsideChange_setAsideFailing_asksBeforeTheExit();
    void outsideChange_secondOne_asksAgain();
    void outsideChange_notKeptAsAVersion_isNotWrittenOver_data();
    void outsideChange_notKeptAsAVersion_isNotWrittenOver();
    void outsideChange_sessionEndDuringBackupsQuestion_opensNoBrowser();
};

void TestKeeping::fileNotReadWhole_isNeverOverwrittenUnasked_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("save");
    QTest::addColumn<bool>("yes");

    // What was not read at start: a pipe in the file's place (which once hung the
    // start for ever) and a link whose target is gone (an unmounted disk). Each
    // way of saving: the user's question at 备份 and at exit, autosave and the end
    // of the desktop session, where nobody can be asked.
    for (const char *start : {"pipe", "dangling link"}) {
        for (const char *save : {"backup", "exit"}) {
            QTest::addRow("%s, %s, no", start, save)
                << QString::fromLatin1(start) << QString::fromLatin1(save) << false;
            QTest::addRow("%s, %s, yes", start, save)
                << QString::fromLatin1(start) << QString::fromLatin1(save) << true;
        }
        for (const char *save : {"autosave", "session end"})
            QTest::addRow("%s, %s", start, save) << QString::fromLatin1(start) << QString::fromLatin1(save) << false;
    }
}

void TestKeeping::fileNotReadWhole_isNeverOverwrittenUnasked()
{
    QFETCH(QString, start);
    QFETCH(QString, save);
    QFETCH(bool, yes);

    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    const QString target = elsewhere.filePath(QStringLiteral("data.xls"));
    if (start == u"pipe")
        QCOMPARE(mkfifo(QFile::encodeName(data).constData(), 0644), 0);
    else
        QVERIFY(QFile::link(target, data));
    auto untouched = [&]() {
        if (start == u"pipe") {
            struct stat st {
            };
            return stat(QFile::encodeName(data).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
        }
        return QFileInfo(data).isSymLink() && !QFileInfo::exists(target);
    };

    store::CustomerTable table;
    FakePlatform fakes;
    auto window = std::make_unique<MainWindow>(table, localSettings(), dir.path(), fakes.platform);
    QCOMPARE(fakes.messageBoxes.boxes.size(), 1);
    QVERIFY(fakes.messageBoxes.boxes.at(0).text.contains(QStringLiteral("无法读取")));

    // Nothing changed yet: no save path writes, and none asks.
    QVERIFY(window->saveQuietly());
    QVERIFY(untouched());

    table.appendRow(customer("新客户", "10001"));
    QVERIFY2(!window->autosaveTimer()->isActive(), "autosave armed over a file that was not read");
    if (save == u"autosave") {
        window->runAutosave();
        window->waitForAutosave();
        QVERIFY(untouched());
        return;
    }
    if (save == u"session end") {
        QVERIFY(window->saveQuietly());
        QVERIFY(untouched());
        // The customers of this run went beside the file instead.
        const QString aside = dir.filePath(QStringLiteral("data-另存-20140301-090507.xls"));
        QVERIFY2(decodeGb(readAll(aside)).contains(QStringLiteral("新客户")),
                 qPrintable(dataDirectoryFiles(dir).join(u' ')));
        QCOMPARE(fakes.messageBoxes.boxes.size(), 1);
        return;
    }

    fakes.messageBoxes.setNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
    if (save == u"backup")
        window->findChild<QToolButton *>(QStringLiteral("cmduploaddata"))->click();
    else
        window->close();
    QCOMPARE(fakes.messageBoxes.boxes.size(), 2);
    const auto question = fakes.messageBoxes.boxes.at(1);
    QCOMPARE(question.title, QStringLiteral("提示"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(question.text.contains(QStringLiteral("1 条记录")));
    if (!yes) {
        QVERIFY(untouched());
        if (save == u"backup") { // the backup window opens all the same, on the file as it is
            QVERIFY(testing::latestWindow<services::UploadDataWindow>(*window, "frmUploadData"));
            window->runAutosave();
            window->waitForAutosave();
            QVERIFY(untouched());
        }
        return;
    }
    const QString written = decodeGb(readAll(start == u"pipe" ? data : target));
    QVERIFY(written.contains(QStringLiteral("新客户")));
    if (save == u"backup") {
        // Agreed once, the file is the table's now: autosave keeps it up to date.
        table.appendRow(customer("又一个", "10002"));
        QVERIFY(window->autosaveTimer()->isActive());
    }
}

void TestKeeping::lfLineEnds_areReadAsLines()
{
    // A thousand customers written by a tool that ends lines with LF alone.
    QByteArray file;
    for (int i = 0; i < 1000; ++i)
        file += QByteArray("\t客户") + QByteArray::number(i) + '\t' + QByteArray::number(100000 + i)
            + QByteArray(8, '\t') + '\n';
    Harness h(QByteArray(QStringEncoder("GB18030").encode(QString::fromUtf8(file))));
    QCOMPARE(h.table.rowCount(), 1000);
    QCOMPARE(h.table.cell(999, Column::Qq), QStringLiteral("100999"));
    QCOMPARE(h.panel(2), QStringLiteral("总客户数：1000"));
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty()); // nothing is lost, so nothing to tell
    h.window->close();
    // Written back whole, with the program's own line ends.
    const QByteArray saved = readAll(h.dataPath());
    QCOMPARE(
        saved,
        QByteArray(QStringEncoder("GB18030").encode(QString::fromUtf8(file).replace(u'\n', QLatin1String("\r\n")))));
}

void TestKeeping::droppedCells_areKeptAsideOnceAndTold()
{
    // Pieces after the eleventh cell: the table cannot hold them, the next save
    // would lose them.
    const QByteArray file
        = QByteArray("\tA\t10001\t\t\t\t\t\t\t\t\textra\tmore\r\n\tB\t10002") + QByteArray(8, '\t') + "\r\n";
    Harness h(file);
    QCOMPARE(h.table.rowCount(), 2);
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    const QString text = h.fakes.messageBoxes.boxes.at(0).text;
    const QString copy = h.dir.filePath(QStringLiteral("data-原文件-20140301-090507.xls"));
    QVERIFY2(text.contains(QStringLiteral("1 行多于 11 个单元格")) && text.contains(QDir::toNativeSeparators(copy)),
             qPrintable(text));
    QCOMPARE(readAll(copy), file);
    QVERIFY(h.window->keeper().mayOverwrite()); // the copy keeps what the table lacks

    // The same file again (its saves keep failing, say): the copy there serves, no
    // second one piles up.
    h.fakes.clock.advance(std::chrono::seconds(3600));
    store::CustomerTable again;
    MainWindow second(again, localSettings(), h.dir.path(), h.fakes.platform);
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 2);
    QVERIFY(h.fakes.messageBoxes.boxes.at(1).text.contains(QDir::toNativeSeparators(copy)));
    QCOMPARE(QDir(h.dir.path()).entryList({QStringLiteral("data-原文件-*")}, QDir::Files).size(), 1);
}

void TestKeeping::saveFailure_namesTheReasonAndTheButtonsAsShown()
{
    Harness h(fixture());
    h.table.setCell(0, Column::Remark, u"改过");
    // The data directory gone: the folder to save into is missing.
    const QString dir = h.dir.path();
    QVERIFY(QDir().rename(dir, dir + QStringLiteral(".away")));
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::Discard);
    h.window->close();
    QDir().rename(dir + QStringLiteral(".away"), dir);
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    const QString text = h.fakes.messageBoxes.boxes.at(0).text;
    QVERIFY2(text.contains(QStringLiteral("原因：文件夹不存在")), qPrintable(text));
    for (const auto button : {QMessageBox::Retry, QMessageBox::Discard})
        QVERIFY2(text.contains(QStringLiteral("点“%1”").arg(platform::standardButtonText(button))), qPrintable(text));
}

void TestKeeping::hugeCell_isShownBounded()
{
    // A file whose line ends were lost can put megabytes into one cell; the list
    // shows its beginning instead of laying out all of it at every paint.
    const QByteArray remark = QByteArray("备注").repeated(1 << 20); // 2 million characters
    Harness h(QByteArray(QStringEncoder("GB18030").encode(QStringLiteral("\tTom\t10001\t") + QString::fromUtf8(remark)))
              + QByteArray(7, '\t') + "\r\n");
    QCOMPARE(h.table.cell(0, Column::Remark).size(), 2 << 20); // the table keeps it all
    const QString shown = h.window->workspace().customerModel()->index(0, 3).data().toString();
    QCOMPARE(shown.size(), 1001);
    QVERIFY(shown.startsWith(QStringLiteral("备注备注")));
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QCOMPARE(h.window->workspace().customerModel()->index(0, 1).data().toString(), QStringLiteral("Tom"));

    // The detail window shows the beginning too; nothing typed there is stored.
    h.window->show();
    ReportList *list = h.list("ListView1");
    list->setCurrentIndex(list->model()->index(0, 1));
    entry::DetailWindow *detail = h.window->hub().openDetailWindow();
    const auto *box = detail->findChild<QPlainTextEdit *>(QStringLiteral("Text3"));
    QCOMPARE(box->toPlainText().size(), entry::FieldEditor::kMaxEditableChars + 1);
    // An editor would write the rest away: it does not open, and says why.
    QVERIFY(!h.window->hub().openFieldEditor(entry::FieldEditor::Field::Remark));
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    QVERIFY(h.fakes.messageBoxes.boxes.at(0).text.contains(QStringLiteral("2097152 个字符")));
    QCOMPARE(h.table.cell(0, Column::Remark).size(), 2 << 20);
    QVERIFY(h.window->hub().openFieldEditor(entry::FieldEditor::Field::Group)); // a short cell of the row opens
}

void TestKeeping::outsideChange_isNeverOverwrittenUnseen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer");

    // Another program appends a customer to the file, or writes a new file and
    // renames it over (as editors save); the user's answer at exit. A touch (the
    // same bytes, new times) is no change and asks nothing.
    for (const char *how : {"append", "rename over"})
        for (const char *answer : {"cmdMerge", "cmdTakeOutside", "cmdKeepMine", "cmdLater"})
            QTest::addRow("%s, %s", how, answer) << QString::fromLatin1(how) << QString::fromLatin1(answer);
    QTest::newRow("touch") << QStringLiteral("touch") << QString();
}

void TestKeeping::outsideChange_isNeverOverwrittenUnseen()
{
    QFETCH(QString, how);
    QFETCH(QString, answer);

    // One customer; marked (autosave writes); another program adds one; marked
    // again; quit. Once the other program's customer was gone, in no version.
    Harness h(gbLines({QStringLiteral("\t张三\t10001\t老客户\t\t\t\t\t\t\t")}));
    ReportList *list = h.list("ListView1");
    list->makeCurrent(0);
    h.window->findChild<QAction *>(QStringLiteral("MnuHavedone"))->trigger();
    h.window->runAutosave();
    h.window->waitForAutosave();
    QVERIFY(decodeGb(readAll(h.dataPath())).startsWith(QStringLiteral("√\t张三")));

    const QByteArray outsider = gbLines({QStringLiteral("\t外来客户\t20002\t别的程序加的\t\t\t\t\t\t\t")});
    const QByteArray theirs = readAll(h.dataPath()) + outsider;
    if (how == u"append") {
        QVERIFY(appendTo(h.dataPath(), outsider));
    } else if (how == u"rename over") {
        QFile f(h.dir.filePath(QStringLiteral("data.xls.tmp")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(theirs) == theirs.size());
        f.close();
        QVERIFY(::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(h.dataPath()).constData())
                == 0);
    } else {
        const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(h.dataPath()).constData(), times, 0), 0);
    }

    h.window->findChild<QAction *>(QStringLiteral("mnu2star"))->trigger();
    h.window->runAutosave();
    h.window->waitForAutosave();
    QCoreApplication::processEvents(); // the dialog opens once the autosave has ended
    auto *notice = h.window->findChild<QToolButton *>(QStringLiteral("outsideState"));
    if (how == u"touch") {
        QVERIFY(!outsideDialog());
        QVERIFY(!notice->isVisible() && !h.window->findChild<QLabel *>(QStringLiteral("autosaveState"))->isVisible());
        QVERIFY(decodeGb(readAll(h.dataPath())).contains(QStringLiteral("☆☆")));
        h.window->close();
        QCOMPARE(h.fakes.messageBoxes.boxes.size(), 0);
        return;
    }
    // Nothing written over it; the status bar says so in red, and the user is asked.
    QCOMPARE(readAll(h.dataPath()), theirs);
    QVERIFY(!notice->isHidden());
    QWidget *dialog = outsideDialog();
    QVERIFY(dialog);
    const QString text = dialog->findChild<QLabel *>(QStringLiteral("lblOutsideChange"))->text();
    QVERIFY2(text.contains(QDir::toNativeSeparators(h.dataPath()))
                 && text.contains(QStringLiteral("外部的文件现在有 2 位客户，本程序中有 1 位")),
             qPrintable(text));
    // Put off: the changes keep coming into the table, and wait.
    dialog->findChild<QPushButton *>(QStringLiteral("cmdLater"))->click();
    QVERIFY(!outsideDialog());
    list->makeCurrent(0);
    h.window->findChild<QAction *>(QStringLiteral("mnuOne"))->trigger();
    QVERIFY(!h.window->autosaveTimer()->isActive());
    QCOMPARE(readAll(h.dataPath()), theirs);

    answerOutsideDialogSoon(answer);
    h.window->close();
    h.window.reset(); // the program ends, waiting for no version to be compressed
    {
        // The next start finishes what was left whole for it.
        store::CustomerTable table;
        FakePlatform fakes;
        MainWindow next(table, localSettings(), h.dir.path(), fakes.platform);
        next.versions().waitForDone();
    }
    const QString file = decodeGb(readAll(h.dataPath()));
    const QString mine = QStringLiteral("√\t张三\t10001\t老客户\t\t\t☆☆\t⊙");
    const auto versions = versionTexts(h.dir.path());
    auto versionOf = [&](const QString &kind) {
        for (const auto &[k, versionText] : versions)
            if (k == kind)
                return versionText;
        return QString();
    };
    QVERIFY2(file.contains(QStringLiteral("外来客户"))
                 || versionOf(QStringLiteral("外部修改")).contains(QStringLiteral("外来客户")),
             "the other program's customer is lost");
    if (answer == u"cmdMerge") {
        // Both: this run's marks on its customer, the other program's customer.
        QVERIFY2(file.startsWith(mine) && file.contains(QStringLiteral("\t外来客户\t20002\t别的程序加的")),
                 qPrintable(file));
        QCOMPARE(file.count(QStringLiteral("\r\n")), 2);
    } else if (answer == u"cmdTakeOutside") {
        QCOMPARE(readAll(h.dataPath()), theirs);
        QVERIFY2(versionOf(QStringLiteral("替换前")).startsWith(mine), qPrintable(versionOf(QStringLiteral("替换前"))));
    } else if (answer == u"cmdKeepMine") {
        QVERIFY2(file.startsWith(mine) && !file.contains(QStringLiteral("外来客户")), qPrintable(file));
        QCOMPARE(versionOf(QStringLiteral("外部修改")), decodeGb(theirs));
    } else {
        // Nobody chose: the file stays the other program's, this run's table goes beside it.
        QCOMPARE(readAll(h.dataPath()), theirs);
        const QString aside = h.dir.filePath(QStringLiteral("data-另存-20140301-090507.xls"));
        QVERIFY2(decodeGb(readAll(aside)).startsWith(mine), qPrintable(dataDirectoryFiles(h.dir).join(u' ')));
        QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
        QVERIFY(h.fakes.messageBoxes.boxes.at(0).text.contains(QDir::toNativeSeparators(aside)));
    }
    if (answer != u"cmdLater")
        QCOMPARE(h.fakes.messageBoxes.boxes.size(), 0);
}

void TestKeeping::outsideChange_changedAgainWhileTheDialogIsOpen()
{
    Harness h(gbLines({QStringLiteral("\t张三\t10001\t\t\t\t\t\t\t\t")}));
    auto append = [&](const char *nickname, const char *qq) {
        QFile f(h.dataPath());
        const QByteArray line
            = gbLines({QStringLiteral("\t%1\t%2\t\t\t\t\t\t\t\t").arg(QString::fromUtf8(nickname), QLatin1String(qq))});
        QVERIFY(f.open(QIODevice::Append) && f.write(line) == line.size());
    };
    append("外来一", "20001");
    h.table.setCell(0, Column::Remark, u"我的修改");
    h.window->runAutosave();
    h.window->waitForAutosave();
    QCoreApplication::processEvents();
    mainwin::OutsideChangeDialog *dialog
        = testing::latestWindow<mainwin::OutsideChangeDialog>(*h.window, "frmOutsideChange");
    QVERIFY(dialog && dialog->isVisible());

    // Another customer lands while the user reads: the choice is not carried out
    // on a file the user has not seen; the dialog tells what is there now.
    append("外来二", "20002");
    dialog->findChild<QPushButton *>(QStringLiteral("cmdMerge"))->click();
    QVERIFY(dialog->isVisible());
    QVERIFY2(dialog->text().contains(QStringLiteral("又有了变化"))
                 && dialog->text().contains(QStringLiteral("3 位客户")),
             qPrintable(dialog->text()));
    QCOMPARE(h.table.rowCount(), qsizetype(1));
    dialog->findChild<QPushButton *>(QStringLiteral("cmdMerge"))->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(h.table.rowCount(), qsizetype(3));
    QCOMPARE(h.table.cell(0, Column::Remark), u"我的修改");
    const QString file = decodeGb(readAll(h.dataPath()));
    QVERIFY2(file.contains(QStringLiteral("我的修改")) && file.contains(QStringLiteral("外来二")), qPrintable(file));
    // One step: 撤销 takes the merge back whole.
    QAction *undo = h.window->findChild<QAction *>(QStringLiteral("mnuUndo"));
    QCOMPARE(undo->text(), QStringLiteral("撤销 合并外部的修改"));
    undo->trigger();
    QCOMPARE(h.table.rowCount(), qsizetype(1));
    QVERIFY(!h.window->findChild<QToolButton *>(QStringLiteral("outsideState"))->isVisible());
}

void TestKeeping::outsideChange_backupAndSessionEnd()
{
    // 备份 uploads the file the user sees: another program's change is settled
    // first (here merged in), then the backup window opens.
    Harness h(gbLines({QStringLiteral("\t张三\t10001\t\t\t\t\t\t\t\t")}));
    const QByteArray outsider = gbLines({QStringLiteral("\t外来\t20002\t\t\t\t\t\t\t\t")});
    auto append = [&]() { QVERIFY(appendTo(h.dataPath(), outsider)); };
    append();
    h.table.setCell(0, Column::Remark, u"备份前改的");
    answerOutsideDialogSoon(QStringLiteral("cmdMerge"));
    h.click("cmduploaddata");
    QVERIFY(testing::latestWindow<services::UploadDataWindow>(*h.window, "frmUploadData"));
    QString file = decodeGb(readAll(h.dataPath()));
    QVERIFY2(file.contains(QStringLiteral("备份前改的")) && file.contains(QStringLiteral("外来")), qPrintable(file));

    // The end of the desktop session: nobody to ask; the table goes beside it.
    append();
    h.table.setCell(0, Column::Remark, u"注销前改的");
    const QByteArray theirs = readAll(h.dataPath());
    QVERIFY(h.window->saveQuietly());
    QCOMPARE(readAll(h.dataPath()), theirs);
    const QString aside = h.dir.filePath(QStringLiteral("data-另存-20140301-090507.xls"));
    QVERIFY2(decodeGb(readAll(aside)).contains(QStringLiteral("注销前改的")),
             qPrintable(dataDirectoryFiles(h.dir).join(u' ')));
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 0);
}

void TestKeeping::ownEncoding_isToldAndKeptUnlessChanged_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("told"); // the notice's encoding; empty: no notice
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("change"); // the user chooses GB18030

    const QString rows = twoCustomers();
    const QByteArray utf16 = "\xFF\xFE" + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(rows));
    for (const bool change : {false, true}) {
        const char *choice = change ? "改用 GB18030" : "保持";
        QTest::addRow("UTF-8 with a BOM, %s", choice) << "\xEF\xBB\xBF" + rows.toUtf8() << u"UTF-8（带 BOM）"_qs
                                                      << u"文件开头有 UTF-8 的字节顺序标记（BOM）"_qs << change;
        QTest::addRow("UTF-16 LE, %s", choice)
            << utf16 << u"UTF-16 LE"_qs << u"文件开头有 UTF-16 LE 的字节顺序标记（BOM）"_qs << change;
        QTest::addRow("plain UTF-8, %s", choice)
            << rows.toUtf8() << u"UTF-8"_qs << u"文件中的文字都是 UTF-8 编码"_qs << change;
    }
    QTest::newRow("GB18030: nothing to tell")
        << QByteArray(QStringEncoder("GB18030").encode(rows)) << QString() << QString() << false;
}

void TestKeeping::ownEncoding_isToldAndKeptUnlessChanged()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, told);
    QFETCH(QString, reason);
    QFETCH(bool, change);

    Harness h(file);
    QCOMPARE(h.table.rowCount(), 2);
    QCOMPARE(h.table.cell(0, Column::Nickname), QStringLiteral("张三"));
    QCOMPARE(h.table.cell(1, Column::Nickname), QStringLiteral("李四"));
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty()); // nothing was lost: no box in the way at start
    auto *notice = h.window->findChild<QToolButton *>(QStringLiteral("encodingNotice"));
    QVERIFY(notice);
    QCOMPARE(notice->isVisibleTo(h.window.get()), !told.isEmpty());
    if (told.isEmpty())
        return;
    QCOMPARE(notice->text(), QStringLiteral("文件编码：%1").arg(told));

    h.fakes.messageBoxes.setNextAnswer(change ? QMessageBox::Yes : QMessageBox::No);
    notice->click();
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    const auto box = h.fakes.messageBoxes.boxes.at(0);
    QCOMPARE(box.title, QStringLiteral("客户数据文件的编码"));
    QVERIFY2(box.text.contains(reason) && box.text.contains(QStringLiteral("不是 settings.ini 中设定的 GB18030")),
             qPrintable(box.text));
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    if (!change) {
        QVERIFY(notice->isVisibleTo(h.window.get()));
        QCOMPARE(readAll(h.dataPath()), file); // nothing saved for the question
        // A change is saved in the file's own encoding, its BOM kept.
        h.table.setCell(1, Column::Remark, u"老客户");
        h.window->close();
        const QString want = twoCustomers(u"老客户"_qs);
        const QByteArray saved = readAll(h.dataPath());
        const QByteArray wanted = file.startsWith("\xFF\xFE")
            ? QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(want))
            : file.left(file.startsWith("\xEF") ? 3 : 0) + want.toUtf8();
        QCOMPARE(saved, wanted);
        return;
    }
    // Saved in GB18030 at once, and the notice is gone, at the next start too.
    QVERIFY(!notice->isVisibleTo(h.window.get()));
    QCOMPARE(readAll(h.dataPath()), QByteArray(QStringEncoder("GB18030").encode(twoCustomers())));
    store::CustomerTable again;
    FakePlatform fakes;
    MainWindow next(again, localSettings(), h.dir.path(), fakes.platform);
    QCOMPARE(again.cell(0, Column::Nickname), QStringLiteral("张三"));
    QVERIFY(!next.findChild<QToolButton *>(QStringLiteral("encodingNotice"))->isVisibleTo(&next));
}

void TestKeeping::outsideVersionTaken_keepsItsEncoding_data()
{
    QTest::addColumn<QByteArray>("ours");
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<QString>("told"); // the notice's encoding afterwards; empty: none

    const auto utf16 = [](const QString &text) -> QByteArray {
        return "\xFF\xFE" + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(text));
    };
    const auto utf8Bom = [](const QString &text) -> QByteArray { return "\xEF\xBB\xBF" + text.toUtf8(); };
    const auto gb
        = [](const QString &text) -> QByteArray { return QByteArray(QStringEncoder("GB18030").encode(text)); };
    const QString rows = twoCustomers();
    const QString more = rows + u"\t王五\t24680" + QString(8, u'\t') + u"\r\n";
    // Another program saved the file in an encoding of its own; the user takes it.
    QTest::newRow("UTF-16 over, UTF-8 taken") << utf16(rows) << utf8Bom(more) << u"UTF-8（带 BOM）"_qs;
    QTest::newRow("GB18030 over, UTF-16 taken") << gb(rows) << utf16(more) << u"UTF-16 LE"_qs;
    QTest::newRow("UTF-8 over, GB18030 taken") << utf8Bom(rows) << gb(more) << QString();
}

void TestKeeping::outsideVersionTaken_keepsItsEncoding()
{
    QFETCH(QByteArray, ours);
    QFETCH(QByteArray, theirs);
    QFETCH(QString, told);

    // 用外部的版本 takes the other program's file as it is: its customers, and
    // the encoding it is written in, which that program reads. Saving them
    // in the encoding this run had read would turn its file into noise for it.
    Harness h(ours);
    QCOMPARE(h.table.rowCount(), qsizetype(2));
    h.table.setCell(0, Column::Remark, u"我的");
    h.window->runAutosave();
    h.window->waitForAutosave();
    QFile f(h.dir.filePath(QStringLiteral("data.xls.tmp")));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(theirs) == theirs.size());
    f.close();
    QVERIFY(::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(h.dataPath()).constData()) == 0);
    h.table.setCell(1, Column::Remark, u"又改");
    h.window->runAutosave();
    h.window->waitForAutosave();
    QCoreApplication::processEvents();
    QWidget *dialog = outsideDialog();
    QVERIFY(dialog);
    dialog->findChild<QPushButton *>(QStringLiteral("cmdTakeOutside"))->click();
    QCOMPARE(h.table.rowCount(), qsizetype(3));
    auto *notice = h.window->findChild<QToolButton *>(QStringLiteral("encodingNotice"));
    QCOMPARE(notice->isVisibleTo(h.window.get()), !told.isEmpty());
    if (!told.isEmpty())
        QCOMPARE(notice->text(), QStringLiteral("文件编码：%1").arg(told));

    // The next change is written in the other program's encoding, its mark too.
    h.table.setCell(2, Column::Remark, u"之后");
    h.window->close();
    const QByteArray saved = readAll(h.dataPath());
    const QString want = twoCustomers() + u"\t王五\t24680\t之后" + QString(7, u'\t') + u"\r\n";
    const QByteArray wanted = theirs.startsWith("\xFF\xFE")
        ? "\xFF\xFE" + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(want))
        : theirs.startsWith("\xEF") ? "\xEF\xBB\xBF" + want.toUtf8()
                                    : QByteArray(QStringEncoder("GB18030").encode(want));
    QCOMPARE(saved, wanted);
}

void TestKeeping::outsideChange_setAsideFailing_asksBeforeTheExit()
{
    // Nobody chose at exit, so this run's customers go beside the other
    // program's file; when that copy cannot be written either (a full disk, a
    // file-size limit, here the folder gone) the program once said so and ended,
    // the changes lost. Now it asks, as for any save at exit: 重试 or 不保存退出.
    Harness h(gbLines({QStringLiteral("\t张三\t10001\t\t\t\t\t\t\t\t")}));
    const QByteArray outsider = gbLines({QStringLiteral("\t外来\t20002\t\t\t\t\t\t\t\t")});
    QVERIFY(appendTo(h.dataPath(), outsider));
    h.table.setCell(0, Column::Remark, u"我的修改");
    h.window->runAutosave();
    h.window->waitForAutosave();
    QCoreApplication::processEvents();
    QVERIFY(outsideDialog());
    outsideDialog()->findChild<QPushButton *>(QStringLiteral("cmdLater"))->click();

    const QString dir = h.dir.path();
    QVERIFY(QDir().rename(dir, dir + QStringLiteral(".away")));
    answerOutsideDialogSoon(QStringLiteral("cmdLater"));
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::Discard);
    h.window->close();
    QDir().rename(dir + QStringLiteral(".away"), dir);
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    const auto box = h.fakes.messageBoxes.boxes.at(0);
    QCOMPARE(box.buttons, QMessageBox::Retry | QMessageBox::Discard);
    QVERIFY2(box.text.contains(QStringLiteral("没能另存")) && box.text.contains(QStringLiteral("文件夹不存在")),
             qPrintable(box.text));
    for (const auto button : {QMessageBox::Retry, QMessageBox::Discard})
        QVERIFY2(box.text.contains(QStringLiteral("点“%1”").arg(platform::standardButtonText(button))),
                 qPrintable(box.text));
}

void TestKeeping::outsideChange_secondOne_asksAgain()
{
    // Settled once, another program changes the file again later in the run:
    // the dialog comes again (it once stayed away, only the red notice showing).
    Harness h(gbLines({QStringLiteral("\t张三\t10001\t\t\t\t\t\t\t\t")}));
    for (const char *qq : {"20001", "20002"}) {
        const QByteArray outsider = gbLines({QStringLiteral("\t外来\t%1\t\t\t\t\t\t\t\t").arg(QLatin1String(qq))});
        QVERIFY(appendTo(h.dataPath(), outsider));
        h.table.setCell(0, Column::Remark, QString::fromLatin1(qq));
        h.window->runAutosave();
        h.window->waitForAutosave();
        QCoreApplication::processEvents();
        QVERIFY2(outsideDialog(), qq);
        outsideDialog()->findChild<QPushButton *>(QStringLiteral("cmdMerge"))->click();
        QVERIFY(!outsideDialog());
        QVERIFY(decodeGb(readAll(h.dataPath())).contains(QLatin1String(qq)));
    }
    QCOMPARE(h.table.rowCount(), qsizetype(3));
}

void TestKeeping::outsideChange_notKeptAsAVersion_isNotWrittenOver_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("carriedOut");
    // The dialog promises the other program's file is kept as a version first;
    // where it cannot be (here a file named 历史版本 in the folder's place; a full
    // disk without hard links), nothing is written over it. Taking it up writes
    // nothing over it, so that may go on.
    QTest::newRow("保留我的") << QStringLiteral("cmdKeepMine") << false;
    QTest::newRow("合并进来") << QStringLiteral("cmdMerge") << false;
    QTest::newRow("用外部的版本") << QStringLiteral("cmdTakeOutside") << true;
}

void TestKeeping::outsideChange_notKeptAsAVersion_isNotWrittenOver()
{
    QFETCH(QString, answer);
    QFETCH(bool, carriedOut);
    Harness h(gbLines({QStringLiteral("\t张三\t10001\t\t\t\t\t\t\t\t")}));
    QVERIFY(QDir(h.dir.filePath(QStringLiteral("历史版本"))).removeRecursively());
    QFile blocker(h.dir.filePath(QStringLiteral("历史版本")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray outsider = gbLines({QStringLiteral("\t外来\t20002\t别的程序的\t\t\t\t\t\t\t")});
    QVERIFY(appendTo(h.dataPath(), outsider));
    const QByteArray theirs = readAll(h.dataPath());
    h.table.setCell(0, Column::Remark, u"我的修改");
    h.window->runAutosave();
    h.window->waitForAutosave();
    QCoreApplication::processEvents();
    mainwin::OutsideChangeDialog *dialog
        = testing::latestWindow<mainwin::OutsideChangeDialog>(*h.window, "frmOutsideChange");
    QVERIFY(dialog && dialog->isVisible());
    dialog->findChild<QPushButton *>(answer)->click();
    QCOMPARE(readAll(h.dataPath()), theirs);
    QCOMPARE(dialog->isVisible(), !carriedOut);
    QCOMPARE(h.window->dataKeeper()->outsideChanged(), !carriedOut);
    if (!carriedOut)
        QVERIFY2(dialog->text().contains(QStringLiteral("没能先存为“外部修改”历史版本"))
                     && dialog->text().contains(QStringLiteral("不是文件夹")),
                 qPrintable(dialog->text()));
}

void TestKeeping::outsideChange_sessionEndDuringBackupsQuestion_opensNoBrowser()
{
    // 备份 asks about another program's change first; the session ends while it
    // asks (SIGTERM: the box returns at once). The program is ending: the backup's
    // browser window must not open on the way out.
    Harness h(gbLines({QStringLiteral("\t张三\t10001\t\t\t\t\t\t\t\t")}));
    const QByteArray outsider = gbLines({QStringLiteral("\t外来\t20002\t\t\t\t\t\t\t\t")});
    QVERIFY(appendTo(h.dataPath(), outsider));
    h.table.setCell(0, Column::Remark, u"我的修改");
    QTimer::singleShot(0, [&h]() {
        h.window->endSession();
        if (QWidget *dialog = outsideDialog())
            dialog->findChild<QPushButton *>(QStringLiteral("cmdLater"))->click();
    });
    h.click("cmduploaddata");
    QVERIFY(!testing::latestWindow<services::UploadDataWindow>(*h.window, "frmUploadData"));
    QVERIFY(decodeGb(readAll(h.dir.filePath(QStringLiteral("data-另存-20140301-090507.xls"))))
                .contains(QStringLiteral("我的修改")));
}

QTEST_MAIN(TestKeeping)
#include "tst_keeping.moc"
