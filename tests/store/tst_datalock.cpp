// The data file's lock: one copy per data file, and no lock file ever locks a
// user out; the links a data file's name leads through.
#include "store/DataLock.h"
#include "store/LinkTarget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using store::DataLock;

namespace {

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

/// Runs `body` in a child process as an ordinary user (root may write anywhere)
/// and returns its exit code.
template<typename Body> int asOrdinaryUser(Body body)
{
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

} // namespace

class TestDataLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneCopyPerDataFile();
    void leftoverLockFile_neverLocksOut_data();
    void leftoverLockFile_neverLocksOut();
    void lockOfARunningCopy_holdsUntilItEnds();
    void lockThatCannotBeMade_saysWhy();
    void folderThatCannotBeWritten_opensReadOnlyUnlocked_data();
    void folderThatCannotBeWritten_opensReadOnlyUnlocked();
    void linkedDataFiles_shareOneLock();
    void followLinks_data();
    void followLinks();
};

void TestDataLock::oneCopyPerDataFile()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    DataLock first;
    QCOMPARE(first.lock(data), DataLock::Result::Locked);
    QCOMPARE(QDir::cleanPath(first.lockPath()), QDir::cleanPath(QDir(dir.path()).canonicalPath() + "/data.xls.lock"));
    QVERIFY(QFile(first.lockPath()).open(QIODevice::ReadOnly));
    QFile lockFile(first.lockPath());
    QVERIFY(lockFile.open(QIODevice::ReadOnly));
    QCOMPARE(lockFile.readLine().trimmed(), QByteArray::number(qint64(getpid())));

    DataLock second;
    QCOMPARE(second.lock(data), DataLock::Result::HeldByOther);
    first.unlock();
    QVERIFY(!QFile::exists(first.lockPath())); // a copy that ends takes its lock file along
    QCOMPARE(second.lock(data), DataLock::Result::Locked);
}

void TestDataLock::leftoverLockFile_neverLocksOut_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readOnly");
    // Whatever a copy that crashed or another program left: it names no living lock.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("garbage") << QByteArray("\x00\xff garbage \n\n\n", 14) << false;
    QTest::newRow("process that is gone") << QByteArray("999999999\nqqcustomers\nhost\n") << false;
    QTest::newRow("this very process") << QByteArray::number(qint64(getpid())) + "\nqqcustomers\n" << false;
    QTest::newRow("read-only") << QByteArray("1\n") << true;
}

void TestDataLock::leftoverLockFile_neverLocksOut()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readOnly);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    const QString lockPath = data + QStringLiteral(".lock");
    writeAll(lockPath, content);
    if (readOnly) {
        QVERIFY(
            QFile::setPermissions(lockPath, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // A folder everyone may write in, but not remove another's file from (as
        // /tmp): neither written nor removed by an ordinary user, it still locks.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 01777) == 0);
        const int code = asOrdinaryUser([&]() {
            DataLock lock;
            return lock.lock(data) == DataLock::Result::Locked ? 0 : 1;
        });
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(code, 0);
        return;
    }
    DataLock lock;
    QCOMPARE(lock.lock(data), DataLock::Result::Locked);
}

void TestDataLock::lockOfARunningCopy_holdsUntilItEnds()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    int ready[2];
    QCOMPARE(pipe(ready), 0);
    const pid_t other = fork();
    if (other == 0) {
        DataLock lock;
        const char answer = lock.lock(data) == DataLock::Result::Locked ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    char answer = 0;
    QCOMPARE(read(ready[0], &answer, 1), 1);
    QCOMPARE(answer, 'y');
    DataLock mine;
    QCOMPARE(mine.lock(data), DataLock::Result::HeldByOther);
    // Killed, the other copy leaves its lock file behind, but no lock.
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    QVERIFY(QFile::exists(data + QStringLiteral(".lock")));
    QCOMPARE(mine.lock(data), DataLock::Result::Locked);
    ::close(ready[0]);
    ::close(ready[1]);
}

void TestDataLock::lockThatCannotBeMade_saysWhy()
{
    // A directory in the lock file's place.
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    QVERIFY(QDir().mkpath(data + QStringLiteral(".lock")));
    DataLock lock;
    QCOMPARE(lock.lock(data), DataLock::Result::Failed);
    QVERIFY2(lock.error().contains(QStringLiteral("文件夹")), qPrintable(lock.error()));

    // A data directory that is not there (its parent may not be written).
    QCOMPARE(lock.lock(dir.filePath(QStringLiteral("gone/data.xls"))), DataLock::Result::Failed);
    QVERIFY2(lock.error().contains(QStringLiteral("不存在")), qPrintable(lock.error()));
}

void TestDataLock::folderThatCannotBeWritten_opensReadOnlyUnlocked_data()
{
    QTest::addColumn<QByteArray>("leftover");
    QTest::addColumn<bool>("writableFile");
    QTest::newRow("no lock file") << QByteArray() << false;
    // No save could replace it there either, however its own mode reads.
    QTest::newRow("data.xls itself writable") << QByteArray() << true;
    // One left there: not taken, so that it keeps out no copy that may write.
    QTest::newRow("garbage lock file") << QByteArray("\x00\xff garbage\n", 11) << false;
}

void TestDataLock::folderThatCannotBeWritten_opensReadOnlyUnlocked()
{
    QFETCH(QByteArray, leftover);
    QFETCH(bool, writableFile);
    QTemporaryDir top;
    const QString folder = top.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(folder));
    const QString data = folder + QStringLiteral("/data.xls");
    writeAll(data, "\t客户\t10001\r\n");
    if (writableFile)
        QVERIFY(::chmod(QFile::encodeName(data).constData(), 0666) == 0);
    if (!leftover.isNull())
        writeAll(data + QStringLiteral(".lock"), leftover);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    QFile::setPermissions(top.path(), QFile::permissions(top.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    // The user may not write in it: the file is read, unlocked, with the reason.
    const int code = asOrdinaryUser([&]() {
        DataLock l;
        if (l.lock(data) != DataLock::Result::ReadOnly)
            return 1;
        if (!l.error().contains(QStringLiteral("没有权限")) || !l.error().contains(QStringLiteral("ro")))
            return 2;
        return QFile::exists(data + QStringLiteral(".lock")) == !leftover.isNull() ? 0 : 3;
    });
    QCOMPARE(code, 0);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
    if (geteuid() == 0) { // a copy that may write the file there still locks it
        DataLock writer;
        QCOMPARE(writer.lock(data), DataLock::Result::Locked);
    }
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
}

void TestDataLock::linkedDataFiles_shareOneLock()
{
    // Two data directories whose data.xls lead to one file, one of them by a link
    // whose target does not exist yet, and a directory reached through a link.
    QTemporaryDir shared;
    QTemporaryDir a;
    QTemporaryDir b;
    const QString real = shared.filePath(QStringLiteral("customers.xls"));
    QVERIFY(QFile::link(real, a.filePath(QStringLiteral("data.xls"))));
    QVERIFY(QFile::link(real, b.filePath(QStringLiteral("data.xls"))));
    DataLock first;
    QCOMPARE(first.lock(a.filePath(QStringLiteral("data.xls"))), DataLock::Result::Locked);
    QCOMPARE(first.lockPath(), QDir(shared.path()).canonicalPath() + QStringLiteral("/customers.xls.lock"));
    DataLock second;
    QCOMPARE(second.lock(b.filePath(QStringLiteral("data.xls"))), DataLock::Result::HeldByOther);
    QVERIFY(QFile::link(a.path(), b.filePath(QStringLiteral("dirlink"))));
    QCOMPARE(second.lock(b.filePath(QStringLiteral("dirlink/data.xls"))), DataLock::Result::HeldByOther);
}

void TestDataLock::followLinks_data()
{
    // In a fresh folder: the folders and files named, then the links ("name>target",
    // made in that order), then the path followed. Where it leads, below the folder,
    // or empty and the start of why it leads nowhere.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("leadsTo");
    QTest::addColumn<QString>("why");
    const QString none;
    QTest::newRow("plain file") << QStringList {u"data.xls"_qs} << QStringList {} << u"data.xls"_qs << u"data.xls"_qs
                                << none;
    QTest::newRow("no file yet") << QStringList {} << QStringList {} << u"data.xls"_qs << u"data.xls"_qs << none;
    QTest::newRow("link") << QStringList {u"real.xls"_qs} << QStringList {u"data.xls>real.xls"_qs} << u"data.xls"_qs
                          << u"real.xls"_qs << none;
    QTest::newRow("link to link") << QStringList {u"real.xls"_qs}
                                  << QStringList {u"middle.xls>real.xls"_qs, u"data.xls>middle.xls"_qs}
                                  << u"data.xls"_qs << u"real.xls"_qs << none;
    QTest::newRow("dangling: its target's path") << QStringList {u"sub/"_qs} << QStringList {u"data.xls>sub/new.xls"_qs}
                                                 << u"data.xls"_qs << u"sub/new.xls"_qs << none;
    QTest::newRow("relative link in another folder")
        << QStringList {u"a/"_qs, u"b/"_qs, u"b/real.xls"_qs} << QStringList {u"a/data.xls>../b/real.xls"_qs}
        << u"a/data.xls"_qs << u"b/real.xls"_qs << none;
    // "up/.." is read from the folder "up" really is, as the system reads it.
    QTest::newRow("relative link in a folder reached by a link")
        << QStringList {u"deep/"_qs, u"deep/in/"_qs, u"deep/real.xls"_qs}
        << QStringList {u"up>deep/in"_qs, u"deep/in/data.xls>../real.xls"_qs} << u"up/data.xls"_qs
        << u"deep/real.xls"_qs << none;
    QTest::newRow("loop") << QStringList {} << QStringList {u"data.xls>other.xls"_qs, u"other.xls>data.xls"_qs}
                          << u"data.xls"_qs << none << u"首尾相接"_qs;
    QTest::newRow("link to itself") << QStringList {} << QStringList {u"data.xls>data.xls"_qs} << u"data.xls"_qs << none
                                    << u"首尾相接"_qs;
    QStringList chain;
    for (int i = 0; i < store::kMaxLinkHops; ++i)
        chain << QStringLiteral("l%1>l%2").arg(i).arg(i + 1);
    QTest::newRow("as many links as the system follows")
        << QStringList {QStringLiteral("l%1").arg(store::kMaxLinkHops)} << chain << u"l0"_qs
        << QStringLiteral("l%1").arg(store::kMaxLinkHops) << none;
    chain << QStringLiteral("l%1>l%2").arg(store::kMaxLinkHops).arg(store::kMaxLinkHops + 1);
    QTest::newRow("one link more") << QStringList {QStringLiteral("l%1").arg(store::kMaxLinkHops + 1)} << chain
                                   << u"l0"_qs << none << u"要经过 40 层以上的链接"_qs;
}

void TestDataLock::followLinks()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, links);
    QFETCH(QString, path);
    QFETCH(QString, leadsTo);
    QFETCH(QString, why);
    QTemporaryDir temp;
    const QDir dir(QDir(temp.path()).canonicalPath());
    for (const QString &name : files) {
        if (name.endsWith(u'/'))
            QVERIFY(dir.mkpath(name));
        else
            writeAll(dir.filePath(name), "x");
    }
    for (const QString &link : links) {
        const QStringList parts = link.split(u'>');
        QVERIFY(
            ::symlink(QFile::encodeName(parts[1]).constData(), QFile::encodeName(dir.filePath(parts[0])).constData())
            == 0);
    }
    const store::LinkTarget target = store::followLinks(dir.filePath(path));
    QCOMPARE(target.path, leadsTo.isEmpty() ? QString() : dir.filePath(leadsTo));
    QVERIFY2(why.isEmpty() ? target.ok() : target.error.contains(why), qPrintable(target.error));
    if (!why.isEmpty()) {
        // Such a name is no data file: no copy starts on it, and it says why.
        QVERIFY(target.error.contains(QDir::toNativeSeparators(dir.filePath(path))));
        DataLock lock;
        QCOMPARE(lock.lock(dir.filePath(path)), DataLock::Result::Failed);
        QCOMPARE(lock.error(), target.error);
        QCOMPARE(dir.entryList({u"*.lock"_qs}, QDir::AllEntries | QDir::Hidden | QDir::System), QStringList {});
    }
}

QTEST_GUILESS_MAIN(TestDataLock)
#include "tst_datalock.moc"
