// Versions of the data file: kept before saves and big changes, thinned over
// simulated days, compared by QQ number, read back; damaged files and failures.
#include "history/Gzip.h"
#include "history/VersionCompare.h"
#include "history/VersionFile.h"
#include "history/VersionKeeper.h"
#include "platform/Clock.h"
#include "store/CustomerTable.h"
#include "store/DataKeeper.h"
#include "support/Bombs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <numeric>

#include <sys/stat.h>

using history::VersionInfo;
using history::VersionKind;
using store::Column;
using store::CustomerRow;
using store::CustomerTable;

namespace {

class TestClock final : public platform::Clock
{
public:
    QDateTime now() const override { return moment; }
    QDateTime moment = QDateTime(QDate(2026, 1, 1), QTime(9, 0));
};

CustomerRow customer(const QString &nickname, const QString &qq, const QString &remark = {})
{
    return CustomerRow::fromCells({QString(), nickname, qq, remark});
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray line(const QString &nickname, const QString &qq)
{
    return (QString() + u'\t' + nickname + u'\t' + qq + QString(8, u'\t') + QStringLiteral("\r\n")).toUtf8();
}

/// One run of the program on a data directory: the table, its keeper, versions.
struct Run {
    Run(const QString &dir, const platform::Clock &clock, history::VersionLimits limits = {})
        : keeper(table, QDir(dir).filePath(QStringLiteral("data.xls")), store::DataFormat("UTF-8"))
    {
        keeper.setAutosave(false);
        keeper.open(clock.now());
        versions = std::make_unique<history::VersionKeeper>(keeper, table, clock, limits);
        failures = std::make_unique<QSignalSpy>(versions.get(), &history::VersionKeeper::keepFailed);
    }
    /// A change and a save, and the version it may have made written.
    void changeAndSave(const QString &nickname)
    {
        table.appendRow(customer(nickname, QStringLiteral("10001")));
        QVERIFY(keeper.flush());
        versions->waitForDone();
        QCoreApplication::processEvents(); // what the keeper's thread reported
    }

    CustomerTable table;
    store::DataKeeper keeper;
    std::unique_ptr<history::VersionKeeper> versions;
    std::unique_ptr<QSignalSpy> failures;
};

QList<history::VersionInfo> versionsOf(const QString &folder, VersionKind kind)
{
    QList<history::VersionInfo> found;
    for (const history::VersionInfo &v : history::listVersions(folder))
        if (v.readable && v.kind == kind)
            found << v;
    return found;
}

QByteArray gunzip(const QString &path)
{
    history::MappedBytes bytes;
    QString error;
    if (!history::gunzipFile(path, &bytes, &error))
        return QByteArray("(unreadable: ") + error.toUtf8() + ')';
    return QByteArray(bytes.data(), bytes.size());
}

} // namespace

class TestVersions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keptAndThinned_overDaysAndRuns();
    void sizeCap_thinsOldestFirst();
    void bigChange_keepsTheTableFirst_data();
    void bigChange_keepsTheTableFirst();
    void compare_matchesByQqNumber();
    void damagedFiles_areListedUnreadable();
    void gzipBomb_isRefusedWithinABoundOfItsSize();
    void keepFailure_isReportedAndTheSaveGoesOn();
    void fullDisk_failsTheVersionNotTheSave();
    void versionBeforeASave_isWrittenOnlyAfterIt();
    void unchangedRuns_keepNoCopies();
    void exit_leavesWhatIsNotCompressedForTheNextStart();
    void outsideFile_isKeptAsItsOwnKind();
    void fileInUtf16_keptAndCountedAsItWas();
};

void TestVersions::keptAndThinned_overDaysAndRuns()
{
    QTemporaryDir dir;
    TestClock clock;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    const QString folder = dir.filePath(QStringLiteral("历史版本"));

    {
        // The very first save has no earlier file to keep.
        Run first(dir.path(), clock);
        first.changeAndSave(QStringLiteral("day0"));
        QVERIFY(!QFileInfo::exists(folder));
    }
    QByteArray beforeLastSave;
    for (int day = 1; day <= 40; ++day) {
        clock.moment = clock.moment.addDays(1);
        // A morning run: its first save of the day keeps the daily version, and a
        // second save in the same run keeps nothing.
        {
            Run morning(dir.path(), clock);
            morning.changeAndSave(QStringLiteral("m%1").arg(day));
            morning.changeAndSave(QStringLiteral("m%1b").arg(day));
            QVERIFY2(morning.failures->isEmpty(), qPrintable(morning.failures->value(0).value(0).toString()));
        }
        // An afternoon run of the same day keeps the file before its first save.
        clock.moment = clock.moment.addSecs(6 * 3600);
        Run afternoon(dir.path(), clock);
        beforeLastSave = readAll(data);
        afternoon.changeAndSave(QStringLiteral("a%1").arg(day));
        clock.moment = clock.moment.addSecs(-6 * 3600);
    }

    const QList<history::VersionInfo> daily = versionsOf(folder, VersionKind::Daily);
    const QList<history::VersionInfo> saves = versionsOf(folder, VersionKind::BeforeSave);
    QCOMPARE(daily.size(), 30);
    QCOMPARE(saves.size(), 20);
    // The oldest went first: days 11 to 40 are left of the dailies, 21 to 40 of
    // the others, newest first.
    QCOMPARE(daily.first().time.date(), QDate(2026, 2, 10));
    QCOMPARE(daily.last().time.date(), QDate(2026, 1, 12));
    QCOMPARE(saves.last().time.date(), QDate(2026, 1, 22));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 50); // no leftovers
    // A version holds the file exactly as it was, and its name the customers in it.
    QCOMPARE(gunzip(saves.first().path), beforeLastSave);
    QCOMPARE(saves.first().customers, qsizetype(beforeLastSave.count("\r\n")));
    QCOMPARE(saves.first().customers, qsizetype(40 * 3));
}

void TestVersions::sizeCap_thinsOldestFirst()
{
    QTemporaryDir dir;
    TestClock clock;
    const QString folder = dir.filePath(QStringLiteral("历史版本"));
    QDir().mkpath(folder);
    writeAll(QDir(folder).filePath(QStringLiteral("说明.txt")), QByteArray(100000, 'x')); // not ours: stays

    // Rows that hardly compress, so that each version has a size of its own.
    auto fill = [](CustomerTable &table) {
        QRandomGenerator random(7);
        for (int i = 0; i < 2000; ++i)
            table.appendRow(customer(QString::number(random.generate64(), 36), QString::number(i)));
    };
    qint64 one = 0;
    {
        Run run(dir.path(), clock);
        fill(run.table);
        run.versions->keepTable(VersionKind::BeforeReplace);
        run.versions->waitForDone();
        one = versionsOf(folder, VersionKind::BeforeReplace).first().bytes;
        QVERIFY(one > 10000);
    }

    for (const qint64 cap : {one * 5 / 2, one / 2}) {
        history::VersionLimits limits;
        limits.maxBytes = cap;
        Run run(dir.path(), clock, limits);
        fill(run.table);
        for (int i = 0; i < 4; ++i) {
            clock.moment = clock.moment.addSecs(60);
            run.table.setCell(0, Column::Remark, QString::number(i)); // a version of the same bytes is none
            run.versions->keepTable(VersionKind::BeforeReplace);
        }
        run.versions->waitForDone();
        const QList<history::VersionInfo> left = versionsOf(folder, VersionKind::BeforeReplace);
        // Within the cap, newest kept; a cap below one version still keeps the newest.
        QCOMPARE(left.size(), cap > one ? 2 : 1);
        QCOMPARE(left.first().time, clock.moment);
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("说明.txt"))));
    }
}

void TestVersions::bigChange_keepsTheTableFirst_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("versions");
    QTest::addColumn<QString>("kind");

    QTest::newRow("remove 10 (one by one or at once): none") << QStringLiteral("remove 10") << 0 << QString();
    QTest::newRow("remove 11 at once") << QStringLiteral("remove 11") << 1 << QStringLiteral("删除前");
    QTest::newRow("replace the table (restore)") << QStringLiteral("replace") << 1 << QStringLiteral("替换前");
}

void TestVersions::bigChange_keepsTheTableFirst()
{
    QFETCH(QString, change);
    QFETCH(int, versions);
    QFETCH(QString, kind);

    QTemporaryDir dir;
    TestClock clock;
    QByteArray file;
    for (int i = 0; i < 30; ++i)
        file += line(QStringLiteral("客户%1").arg(i), QString::number(10000 + i));
    writeAll(dir.filePath(QStringLiteral("data.xls")), file);
    Run run(dir.path(), clock);
    if (change == QLatin1String("remove 10")) {
        run.table.removeRows({1, 3, 5, 7, 9});
        for (int i = 0; i < 5; ++i)
            run.table.removeRow(0);
    } else if (change == QLatin1String("remove 11")) {
        run.table.removeRows({0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20});
    } else {
        CustomerTable other;
        other.appendRow(customer(QStringLiteral("别的"), QStringLiteral("1")));
        run.table.takeRowsOf(other);
    }
    run.versions->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY2(run.failures->isEmpty(), qPrintable(run.failures->value(0).value(0).toString()));
    const QList<history::VersionInfo> kept = history::listVersions(run.versions->folder());
    QCOMPARE(kept.size(), versions);
    if (versions == 0)
        return;
    QCOMPARE(history::kindText(kept.first().kind), kind);
    QCOMPARE(kept.first().customers, qsizetype(30));
    // Written from the table in the data file's form: the file as it was.
    QCOMPARE(gunzip(kept.first().path), file);
}

void TestVersions::compare_matchesByQqNumber()
{
    CustomerTable before;
    CustomerTable after;
    // Kept, changed, removed, and a QQ number twice before and once after (the
    // second copy went); the rows stand in another order after, which is no change.
    for (const auto &[nick, qq, remark] : {std::tuple {"甲", "1", ""},
                                           {"乙", "2", "旧"},
                                           {"丙", "3", ""},
                                           {"丁", "4", "一"},
                                           {"丁", "4", "二"},
                                           {"", "", ""}})
        before.appendRow(customer(QString::fromUtf8(nick), QString::fromUtf8(qq), QString::fromUtf8(remark)));
    for (const auto &[nick, qq, remark] :
         {std::tuple {"丁", "4", "一"}, {"戊", "5", ""}, {"乙", "2", "新"}, {"甲", "1", ""}, {"", "", ""}})
        after.appendRow(customer(QString::fromUtf8(nick), QString::fromUtf8(qq), QString::fromUtf8(remark)));

    std::atomic<int> progress = 0;
    const history::Comparison c = history::compareRows(before.snapshot(), after.snapshot(), &progress);
    // The same from an index of the later rows (the window indexes the table
    // while it reads the version).
    const store::TableSnapshot later = after.snapshot();
    history::RowIndex index(later);
    const history::Comparison fromLater = index.compareWith(before.snapshot(), false);
    QCOMPARE(fromLater.firstAdded, c.firstAdded);
    QCOMPARE(fromLater.firstRemoved, c.firstRemoved);
    QCOMPARE(fromLater.firstChanged.value(0).before, c.firstChanged.value(0).before);
    QCOMPARE(fromLater.firstChanged.value(0).after, c.firstChanged.value(0).after);
    QCOMPARE(c.added, qsizetype(1));
    QCOMPARE(c.removed, qsizetype(2));
    QCOMPARE(c.changed, qsizetype(1));
    QCOMPARE(CustomerRow::fromLine(c.firstAdded.value(0)).cell(Column::Qq), u"5");
    QCOMPARE(CustomerRow::fromLine(c.firstRemoved.value(0)).cell(Column::Qq), u"3");
    QCOMPARE(CustomerRow::fromLine(c.firstRemoved.value(1)).cell(Column::Remark), u"二");
    QCOMPARE(CustomerRow::fromLine(c.firstChanged.value(0).before).cell(Column::Remark), u"旧");
    QCOMPARE(CustomerRow::fromLine(c.firstChanged.value(0).after).cell(Column::Remark), u"新");
    QCOMPARE(progress.load(), 1000);

    // The first rows of each only; a cancel stops it.
    const history::Comparison few
        = history::compareRows(before.snapshot(), CustomerTable().snapshot(), nullptr, nullptr, 2);
    QCOMPARE(few.removed, qsizetype(6));
    QCOMPARE(few.firstRemoved.size(), 2);
    const std::atomic<bool> cancel = true;
    QVERIFY(history::compareRows(before.snapshot(), after.snapshot(), nullptr, &cancel).cancelled);
}

void TestVersions::damagedFiles_areListedUnreadable()
{
    QTemporaryDir dir;
    TestClock clock;
    const QString folder = dir.filePath(QStringLiteral("历史版本"));
    writeAll(dir.filePath(QStringLiteral("data.xls")), line(QStringLiteral("甲"), QStringLiteral("1")).repeated(500));
    {
        Run run(dir.path(), clock);
        run.versions->keepTable(VersionKind::BeforeReplace);
        run.versions->waitForDone();
    }
    const QString good = history::listVersions(folder).first().path;
    const QByteArray whole = readAll(good);
    auto name = [&](int minute) {
        return QDir(folder).filePath(
            history::versionFileName(clock.moment.addSecs(60 * minute), VersionKind::Daily, 5));
    };
    writeAll(name(1), whole.left(whole.size() / 2)); // cut short
    writeAll(name(2), QByteArray("这不是压缩文件").repeated(10)); // our name, not gzip
    writeAll(name(3), whole.left(20) + QByteArray(200, '\xff')); // gzip header, then garbage
    writeAll(QDir(folder).filePath(QStringLiteral("照片.jpg")), "\xff\xd8\xff"); // not ours at all

    QHash<QString, history::VersionInfo> listed;
    for (const history::VersionInfo &v : history::listVersions(folder))
        listed.insert(v.fileName, v);
    QCOMPARE(listed.size(), 5); // (the fourth is made below)
    QVERIFY(!listed.value(QFileInfo(name(2)).fileName()).readable);
    QVERIFY(!listed.value(QStringLiteral("照片.jpg")).readable);
    // Reading tells what is wrong, and never throws or hangs.
    QCOMPARE(history::loadVersion(name(1), "UTF-8").error, QStringLiteral("文件不完整（压缩数据被截断）"));
    QCOMPARE(history::loadVersion(name(3), "UTF-8").error, QStringLiteral("压缩数据已损坏"));
    QVERIFY(history::loadVersion(name(2), "UTF-8").error.contains(QStringLiteral("不是 gzip")));
    // A small file that swells without end is refused before it takes the memory.
    {
        QFile bomb(name(4));
        QVERIFY(bomb.open(QIODevice::WriteOnly));
        history::GzipWriter gzip(bomb);
        const QByteArray zeros(1 << 24, '\0');
        for (int i = 0; i < 17; ++i)
            QCOMPARE(gzip.write(zeros), zeros.size());
        QVERIFY(gzip.finish());
    }
    QVERIFY(history::loadVersion(name(4), "UTF-8").error.contains(QStringLiteral("大得异常")));
    const history::LoadedVersion read = history::loadVersion(good, "UTF-8");
    QVERIFY2(read.table, qPrintable(read.error));
    QCOMPARE(read.table->rowCount(), qsizetype(500));

    // Thinning passes over what is not ours.
    history::VersionLimits none;
    none.events = none.daily = 0;
    history::thinVersions(folder, none, QString());
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2); // the two that are not gzip
}

void TestVersions::gzipBomb_isRefusedWithinABoundOfItsSize()
{
    QTemporaryDir dir;
    // 4 MB of gzip that inflate to 4 GB: refused once the text passes what a
    // version of that size could hold (50 times it, 200 MB), before the memory goes.
    const QString bomb
        = dir.filePath(history::versionFileName(QDateTime(QDate(2026, 1, 1), QTime(9, 0)), VersionKind::Daily, 5));
    QVERIFY(testing::writeGzip(bomb, testing::deflateRepeated({}, QByteArray(16 << 20, '\0'), 256, {})));
    QVERIFY(QFileInfo(bomb).size() < 5 << 20);
    QString error;
    bool read = true;
    const double peak = testing::peakMegabytesOf([&]() {
        history::MappedBytes bytes;
        read = history::gunzipFile(bomb, &bytes, &error);
    });
    QVERIFY(!read);
    QCOMPARE(error, QStringLiteral("解压后的内容大得异常，不像是本程序保存的历史版本"));
    if (testing::kMemoryMeasured)
        QVERIFY2(peak < 260, qPrintable(QStringLiteral("%1 MB").arg(peak))); // it took 1,050 MB
    // frmHistory's compare and restore read it through loadVersion: the same words.
    QCOMPARE(history::loadVersion(bomb, "UTF-8").error, error);

    // A version of honest rows that compress as well as rows ever do (each its own
    // QQ number, the rest alike, gzip -1 as versions are written) still reads:
    // 90 MB of text, past the part any ratio may take.
    const QString honest = dir.filePath(QStringLiteral("honest.xls.gz"));
    qint64 written = 0;
    {
        QFile file(honest);
        QVERIFY(file.open(QIODevice::WriteOnly));
        history::GzipWriter gzip(file);
        QByteArray rows;
        for (int r = 0; r < 3'000'000; ++r) {
            rows += "\t\t" + QByteArray::number(100000 + r) + "\t\t\t\t\t\t\t\t2024-1-1 8:00\r\n";
            if (rows.size() > 1 << 20 || r == 2'999'999) {
                QCOMPARE(gzip.write(rows), rows.size());
                written += rows.size();
                rows.clear();
            }
        }
        QVERIFY(gzip.finish());
    }
    QVERIFY(written > 80 << 20);
    history::MappedBytes bytes;
    QVERIFY2(history::gunzipFile(honest, &bytes, &error), qPrintable(error));
    QCOMPARE(bytes.size(), written);
}

void TestVersions::keepFailure_isReportedAndTheSaveGoesOn()
{
    QTemporaryDir dir;
    TestClock clock;
    writeAll(dir.filePath(QStringLiteral("data.xls")), line(QStringLiteral("甲"), QStringLiteral("1")));
    writeAll(dir.filePath(QStringLiteral("历史版本")), "a file in the folder's place");
    Run run(dir.path(), clock);
    run.changeAndSave(QStringLiteral("乙"));
    QCOMPARE(run.failures->count(), 1);
    QVERIFY(run.failures->first().first().toString().contains(QStringLiteral("不是文件夹")));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("data.xls"))),
             line(QStringLiteral("甲"), QStringLiteral("1")) + line(QStringLiteral("乙"), QStringLiteral("10001")));
    run.table.removeRow(0); // too few to keep a version: no further report
    QCOMPARE(run.failures->count(), 1);
    run.table.clear(); // a replacement: reported again
    QCOMPARE(run.failures->count(), 2);
}

void TestVersions::fullDisk_failsTheVersionNotTheSave()
{
    // QQC_SMALL_FS is a file system of 1 MB made for this test (tests/store/on-small-fs.sh).
    const QString small = qEnvironmentVariable("QQC_SMALL_FS");
    if (small.isEmpty())
        QSKIP("needs a small file system of its own: run through on-small-fs.sh");
    // 400 KB that hardly compress: the save (old and new file side by side) fits,
    // the old file kept under its link until compressed leaves no room for that.
    QRandomGenerator random(3);
    QByteArray file;
    while (file.size() < 400 * 1024)
        file += line(QString::number(random.generate64(), 36) + QString::number(random.generate64(), 36),
                     QString::number(random.bounded(1000000)));
    writeAll(small + QStringLiteral("/data.xls"), file);
    TestClock clock;
    Run run(small, clock);
    run.changeAndSave(QStringLiteral("新客户"));
    QCOMPARE(run.failures->count(), 1);
    QVERIFY(run.failures->first().first().toString().contains(QStringLiteral("磁盘空间已满")));
    QCOMPARE(readAll(small + QStringLiteral("/data.xls")),
             file + line(QStringLiteral("新客户"), QStringLiteral("10001")));
    // Nothing half-written is left, and the space of the old file is free again.
    QCOMPARE(QDir(small + QStringLiteral("/历史版本")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestVersions::versionBeforeASave_isWrittenOnlyAfterIt()
{
    // The version of the file before a save takes no room on the disk while the
    // save writes: on a nearly full disk it would make the save fail.
    QTemporaryDir dir;
    TestClock clock;
    writeAll(dir.filePath(QStringLiteral("data.xls")), line(QStringLiteral("老客户"), QStringLiteral("10002")));
    Run run(dir.path(), clock);
    const QString folder = dir.filePath(QStringLiteral("历史版本"));
    QStringList duringTheSave;
    // Connected after the version keeper: it has linked the file by now.
    QObject::connect(&run.keeper, &store::DataKeeper::aboutToSave, [&] {
        run.versions->waitForDone();
        duringTheSave = QDir(folder).entryList({QStringLiteral("*.gz")}, QDir::Files | QDir::Hidden);
    });
    run.changeAndSave(QStringLiteral("新客户"));
    QCOMPARE(duringTheSave, QStringList());
    QCOMPARE(versionsOf(folder, VersionKind::Daily).size(), 1);
}

void TestVersions::unchangedRuns_keepNoCopies()
{
    // Ten starts and closes of an unchanged file once kept ten copies of it and
    // pushed the real versions out.
    QTemporaryDir dir;
    TestClock clock;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    const QString folder = dir.filePath(QStringLiteral("历史版本"));
    QByteArray file;
    for (int i = 0; i < 100; ++i)
        file += line(QStringLiteral("客户%1").arg(i), QString::number(10000 + i));
    writeAll(data, file);
    auto startAndClose = [&](const std::function<void(Run &)> &work) {
        clock.moment = clock.moment.addSecs(600);
        Run run(dir.path(), clock);
        work(run);
        QVERIFY(run.keeper.flush()); // as the exit does
        run.versions->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY2(run.failures->isEmpty(), qPrintable(run.failures->value(0).value(0).toString()));
    };
    for (int i = 0; i < 10; ++i)
        startAndClose([](Run &) {});
    QCOMPARE(history::listVersions(folder).size(), 0);
    QCOMPARE(readAll(data), file);

    // A run that changes the file keeps the file as it was, once.
    startAndClose([](Run &run) { run.table.setCell(0, Column::Remark, QStringLiteral("改了")); });
    QList<history::VersionInfo> kept = history::listVersions(folder);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().kind, VersionKind::Daily); // the day's first save that changed the file
    QCOMPARE(gunzip(kept.first().path), file);
    QCOMPARE(kept.first().hash, store::ContentHasher::of(file.constData(), file.size()));
    // Still an ordinary gzip file: the extra field holding the hash is skipped.
    QCOMPARE(QProcess::execute(QStringLiteral("gzip"), {QStringLiteral("-t"), kept.first().path}), 0);

    for (int i = 0; i < 5; ++i)
        startAndClose([](Run &) {});
    // The table kept twice as it stands: one version (the file before the change
    // differs from it), never a second of the same bytes.
    startAndClose([](Run &run) {
        run.versions->keepTable(VersionKind::BeforeReplace);
        run.versions->keepTable(VersionKind::BeforeRemoval);
    });
    kept = history::listVersions(folder);
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.first().kind, VersionKind::BeforeReplace);
    // A change, saved, then taken back and saved: the file before the first save
    // holds the newest version's bytes, the second save writes what was there.
    startAndClose([](Run &run) {
        run.table.setCell(1, Column::Remark, QStringLiteral("临时"));
        QVERIFY(run.keeper.flush());
        run.versions->waitForDone();
        run.table.setCell(1, Column::Remark, QString());
    });
    QCOMPARE(history::listVersions(folder).size(), 2);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2); // nothing left behind
}

void TestVersions::exit_leavesWhatIsNotCompressedForTheNextStart()
{
    // The program's end never waits for compressing: the file before a save stays
    // whole under a hidden name, and the next start compresses it.
    QTemporaryDir dir;
    TestClock clock;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    const QString folder = dir.filePath(QStringLiteral("历史版本"));
    const QByteArray file = line(QStringLiteral("老客户"), QStringLiteral("10001")).repeated(2000);
    writeAll(data, file);
    {
        Run run(dir.path(), clock);
        Q_EMIT run.keeper.aboutToSave(); // linked; the save has not ended when the program does
    }
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 1);
    QVERIFY2(left.first().startsWith(u'.') && left.first().endsWith(QStringLiteral(".xls")), qPrintable(left.first()));
    QCOMPARE(readAll(QDir(folder).filePath(left.first())), file);

    // The table before a big removal, asked for just before the end: compressed,
    // or left whole for the next start; never lost, never half-written.
    {
        Run run(dir.path(), clock);
        run.versions->waitForDone(); // the last run's file is a version now
        QCOMPARE(history::listVersions(folder).size(), 1);
        QCOMPARE(gunzip(history::listVersions(folder).first().path), file);
        run.table.setCell(0, Column::Remark, QStringLiteral("删前"));
        std::vector<qsizetype> rows(20);
        std::iota(rows.begin(), rows.end(), 0);
        run.table.removeRows(rows);
    }
    left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 2);
    {
        Run run(dir.path(), clock);
        run.versions->waitForDone();
    }
    const QList<VersionInfo> kept = history::listVersions(folder);
    QCOMPARE(kept.size(), 2);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QByteArray removed = file;
    removed.replace(0, line(QStringLiteral("老客户"), QStringLiteral("10001")).size(),
                    (QString() + u'\t' + QStringLiteral("老客户") + u'\t' + QStringLiteral("10001") + u'\t'
                     + QStringLiteral("删前") + QString(7, u'\t') + QStringLiteral("\r\n"))
                        .toUtf8());
    QCOMPARE(gunzip(kept.first().path), removed);
    QCOMPARE(kept.first().kind, VersionKind::BeforeRemoval);
}

void TestVersions::outsideFile_isKeptAsItsOwnKind()
{
    QTemporaryDir dir;
    TestClock clock;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    writeAll(data, line(QStringLiteral("甲"), QStringLiteral("1")));
    Run run(dir.path(), clock);
    writeAll(data, line(QStringLiteral("外来"), QStringLiteral("2")));
    QVERIFY(run.versions->keepDataFile(VersionKind::Outside));
    run.versions->waitForDone();
    const QList<VersionInfo> kept = history::listVersions(run.versions->folder());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(history::kindText(kept.first().kind), QStringLiteral("外部修改"));
    QVERIFY(kept.first().fileName.contains(QStringLiteral("-外部修改-1位")));
    QCOMPARE(gunzip(kept.first().path), line(QStringLiteral("外来"), QStringLiteral("2")));
    // Nothing to keep of a pipe in the file's place, and nothing waits on it.
    QFile::remove(data);
    QCOMPARE(mkfifo(QFile::encodeName(data).constData(), 0644), 0);
    QVERIFY(!run.versions->keepDataFile(VersionKind::Outside));
}

QTEST_GUILESS_MAIN(TestVersions)
void TestVersions::fileInUtf16_keptAndCountedAsItWas()
{
    // "不" and "上" are U+4E0D and U+4E0A: bytes 0x0D and 0x0A that end no line.
    QTemporaryDir dir;
    TestClock clock;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    QString text;
    for (const char *nickname : {"不上", "上不", "不"})
        text += u'\t' + QString::fromUtf8(nickname) + QStringLiteral("\t10001") + QString(8, u'\t') + u"\r\n";
    const QByteArray file = "\xFF\xFE" + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(text));
    writeAll(data, file);
    {
        Run run(dir.path(), clock);
        QCOMPARE(run.table.rowCount(), 3);
        run.changeAndSave(QStringLiteral("第四"));
        QVERIFY(run.failures->isEmpty());
    }
    const QList<history::VersionInfo> kept = history::listVersions(dir.filePath(QStringLiteral("历史版本")));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().customers, qsizetype(3));
    QCOMPARE(gunzip(kept.first().path), file);
    const history::LoadedVersion version = history::loadVersion(kept.first().path, store::DataFormat());
    QVERIFY2(version.table, qPrintable(version.error));
    QCOMPARE(version.table->cell(1, store::Column::Nickname), QStringLiteral("上不"));
    // The save wrote the file back as it was: UTF-16 LE with its byte order mark.
    QVERIFY(readAll(data).startsWith(file));
}

#include "tst_versions.moc"
