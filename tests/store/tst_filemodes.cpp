// Who may read what the program writes: every new file of customer data or
// settings is the owner's alone, a folder made for them too; a data file that
// exists keeps its mode, owner and group across saves.
#include "support/Fakes.h"

#include "entry/QqHistory.h"
#include "history/VersionKeeper.h"
#include "store/CustomerRow.h"
#include "store/CustomerTable.h"
#include "store/DataKeeper.h"
#include "store/PrivateFile.h"
#include "team/LocalCache.h"
#include "team/ServerSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using store::CustomerTable;

namespace {

// Follows links, as stat() does. A path that is missing or cannot be read comes back with st_mode
// 0, so a comparison with an expected mode fails and nothing reads an unset struct.
struct stat statOf(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

unsigned modeOf(const QString &path)
{
    // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits:
    // a regular file's 0100600 becomes 0600.
    return statOf(path).st_mode & 07777;
}

// The mode is set by chmod after the write because open() is subject to the umask: under 022 a
// wanted 0664 would come out as 0644. A failed check here returns from this helper only, though
// the test is still marked failed.
void writeFile(const QString &path, const QByteArray &bytes, unsigned mode)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

store::CustomerRow customer(const char *nickname, const char *qq)
{
    return store::CustomerRow::fromCells({QString(), QString::fromUtf8(nickname), QString::fromLatin1(qq)});
}

} // namespace

class TestFileModes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void newFiles_areTheOwnersAlone_data();
    void newFiles_areTheOwnersAlone();
    void existingDataFile_keepsModeOwnerAndGroup();
};

// Qt Test runs this once before the other slots. The umask belongs to the whole process, so it
// holds for both tests.
void TestFileModes::initTestCase()
{
    // The usual desktop umask, under which a file made without care is 0644.
    ::umask(022);
}

// `kind` picks the branch that makes the file, `made` is the path whose mode is checked at the
// end. A kind without a branch makes nothing and fails there with mode 0.
void TestFileModes::newFiles_areTheOwnersAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("made"); // relative to the data directory
    // The rows need the u suffix: Qt Test checks the streamed type against the column's, and a
    // plain 0600 is an int.
    QTest::addColumn<unsigned>("mode");
    // clang-format off
    QTest::newRow("data.xls") << "data" << "data.xls" << 0600u;
    QTest::newRow("data-另存, the customers of a run on a file not read") << "aside" << "data-另存-20140301-090507.xls"
                                                                         << 0600u;
    QTest::newRow("data-原文件, the copy of a damaged 0644 file") << "original" << "data-原文件-20140301-090507.xls"
                                                                  << 0600u;
    QTest::newRow("team-cache.xls") << "cache" << "team-cache.xls" << 0600u;
    QTest::newRow("team-cache.xls an older version left 0644") << "oldcache" << "team-cache.xls" << 0600u;
    QTest::newRow("qqhao.ini") << "qqhao" << "qqhao.ini" << 0600u;
    QTest::newRow("settings.ini with the team's server") << "settings" << "settings.ini" << 0600u;
    QTest::newRow("历史版本 folder") << "versions" << "历史版本" << 0700u;
    QTest::newRow("a data folder made at start") << "folder" << "客户/数据" << 0700u;
    QTest::newRow("a data folder that exists keeps its mode") << "oldfolder" << "共享" << 0775u;
    // clang-format on
}

void TestFileModes::newFiles_areTheOwnersAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, made);
    QFETCH(unsigned, mode);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    const QString path = dir.filePath(made);
    // The fixed time gives the names expected in the data rows: 2014-03-01 09:05:07 becomes
    // 20140301-090507.
    const QDateTime now(QDate(2014, 3, 1), QTime(9, 5, 7));
    CustomerTable table;
    // "data" starts without a file, so the flush creates data.xls; "versions" starts with one at
    // 0644, so there is an earlier state to keep.
    if (kind == u"data" || kind == u"versions") {
        if (kind == u"versions")
            writeFile(data, "\tTom\t10001\r\n", 0644);
        store::DataKeeper keeper(table, data, store::DataFormat());
        keeper.setAutosave(false);
        keeper.open(now);
        testing::FakeClock clock;
        history::VersionKeeper versions(keeper, table, clock, {});
        table.appendRow(customer("张三", "10002"));
        QVERIFY(keeper.flush());
        // Must come before the folder is listed, or the listing could run ahead of the version's
        // writing.
        versions.waitForDone();
        if (kind == u"versions") {
            const QStringList kept = QDir(path).entryList(QDir::Files);
            QCOMPARE(kept.size(), 1);
            // The data file was 0644, so this also shows that a version does not take over the
            // mode of the file it came from.
            QCOMPARE(modeOf(QDir(path).filePath(kept.first())), 0600u); // the version itself
        }
    } else if (kind == u"aside") {
        QVERIFY(QDir().mkpath(data)); // a folder in the data file's place: it cannot be read
        store::DataKeeper keeper(table, data, store::DataFormat());
        keeper.setAutosave(false);
        QVERIFY(!keeper.open(now).load.ok());
        table.appendRow(customer("张三", "10002"));
        QString aside;
        QVERIFY(keeper.flushOrSetAside(now, &aside));
        QCOMPARE(aside, path);
    } else if (kind == u"original") {
        // The literal is split because a hex escape takes every hex digit that follows: "\xffB"
        // would be read as one escape, not as the byte 0xff and the letter B.
        writeFile(data, QByteArray("\tA\xff") + "B\r\n", 0644); // a byte that is no GB18030 text
        store::DataKeeper keeper(table, data, store::DataFormat());
        keeper.setAutosave(false);
        const store::OpenReport report = keeper.open(now);
        // No save is made in this branch: open() itself makes the copy and reports its path.
        QCOMPARE(report.originalCopy, path);
        QCOMPARE(QFile(path).size(), QFile(data).size());
    } else if (kind == u"cache" || kind == u"oldcache") {
        // Unlike data.xls, a cache file that exists does not keep its mode: the flush has to bring
        // 0644 down to 0600.
        if (kind == u"oldcache")
            writeFile(path, "\tTom\t10001\r\n", 0644);
        table.appendRow(customer("张三", "10002"));
        team::LocalCache cache(table, path, [] { return true; });
        QVERIFY(cache.flush());
    } else if (kind == u"qqhao") {
        entry::QqHistory history;
        history.confirm(QStringLiteral("12345678"));
        QString error;
        QVERIFY2(history.save(path, "GB18030", &error), qPrintable(error));
    } else if (kind == u"settings") {
        team::ServerSettings server;
        server.enabled = true;
        server.host = QStringLiteral("192.168.1.5");
        server.save(path);
        QCOMPARE(team::ServerSettings::load(path).host, server.host);
    } else if (kind == u"folder") {
        // The parent 客户 does not exist yet either, so the call has to make both levels; the check
        // below looks at the inner one.
        QVERIFY(store::makePrivateFolder(path));
    } else if (kind == u"oldfolder") {
        QVERIFY(QDir().mkdir(path));
        // mkdir is subject to the umask and would leave 0755, so the group's write bit is set by
        // hand.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0775), 0);
        QVERIFY(store::makePrivateFolder(path));
    }
    QCOMPARE(modeOf(path), mode);
}

void TestFileModes::existingDataFile_keepsModeOwnerAndGroup()
{
    // A shop that shares data.xls with a group on purpose keeps it shared; a
    // file of another user saved by root stays that user's.
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    writeFile(data, "\tTom\t10001\t\t\t\t\t\t\t\t\r\n", 0664);
    const bool root = ::geteuid() == 0;
    // Only root may give a file away. The two ids differ from each other, so an owner and group
    // mixed up in a save would show.
    if (root)
        QCOMPARE(::chown(QFile::encodeName(data).constData(), 4321, 4322), 0);
    const struct stat before = statOf(data);
    CustomerTable table;
    store::DataKeeper keeper(table, data, store::DataFormat());
    keeper.setAutosave(false);
    QVERIFY(keeper.open(QDateTime::currentDateTime()).load.ok());
    ino_t previous = before.st_ino;
    // The second save starts from the file the first one made, so a mode or owner lost on the way
    // would show there too.
    for (int save = 0; save < 2; ++save) {
        table.appendRow(customer("张三", save ? "10003" : "10002"));
        QString error;
        QVERIFY2(keeper.flush(&error), qPrintable(error));
        const struct stat after = statOf(data);
        // Compared with the save just before, not with the first file: once that one is replaced,
        // the file system may give its inode number out again.
        QVERIFY(after.st_ino != previous); // a new file, renamed over the old
        previous = after.st_ino;
        QCOMPARE(after.st_mode & 07777, 0664u);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
    }
    // The same through a link in the data file's place: the file it leads to keeps them.
    const QString link = dir.filePath(QStringLiteral("link.xls"));
    QVERIFY(QFile::link(data, link));
    CustomerTable throughLink;
    // A second keeper on the same file through the link. The first one is not used again, since
    // the file now changes without its knowledge.
    store::DataKeeper linked(throughLink, link, store::DataFormat());
    linked.setAutosave(false);
    QVERIFY(linked.open(QDateTime::currentDateTime()).load.ok());
    throughLink.appendRow(customer("李四", "10004"));
    QString error;
    QVERIFY2(linked.flush(&error), qPrintable(error));
    QCOMPARE(modeOf(data), 0664u);
    QCOMPARE(statOf(data).st_uid, before.st_uid);
    // Comes last because QSKIP leaves the function: without root the checks above have run, but
    // with the user's own ids only.
    if (!root)
        QSKIP("Only root may hand a file to another owner; the mode was checked");
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestFileModes)
#include "tst_filemodes.moc"
