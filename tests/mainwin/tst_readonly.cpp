// A data file opened read-only (its directory cannot be written): the list is
// shown, every command that would change it is refused with the reason, the
// status bar says 只读, and nothing is ever written or asked.
#include "mainwin/MainWindow.h"
#include "services/UploadDataWindow.h"
#include "store/CustomerTable.h"
#include "store/DataKeeper.h"
#include "support/Fakes.h"
#include "support/MainWindowHarness.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using mainwin::MainWindow;
using namespace testing;

namespace {

// The tests look for this exact text in the message boxes and the tooltip, so it must reach the
// user unaltered. The path in it is only wording: the data file lies in a temporary directory that
// can be written, so a forbidden write would succeed and show up in the checks.
const QString kWhy = QStringLiteral("不能在数据目录 /media/光盘 中写入：磁盘或文件夹是只读的");

struct ReadOnlyWindow {
    explicit ReadOnlyWindow(const QByteArray &file = {})
    {
        // An empty argument keeps the two default rows, so a test cannot ask for an empty data
        // file this way.
        if (!file.isEmpty())
            bytes = file;
        QFile f(dir.filePath(QStringLiteral("data.xls")));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        // Closing flushes the content to disk before the keeper and the window are built on that
        // path.
        f.close();
        auto keeper = std::make_unique<store::DataKeeper>(table, dir.filePath(QStringLiteral("data.xls")),
                                                          store::DataFormat(store::kDefaultEncoding));
        // This has to come before the window takes over the keeper: the notice that the start test
        // expects is raised while the window is being built.
        keeper->setReadOnly(kWhy);
        window = std::make_unique<MainWindow>(table, std::move(keeper), localSettings(), dir.path(), fakes.platform);
    }
    // Hidden entries are listed too, so a leftover dot file, temporary or lock, makes a comparison
    // of two listings fail.
    QStringList files() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // Joins the rows into one string, so that a single comparison catches a changed cell, a
    // missing or added row and a changed order.
    QString rows() const
    {
        QString all;
        for (qsizetype r = 0; r < table.rowCount(); ++r)
            all += table.rowText(r) + QLatin1Char('\n');
        return all;
    }

    // Keeps exactly what was written to disk, because a test compares the file with it byte for
    // byte at the end.
    QByteArray bytes = gbLines(
        {QStringLiteral("\t张三\t10001\t老客户\t\t\t\t\t\t\t"), QStringLiteral("√\t李四\t10002\t\t\t\t\t\t\t\t")});
    QTemporaryDir dir;
    store::CustomerTable table;
    FakePlatform fakes;
    // Declared last so that it is destroyed first: the window was given the table, the fake
    // platform and the directory's path, which must outlive it.
    std::unique_ptr<MainWindow> window;
};

} // namespace

class TestReadOnly : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void start_showsTheListSaysWhyOnce();
    // Qt Test pairs a slot with its _data slot by name and runs the test once for each row; each
    // run builds its own window, so no refusal carries over to the next.
    void changingCommand_isRefusedWithTheReason_data();
    void changingCommand_isRefusedWithTheReason();
    void everyWayOut_writesNothingAndAsksNothing_data();
    void everyWayOut_writesNothingAndAsksNothing();
    void otherEncoding_isNotChangedWhereNothingIsWritten();
};

void TestReadOnly::start_showsTheListSaysWhyOnce()
{
    ReadOnlyWindow w;
    QCOMPARE(w.table.rowCount(), 2);
    QCOMPARE(w.fakes.messageBoxes.boxes.size(), 1);
    const QString told = w.fakes.messageBoxes.boxes.at(0).text;
    QVERIFY2(told.contains(QStringLiteral("只读")) && told.contains(kWhy), qPrintable(told));
    auto *state = w.window->findChild<QLabel *>(QStringLiteral("readOnlyState"));
    QVERIFY(state);
    // Nothing here calls show(), so isVisible() could be false merely for want of a visible
    // parent; isHidden() tells whether the label itself was hidden.
    QVERIFY(!state->isHidden());
    QVERIFY2(state->text().contains(QStringLiteral("只读")), qPrintable(state->text()));
    QCOMPARE(state->toolTip(), kWhy);
    QVERIFY(!w.window->keeper().mayChange());
}

void TestReadOnly::changingCommand_isRefusedWithTheReason_data()
{
    // Each row carries the command as a callable. A QVERIFY inside one returns from the lambda
    // only, but the failure is still recorded against the running test.
    QTest::addColumn<std::function<void(MainWindow &)>>("command");
    using F = entry::FieldEditor::Field;
    QTest::newRow("添加") << std::function<void(MainWindow &)>(
        [](MainWindow &w) { QVERIFY(!w.hub().openAddDialog()); });
    QTest::newRow("快捷添加") << std::function<void(MainWindow &)>(
        [](MainWindow &w) { QVERIFY(!w.hub().openQuickAdd()); });
    QTest::newRow("编辑备注") << std::function<void(MainWindow &)>(
        [](MainWindow &w) { QVERIFY(!w.hub().openFieldEditor(F::Remark)); });
    QTest::newRow("编辑提醒") << std::function<void(MainWindow &)>(
        [](MainWindow &w) { QVERIFY(!w.hub().openReminderEditor()); });
    // This command and the deletion below have no result that is checked here; their refusal shows
    // in the message box and the unchanged rows.
    QTest::newRow("已处理") << std::function<void(MainWindow &)>([](MainWindow &w) { w.workspace().markHandled(); });
    QTest::newRow("删除") << std::function<void(MainWindow &)>(
        [](MainWindow &w) { w.workspace().deleteMarkedRows(mainwin::CustomerWorkspace::DeleteFrom::Toolbar); });
    // Steps out of the data file's own path, as in /tmp/x/data.xls/../data.xls, which reduces to
    // the data file itself.
    QTest::newRow("导入…") << std::function<void(MainWindow &)>([](MainWindow &w) {
        QVERIFY(!w.hub().openImport(QDir(w.dataFilePath()).filePath(QStringLiteral("../data.xls"))));
    });
    QTest::newRow("恢复历史版本") << std::function<void(MainWindow &)>(
        [](MainWindow &w) { w.restoreVersion(w.dataFilePath()); });
    // settings.ini, where the connection would be kept, lies there too.
    QTest::newRow("连接团队数据库…") << std::function<void(MainWindow &)>([](MainWindow &w) { w.connectTeam(); });
}

void TestReadOnly::changingCommand_isRefusedWithTheReason()
{
    QFETCH(std::function<void(MainWindow &)>, command);
    ReadOnlyWindow w;
    // Gives the commands that work on selected rows something to act on; with no selection they
    // could leave the table alone for that reason and prove nothing.
    w.window->workspace().list(MainWindow::View::All)->selectAll();
    const QString before = w.rows();
    command(*w.window);
    QVERIFY(!w.window->isRestoring());
    // One box from the start and one from the command. A silent refusal would leave 1, and a
    // question asked before the refusal would make 3.
    QCOMPARE(w.fakes.messageBoxes.boxes.size(), 2);
    const QString told = w.fakes.messageBoxes.boxes.last().text;
    QVERIFY2(told.contains(kWhy), qPrintable(told));
    QCOMPARE(w.rows(), before);
    // A running timer would mean that a save was still planned after the refusal.
    QVERIFY(!w.window->autosaveTimer()->isActive());
}

void TestReadOnly::everyWayOut_writesNothingAndAsksNothing_data()
{
    QTest::addColumn<QString>("way");
    // The names are matched as text in the test, where the last branch takes whatever the others
    // do not: a new name without its own branch would run the out-of-memory case.
    for (const char *way : {"autosave", "备份", "session end", "退出", "out of memory"})
        QTest::newRow(way) << QString::fromUtf8(way);
}

void TestReadOnly::everyWayOut_writesNothingAndAsksNothing()
{
    QFETCH(QString, way);
    ReadOnlyWindow w;
    const QStringList files = w.files();
    // The program's own changes (a sort, a reminder's "已提醒") live in the window only.
    w.window->table().setCell(0, store::Column::RemindAt, QStringLiteral("已提醒"));
    // The table now differs from the file, so each way out has something it could write; the
    // change itself must not schedule a save.
    QVERIFY(!w.window->autosaveTimer()->isActive());
    if (way == u"autosave") {
        w.window->runAutosave();
        // Waits for a save that may still be running, so that the checks below cannot look at the
        // directory too early.
        w.window->waitForAutosave();
    } else if (way == u"备份") {
        w.window->backupData();
        QVERIFY(testing::latestWindow<services::UploadDataWindow>(*w.window, "frmUploadData")); // on the file as it is
    } else if (way == u"session end") {
        w.window->endSession();
    } else if (way == u"退出") {
        w.window->quit();
    } else {
        w.window->endForLackOfMemory();
    }
    // The start notice accounts for one box, so leaving adds no question; running out of memory
    // adds a message of its own.
    QCOMPARE(w.fakes.messageBoxes.boxes.size(), way == u"out of memory" ? 2 : 1);
    QCOMPARE(w.files(), files);
    // The listing cannot show a file overwritten in place, so the content is compared as well.
    QVERIFY(readAll(w.dir.filePath(QStringLiteral("data.xls"))) == w.bytes);
}

void TestReadOnly::otherEncoding_isNotChangedWhereNothingIsWritten()
{
    // The notice of a UTF-8 file offers to save it in GB18030: read-only, that
    // save can never happen, so the offer is refused with the reason instead of
    // the notice going as if the file had been saved so.
    ReadOnlyWindow w("\xEF\xBB\xBF" + QStringLiteral("\t张三\t10001\t\t\t\t\t\t\t\t\r\n").toUtf8());
    auto *notice = w.window->findChild<QToolButton *>(QStringLiteral("encodingNotice"));
    QVERIFY(notice && notice->isVisibleTo(w.window.get()));
    // Must be set before the click: were the offer to be asked after all, it would be accepted and
    // the checks on the encoding would fail.
    w.fakes.messageBoxes.setNextAnswer(QMessageBox::Yes);
    notice->click();
    QCOMPARE(w.fakes.messageBoxes.boxes.size(), 2);
    const QString told = w.fakes.messageBoxes.boxes.last().text;
    QVERIFY2(told.contains(kWhy), qPrintable(told));
    // The notice has to stay, since the file is still in UTF-8.
    QVERIFY(notice->isVisibleTo(w.window.get()));
    QCOMPARE(w.window->dataKeeper()->format().written(), QByteArray("UTF-8"));
    // Closing is one more chance to save; afterwards the directory must still hold the data file
    // alone.
    w.window->close();
    QCOMPARE(w.files(), QStringList {QStringLiteral("data.xls")});
}

QTEST_MAIN(TestReadOnly)
#include "tst_readonly.moc"
