// 历史版本… through the real window: the versions listed, one compared with the
// table, restored; a damaged file listed as unreadable.
#include "history/VersionFile.h"
#include "history/VersionKeeper.h"
#include "mainwin/HistoryWindow.h"
#include "store/DataKeeper.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace testing;

namespace {

// Builds one line of a data file: an empty first cell, the nickname, the QQ number, the remark,
// then seven tabs for the empty cells after it. That makes ten tabs and so eleven cells. The tests
// compare whole files byte for byte, so the number of tabs must match what the program writes.
QByteArray customerLine(const char *nickname, const char *qq, const char *remark = "")
{
    return gbLines({QString() + u'\t' + QString::fromUtf8(nickname) + u'\t' + QString::fromLatin1(qq) + u'\t'
                    + QString::fromUtf8(remark) + QString(7, u'\t')});
}

} // namespace

// Each test builds its own Harness, so no file, version or undo step passes from one to the next.
// Saving, comparing and restoring may go on after the call that started them, which is why the
// tests wait before they read a result.
class TestHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restore_throughTheWindow();
    void keepFailure_showsInRedAndTheSaveGoesOn();
};

void TestHistory::restore_throughTheWindow()
{
    // Kept as bytes because the file must come back to exactly this after the restore, and again
    // after 重做.
    const QByteArray original
        = customerLine("甲", "1001") + customerLine("乙", "1002", "老客户") + customerLine("丙", "1003");
    Harness h(original);
    MainWindow &w = *h.window;
    // Changes and a save: the file as it was becomes the first version.
    w.table().appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("丁"), QStringLiteral("1004")}));
    // Row 1 is 乙. With 丁 appended above, the table now differs from the first version by one added
    // and one changed customer, the numbers the comparison must show.
    w.table().setCell(1, store::Column::Remark, QStringLiteral("新客户"));
    QVERIFY(w.keeper().flush());
    // The file with four customers. 撤销 must bring back these same bytes at the end.
    const QByteArray changedFile = readAll(h.dataPath());
    w.versions().waitForDone();
    // Something in the folder that is no version of ours.
    const QString folder = w.versions().folder();
    // The name has the form of a version's name, so the file gets into the list; only its content
    // shows that it cannot be read.
    QFile junk(QDir(folder).filePath(QStringLiteral("20260101-120000-每日-3位.xls.gz")));
    QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not gzip") == 8);
    junk.close();

    w.findChild<QAction *>(QStringLiteral("mnuHistory"))->trigger();
    auto *window = w.findChild<mainwin::HistoryWindow *>(QStringLiteral("frmHistory"));
    QVERIFY(window && window->isVisible());
    auto *versions = window->findChild<QTreeWidget *>(QStringLiteral("lstVersions"));
    auto *restore = window->findChild<QPushButton *>(QStringLiteral("cmdRestore"));
    auto *summary = window->findChild<QLabel *>(QStringLiteral("lblCompare"));
    auto *differences = window->findChild<QTreeWidget *>(QStringLiteral("lstDifferences"));
    // The version kept by the save and the damaged file.
    QCOMPARE(versions->topLevelItemCount(), 2);

    // The damaged file (its time is later: first) is listed as unreadable, and
    // choosing it offers no restore.
    QTreeWidgetItem *damaged = versions->topLevelItem(0);
    QCOMPARE(damaged->text(1), QStringLiteral("无法读取"));
    versions->setCurrentItem(damaged);
    QVERIFY(!restore->isEnabled());
    QVERIFY(summary->text().contains(QStringLiteral("无法读取")));

    // The real one: 3 customers; since then one added and one changed.
    QTreeWidgetItem *kept = versions->topLevelItem(1);
    QCOMPARE(kept->text(2), QStringLiteral("3"));
    versions->setCurrentItem(kept);
    // The comparison ends some time after the choice, so summary and differences are read only
    // when isComparing() is false.
    QVERIFY(QTest::qWaitFor([&]() { return !window->isComparing(); }, 10000));
    QVERIFY2(summary->text().contains(QStringLiteral("新增 1 位客户，删除 0 位，修改 1 位")),
             qPrintable(summary->text()));
    // 甲 and 丙 are the same on both sides and get no row; the changed 乙 comes before the added 丁.
    QCOMPARE(differences->topLevelItemCount(), 2);
    QTreeWidgetItem *changed = differences->topLevelItem(0);
    QCOMPARE(changed->text(0), QStringLiteral("修改"));
    // Column 0 of the list names the kind of difference, so each field stands one column further
    // right than in the table.
    const int remark = 1 + int(store::Column::Remark);
    QCOMPARE(changed->text(remark), QStringLiteral("新客户"));
    QVERIFY(changed->background(remark).style() != Qt::NoBrush);
    QCOMPARE(changed->background(1 + int(store::Column::Nickname)).style(), Qt::NoBrush);
    QCOMPARE(differences->topLevelItem(1)->text(0), QStringLiteral("新增"));

    // 否 changes nothing; 是 restores, keeping the present state first.
    QVERIFY(restore->isEnabled());
    // The answer must be set before the click, because the question is asked while the click is
    // handled.
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::No);
    restore->click();
    QCOMPARE(w.table().rowCount(), qsizetype(4));
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::Yes);
    restore->click();
    QVERIFY(QTest::qWaitFor([&]() { return !w.isRestoring(); }, 10000));
    // 丁, added after the version was kept, is gone again.
    QCOMPARE(w.table().rowCount(), qsizetype(3));
    QCOMPARE(w.table().cell(1, store::Column::Remark), u"老客户");
    QCOMPARE(h.column("ListView1", 1),
             (QStringList {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    QVERIFY2(h.panel(2).contains(QLatin1Char('3')), qPrintable(h.panel(2)));
    w.versions().waitForDone();
    QCoreApplication::processEvents();
    const QList<history::VersionInfo> all = history::listVersions(folder);
    // The damaged file is in this list too, so `readable` is asked before the kind is trusted.
    const auto before = std::find_if(all.begin(), all.end(), [](const history::VersionInfo &v) {
        return v.readable && v.kind == history::VersionKind::BeforeReplace;
    });
    QVERIFY(before != all.end());
    // Four customers: the table as it was just before the restore, not the version that replaced
    // it.
    QCOMPARE(before->customers, qsizetype(4));
    QCOMPARE(versions->topLevelItemCount(), 3); // the list follows
    // The file follows the table.
    QVERIFY(QTest::qWaitFor([&]() { return w.autosaveTimer()->isActive(); }, 1000));
    // The running timer shows that the restore counts as a change to be saved. The save is then
    // started by hand instead of waiting for the timer to run out.
    w.runAutosave();
    w.waitForAutosave();
    QCOMPARE(readAll(h.dataPath()), original);

    // The restore is one step: 撤销 brings back the table it replaced, 重做 the
    // version again, and the file follows each time.
    QAction *undo = w.findChild<QAction *>(QStringLiteral("mnuUndo"));
    QCOMPARE(undo->text(), QStringLiteral("撤销 恢复历史版本"));
    undo->trigger();
    QCOMPARE(w.table().rowCount(), qsizetype(4));
    QCOMPARE(w.table().cell(1, store::Column::Remark), u"新客户");
    // flush() writes the pending change at once, so the file can be read on the next line.
    QVERIFY(w.keeper().flush());
    QCOMPARE(readAll(h.dataPath()), changedFile);
    w.findChild<QAction *>(QStringLiteral("mnuRedo"))->trigger();
    QVERIFY(w.keeper().flush());
    QCOMPARE(readAll(h.dataPath()), original);
}

void TestHistory::keepFailure_showsInRedAndTheSaveGoesOn()
{
    Harness h(customerLine("甲", "1001"));
    MainWindow &w = *h.window;
    // A plain file takes the name of the versions folder, so the folder cannot be made and keeping
    // a version must fail. It has to be there before the first save.
    QFile inTheWay(h.dir.filePath(QStringLiteral("历史版本")));
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    w.table().appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("乙"), QStringLiteral("1002")}));
    QVERIFY(QTest::qWaitFor([&]() { return w.autosaveTimer()->isActive(); }, 1000));
    w.runAutosave();
    w.waitForAutosave();
    auto *state = w.findChild<QLabel *>(QStringLiteral("versionState"));
    QVERIFY(!state->isHidden());
    QVERIFY2(state->text().contains(QStringLiteral("不是文件夹")), qPrintable(state->text()));
    // The new customer reached the data file although no version of the old one could be kept.
    QCOMPARE(readAll(h.dataPath()), customerLine("甲", "1001") + customerLine("乙", "1002"));
    // The save itself went well, so its own label stays hidden; the two failures are told apart.
    QVERIFY(w.findChild<QLabel *>(QStringLiteral("autosaveState"))->isHidden());
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
