// The data file changed by another program while the program runs: every way of
// saving checks first and writes over nothing it has not seen; the same bytes
// under a new identity (touched, hard-linked) are no change.
#include "importing/OutsideMerge.h"
#include "store/CustomerTable.h"
#include "store/DataKeeper.h"
#include "store/FileState.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

using store::CustomerRow;
using store::CustomerTable;
using store::DataKeeper;

namespace {

QByteArray line(const char *nickname, const char *qq)
{
    return QByteArray("\t") + nickname + '\t' + qq + QByteArray(8, '\t') + "\r\n";
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool appendTo(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::Append) && f.write(bytes) == bytes.size();
}

/// What another program does to the file. Returns what the file holds then, or
/// "(none)" / "(not a file)".
QByteArray actOn(const QString &data, const QString &how)
{
    const QByteArray outside = line("外来", "20002");
    if (how == u"append") {
        appendTo(data, outside);
    } else if (how == u"rename over") {
        // As editors save: a new file written beside, renamed over the old.
        const QString fresh = data + QStringLiteral(".new");
        writeAll(fresh, readAll(data) + outside);
        QFile::remove(data);
        QFile::rename(fresh, data);
    } else if (how == u"truncate") {
        QFile f(data);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    } else if (how == u"same size, other bytes") {
        QByteArray bytes = readAll(data);
        bytes.replace("10001", "10009");
        QFile f(data);
        f.open(QIODevice::ReadWrite);
        f.write(bytes);
    } else if (how == u"directory") {
        QFile::remove(data);
        QDir().mkdir(data);
        return "(not a file)";
    } else if (how == u"fifo") {
        QFile::remove(data);
        mkfifo(QFile::encodeName(data).constData(), 0644);
        return "(not a file)";
    } else if (how == u"delete") {
        QFile::remove(data);
        return "(none)";
    } else if (how == u"touch") {
        // Same bytes, new times: no change.
        const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        utimensat(AT_FDCWD, QFile::encodeName(data).constData(), times, 0);
    } else if (how == u"hard link") {
        // As the version keeper does: the change time moves, the bytes stay.
        ::link(QFile::encodeName(data).constData(), QFile::encodeName(data + QStringLiteral(".hard")).constData());
    } else if (how == u"same bytes, renamed over") {
        const QString fresh = data + QStringLiteral(".new");
        writeAll(fresh, readAll(data));
        QFile::rename(fresh, data);
    }
    return readAll(data);
}

} // namespace

class TestOutsideChange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everySave_writesOverNothingUnseen_data();
    void everySave_writesOverNothingUnseen();
    void fileMadeWhereThereWasNone_isAnOutsideChange();
    void settling_keepMineOrTakeTheirs();
    void changeDuringTheAutosave_isCaughtBeforeTheRename();
    void changedSinceSaved_namesWhatThisRunChanged();
    void fileState_hashAndIdentity();
    void fullOrReadOnlyDisk_losesNothing();
    void merge_takesTheOtherProgramsChangesOnly_data();
    void merge_takesTheOtherProgramsChangesOnly();
};

void TestOutsideChange::everySave_writesOverNothingUnseen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("save");
    QTest::addColumn<bool>("isChange");

    // clang-format off
    const std::pair<const char *, bool> acts[] = {
        {"append", true}, {"rename over", true}, {"truncate", true}, {"same size, other bytes", true},
        {"directory", true}, {"fifo", true},
        // Nothing a save could overwrite, or the same bytes: the save goes ahead.
        {"delete", false}, {"touch", false}, {"hard link", false}, {"same bytes, renamed over", false},
    };
    // clang-format on
    for (const auto &[how, isChange] : acts)
        for (const char *save : {"autosave", "flush", "session end"})
            QTest::addRow("%s, %s", how, save) << QString::fromUtf8(how) << QString::fromLatin1(save) << isChange;
}

void TestOutsideChange::everySave_writesOverNothingUnseen()
{
    QFETCH(QString, how);
    QFETCH(QString, save);
    QFETCH(bool, isChange);

    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    QVERIFY(writeAll(data, line("老客户", "10001")));
    CustomerTable table;
    DataKeeper keeper(table, data, "UTF-8");
    keeper.open(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    QSignalSpy outside(&keeper, &DataKeeper::outsideChangeFound);

    // A save of ours first: what the keeper knows is what it wrote, not what it read.
    table.setCell(0, store::Column::Remark, QStringLiteral("第一次"));
    keeper.runAutosave();
    keeper.waitForAutosave();
    QVERIFY(!keeper.outsideChanged());
    const QByteArray ours = readAll(data);
    QVERIFY(ours.contains("第一次"));

    const QByteArray theirs = actOn(data, how);
    table.setCell(0, store::Column::Remark, QStringLiteral("第二次"));
    QString aside;
    if (save == u"autosave") {
        keeper.runAutosave();
        keeper.waitForAutosave();
    } else if (save == u"flush") {
        QString error;
        QCOMPARE(keeper.flush(&error), !isChange);
        if (isChange)
            QVERIFY2(error.contains(QStringLiteral("别的程序")), qPrintable(error));
    } else {
        QVERIFY(keeper.flushOrSetAside(QDateTime(QDate(2026, 1, 1), QTime(18, 0)), &aside));
    }
    QCOMPARE(keeper.outsideChanged(), isChange);
    QCOMPARE(outside.size(), isChange ? 1 : 0);
    if (!isChange) {
        QVERIFY(readAll(data).contains("第二次"));
        return;
    }
    if (save == u"session end") {
        // Nobody to ask: this run's table goes beside it, once for the same table.
        QCOMPARE(aside, dir.filePath(QStringLiteral("data-另存-20260101-180000.xls")));
        QVERIFY(readAll(aside).contains("第二次"));
        QString again;
        QVERIFY(keeper.flushOrSetAside(QDateTime(QDate(2026, 1, 1), QTime(18, 0)), &again));
        QCOMPARE(again, QString());
    }
    // Nothing written over it; autosave stays off until it is settled.
    auto untouched = [&] { return theirs == "(not a file)" ? !QFileInfo(data).isFile() : readAll(data) == theirs; };
    QVERIFY(untouched());
    table.setCell(0, store::Column::Remark, QStringLiteral("第三次"));
    QVERIFY(!keeper.autosaveTimer()->isActive());
    keeper.runAutosave();
    keeper.waitForAutosave();
    QVERIFY(!keeper.flush());
    QVERIFY(untouched());
}

void TestOutsideChange::fileMadeWhereThereWasNone_isAnOutsideChange()
{
    // Started on an empty data directory; the user copies their file in while the
    // program runs: the first autosave must not replace it with the empty list.
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    CustomerTable table;
    DataKeeper keeper(table, data, "UTF-8");
    keeper.open(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    QVERIFY(writeAll(data, line("拷进来的", "30003")));
    table.appendRow(CustomerRow::fromCells({QString(), QStringLiteral("新"), QStringLiteral("10001")}));
    keeper.runAutosave();
    keeper.waitForAutosave();
    QVERIFY(keeper.outsideChanged());
    QCOMPARE(readAll(data), line("拷进来的", "30003"));
}

void TestOutsideChange::settling_keepMineOrTakeTheirs()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    QVERIFY(writeAll(data, line("老客户", "10001")));
    CustomerTable table;
    DataKeeper keeper(table, data, "UTF-8");
    keeper.open(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    QVERIFY(appendTo(data, line("外来", "20002")));
    QVERIFY(keeper.checkForOutsideChange());

    // What the owner shows: the file as it is now.
    CustomerTable outside;
    store::FileState seen;
    QVERIFY(keeper.readFileNow(outside, &seen).ok());
    QCOMPARE(outside.rowCount(), qsizetype(2));
    QVERIFY(seen.hash);

    // Changed again while the user looked: keeping mine is refused, still unsettled.
    QVERIFY(appendTo(data, line("又来", "30003")));
    QVERIFY(!keeper.keepMineOver(seen));
    QVERIFY(keeper.outsideChanged());
    QVERIFY(keeper.readFileNow(outside, &seen).ok());
    // A touch since is no change: keeping mine goes ahead and the save writes.
    const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    utimensat(AT_FDCWD, QFile::encodeName(data).constData(), times, 0);
    QVERIFY(keeper.keepMineOver(seen));
    QVERIFY(!keeper.outsideChanged());
    QVERIFY(keeper.flush());
    QCOMPARE(readAll(data), line("老客户", "10001"));

    // Taking theirs: the table holds the file, nothing waits to be saved, and a
    // later change is saved as usual.
    QVERIFY(appendTo(data, line("外来", "20002")));
    QVERIFY(keeper.checkForOutsideChange());
    auto fresh = std::make_unique<CustomerTable>();
    const store::LoadResult taken = keeper.readFileNow(*fresh, &seen);
    QVERIFY(taken.ok());
    table.takeRowsOf(*fresh);
    keeper.takeOutsideFile(seen, taken);
    QVERIFY(!keeper.outsideChanged() && !keeper.hasUnsavedChanges());
    bool everything = true;
    QCOMPARE(keeper.changedSinceSaved(&everything), QSet<QString>());
    QVERIFY(!everything);
    table.setCell(1, store::Column::Remark, QStringLiteral("后来改的"));
    QVERIFY(keeper.flush());
    QVERIFY(readAll(data).contains("后来改的"));
}

void TestOutsideChange::changeDuringTheAutosave_isCaughtBeforeTheRename()
{
    // The check that counts is the one just before the rename, on the save's own
    // thread: here another program writes while the autosave encodes.
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    QVERIFY(writeAll(data, line("老客户", "10001")));
    CustomerTable table;
    DataKeeper keeper(table, data, "UTF-8");
    keeper.open(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    table.setCell(0, store::Column::Remark, QStringLiteral("改过"));
    // aboutToSave comes on the window's thread after the first check, before the
    // thread starts: the last moment the test can act before the rename.
    QObject::connect(&keeper, &DataKeeper::aboutToSave, [&] { appendTo(data, line("外来", "20002")); });
    keeper.runAutosave();
    keeper.waitForAutosave();
    QVERIFY(keeper.outsideChanged());
    QCOMPARE(readAll(data), line("老客户", "10001") + line("外来", "20002"));
    // What was written is gone again: no temporary file left beside.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("data.xls")});
}

void TestOutsideChange::changedSinceSaved_namesWhatThisRunChanged()
{
    // What the merge of another program's change must leave as this run has it.
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    QVERIFY(writeAll(data, line("甲", "10001") + line("乙", "10002") + line("丙", "10003") + line("丁", "10004")));
    CustomerTable table;
    DataKeeper keeper(table, data, "UTF-8");
    keeper.open(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    auto changed = [&](bool expectEverything = false) {
        bool everything = !expectEverything;
        QStringList numbers = keeper.changedSinceSaved(&everything).values();
        numbers.sort();
        return everything == expectEverything ? numbers : QStringList {QStringLiteral("(everything?)")};
    };
    auto rowOf = [&](const char *qq) {
        for (qsizetype r = 0; r < table.rowCount(); ++r)
            if (table.cell(r, store::Column::Qq) == QLatin1String(qq))
                return r;
        return qsizetype(-1);
    };
    table.sortByColumn(store::Column::Nickname, Qt::DescendingOrder); // an order is no change of a customer
    QCOMPARE(changed(), QStringList());
    table.setCell(rowOf("10001"), store::Column::Remark, QStringLiteral("改"));
    table.setCell(rowOf("10004"), store::Column::Qq, QStringLiteral("20004")); // the old number and the new
    table.removeRow(rowOf("10003"));
    table.appendRow(CustomerRow::fromCells({QString(), QStringLiteral("戊"), QStringLiteral("10005")}));
    QCOMPARE(changed(),
             (QStringList {QStringLiteral("10001"), QStringLiteral("10003"), QStringLiteral("10004"),
                           QStringLiteral("10005"), QStringLiteral("20004")}));
    // A save refused keeps them; one that wrote them forgets them, but not a change
    // made while it ran.
    QVERIFY(appendTo(data, line("外来", "30003")));
    keeper.runAutosave();
    keeper.waitForAutosave();
    QVERIFY(keeper.outsideChanged());
    QCOMPARE(changed().size(), 5);
    store::FileState seen;
    CustomerTable outside;
    keeper.readFileNow(outside, &seen);
    QVERIFY(keeper.keepMineOver(seen));
    keeper.runAutosave();
    table.setCell(rowOf("20004"), store::Column::Remark, QStringLiteral("保存时改的"));
    keeper.waitForAutosave();
    QCOMPARE(changed(), QStringList {QStringLiteral("20004")});
    QVERIFY(keeper.flush());
    QCOMPARE(changed(), QStringList());
    // The table replaced whole: every customer counts.
    CustomerTable other;
    other.appendRow(CustomerRow::fromCells({QString(), QStringLiteral("己"), QStringLiteral("10006")}));
    table.takeRowsOf(other);
    QCOMPARE(changed(true), QStringList());
}

void TestOutsideChange::fileState_hashAndIdentity()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    const QByteArray bytes = QByteArray("abc").repeated(1 << 20); // three chunks of a read
    QVERIFY(writeAll(path, bytes));
    store::FileIdentity id;
    const auto hash = store::hashFile(path, &id);
    QVERIFY(hash);
    QCOMPARE(*hash, store::ContentHasher::of(bytes.constData(), bytes.size()));
    store::ContentHasher pieces;
    pieces.add(bytes.constData(), 5);
    pieces.add(bytes.constData() + 5, bytes.size() - 5);
    QCOMPARE(pieces.result(), *hash);
    QCOMPARE(id, store::identityOf(path));
    QCOMPARE(id.size, bytes.size());
    // A pipe is never waited on, and has no hash.
    const QString fifo = dir.filePath(QStringLiteral("p"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QVERIFY(!store::hashFile(fifo, &id));
    QCOMPARE(id.type, store::FileIdentity::Type::Other);
    // A link to nothing is something in the name's place; no name is nothing.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("l"))));
    QVERIFY(store::identityOf(dir.filePath(QStringLiteral("l"))).exists());
    QVERIFY(!store::identityOf(dir.filePath(QStringLiteral("none"))).exists());
}

void TestOutsideChange::fullOrReadOnlyDisk_losesNothing()
{
    // QQC_SMALL_FS is a file system of 1 MB made for this test (on-small-fs.sh).
    const QString small = qEnvironmentVariable("QQC_SMALL_FS");
    if (small.isEmpty())
        QSKIP("needs a small file system of its own: run through on-small-fs.sh");
    const QString data = small + QStringLiteral("/data.xls");
    QVERIFY(writeAll(data, line("老客户", "10001")));
    CustomerTable table;
    DataKeeper keeper(table, data, "UTF-8");
    keeper.open(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    QVERIFY(appendTo(data, line("外来", "20002")));
    const QByteArray theirs = readAll(data);
    table.setCell(0, store::Column::Remark, QStringLiteral("我的"));

    // The disk full: nothing beside it can be written either; the file stays theirs.
    {
        QFile filler(small + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size()) { }
    }
    QString aside;
    QString error;
    QVERIFY(!keeper.flushOrSetAside(QDateTime(QDate(2026, 1, 1), QTime(18, 0)), &aside, &error));
    QVERIFY2(error.contains(QStringLiteral("磁盘空间已满")), qPrintable(error));
    QCOMPARE(readAll(data), theirs);
    QVERIFY(keeper.outsideChanged());
    QFile::remove(small + QStringLiteral("/filler"));

    // Read-only: keeping mine is allowed, and the save says why it cannot write.
    QCOMPARE(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), small}),
             0);
    store::FileState seen;
    CustomerTable outside;
    QVERIFY(keeper.readFileNow(outside, &seen).ok());
    QCOMPARE(outside.rowCount(), qsizetype(2));
    QVERIFY(keeper.keepMineOver(seen));
    QVERIFY(!keeper.flush(&error));
    QVERIFY2(error.contains(QStringLiteral("只读")), qPrintable(error));
    QCOMPARE(readAll(data), theirs);
    QCOMPARE(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,rw"), small}),
             0);
    QVERIFY(keeper.flush(&error));
    QVERIFY(readAll(data).contains("我的"));
    QCOMPARE(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("data.xls")});
}

void TestOutsideChange::merge_takesTheOtherProgramsChangesOnly_data()
{
    QTest::addColumn<QStringList>("ours");
    QTest::addColumn<QStringList>("outside");
    QTest::addColumn<QStringList>("changedHere");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("keptOurs");
    QTest::addColumn<int>("sharedNumber"); // rows of theirs left out: more than one customer has the number

    // Each row "qq remark"; the file as last saved held 1 and 2 with remark "a".
    // keptOurs: rows of theirs that differ from this table where this run changed
    // the customer (whether they changed it too cannot be told, nor matters).
    const QStringList saved {QStringLiteral("1 a"), QStringLiteral("2 a")};
    // clang-format off
    QTest::newRow("they added one") << saved << (saved + QStringList {QStringLiteral("3 新")}) << QStringList()
                                    << QStringList {QStringLiteral("1 a"), QStringLiteral("2 a"), QStringLiteral("3 新")} << 0 << 0;
    QTest::newRow("they changed one") << saved << QStringList {QStringLiteral("1 a"), QStringLiteral("2 他们改")} << QStringList()
                                      << QStringList {QStringLiteral("1 a"), QStringLiteral("2 他们改")} << 0 << 0;
    QTest::newRow("both changed one: ours stays")
        << QStringList {QStringLiteral("1 a"), QStringLiteral("2 我改")} << QStringList {QStringLiteral("1 a"), QStringLiteral("2 他们改")}
        << QStringList {QStringLiteral("2")} << QStringList {QStringLiteral("1 a"), QStringLiteral("2 我改")} << 1 << 0;
    QTest::newRow("we removed one: not brought back")
        << QStringList {QStringLiteral("1 a")} << saved << QStringList {QStringLiteral("2")} << QStringList {QStringLiteral("1 a")} << 1 << 0;
    QTest::newRow("we removed one they changed: stays removed")
        << QStringList {QStringLiteral("1 a")} << QStringList {QStringLiteral("1 a"), QStringLiteral("2 他们改")}
        << QStringList {QStringLiteral("2")} << QStringList {QStringLiteral("1 a")} << 1 << 0;
    QTest::newRow("both added the same number: ours stays")
        << (saved + QStringList {QStringLiteral("3 我加")}) << (saved + QStringList {QStringLiteral("3 他们加")})
        << QStringList {QStringLiteral("3")} << (saved + QStringList {QStringLiteral("3 我加")}) << 1 << 0;
    QTest::newRow("we changed one, they added one")
        << QStringList {QStringLiteral("1 我改"), QStringLiteral("2 a")} << (saved + QStringList {QStringLiteral("3 新")})
        << QStringList {QStringLiteral("1")} << QStringList {QStringLiteral("1 我改"), QStringLiteral("2 a"), QStringLiteral("3 新")} << 1 << 0;
    QTest::newRow("everything changed here (a restore): only new numbers")
        << saved << QStringList {QStringLiteral("1 他们改"), QStringLiteral("2 a"), QStringLiteral("3 新")} << QStringList {QStringLiteral("*")}
        << QStringList {QStringLiteral("1 a"), QStringLiteral("2 a"), QStringLiteral("3 新")} << 1 << 0;
    // Two customers with one number (a file may hold them): matched by the number,
    // their change once went into both, or the one they added over the one there.
    QTest::newRow("two of ours share a number, they changed one: neither is overwritten")
        << QStringList {QStringLiteral("1 a"), QStringLiteral("2 a"), QStringLiteral("2 b")}
        << QStringList {QStringLiteral("1 a"), QStringLiteral("2 a"), QStringLiteral("2 他们改")} << QStringList()
        << QStringList {QStringLiteral("1 a"), QStringLiteral("2 a"), QStringLiteral("2 b")} << 0 << 1;
    QTest::newRow("they added one with a number in use: ours is not overwritten")
        << saved << (saved + QStringList {QStringLiteral("2 新")}) << QStringList() << saved << 0 << 1;
    // clang-format on
}

void TestOutsideChange::merge_takesTheOtherProgramsChangesOnly()
{
    QFETCH(QStringList, ours);
    QFETCH(QStringList, outside);
    QFETCH(QStringList, changedHere);
    QFETCH(QStringList, expected);
    QFETCH(int, keptOurs);
    QFETCH(int, sharedNumber);

    auto fill = [](CustomerTable &table, const QStringList &rows) {
        for (const QString &r : rows) {
            const QStringList parts = r.split(u' ');
            table.appendRow(CustomerRow::fromCells(
                {QString(), QStringLiteral("客户") + parts[0], QStringLiteral("1000") + parts[0], parts[1]}));
        }
    };
    CustomerTable table;
    CustomerTable theirs;
    fill(table, ours);
    fill(theirs, outside);
    const bool everything = changedHere == QStringList {QStringLiteral("*")};
    QSet<QString> numbers;
    for (const QString &n : changedHere)
        numbers.insert(QStringLiteral("1000") + n);
    importing::OutsideMerge merge = importing::planOutsideMerge(table.snapshot(), theirs.snapshot(), numbers,
                                                                everything, QStringLiteral("2026-1-1 9:00"));
    QCOMPARE(merge.keptOurs, qsizetype(keptOurs));
    QCOMPARE(merge.sharedNumber, qsizetype(sharedNumber));
    QVERIFY(merge.plan->apply(table));
    QStringList got;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        got << table.cell(r, store::Column::Qq).mid(4) + u' ' + table.cell(r, store::Column::Remark);
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestOutsideChange)
#include "tst_outsidechange.moc"
