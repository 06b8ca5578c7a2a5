// A save of a million customers killed at random points: data.xls is always
// either the whole old file or the whole new one.
#include "store/CustomerTable.h"
#include "store/DataFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRows = 1'000'000;
constexpr int kKills = 20;

/// The file as SaveDataFile writes it: eleven cells, CR LF, GB18030.
QByteArray customerFile(const QString &tag)
{
    QString text;
    text.reserve(qsizetype(kRows) * 72);
    for (int i = 0; i < kRows; ++i)
        text
            += QStringLiteral("√\t客户%1\t%2\t%3备注，要发票\t老客户\t%4\t\t☆☆\t⊙\t2024-5-1 9:30:00\t2024-5-1 9:30\r\n")
                   .arg(i)
                   .arg(100000 + i)
                   .arg(tag)
                   .arg(i % 1000);
    return QStringEncoder("GB18030").encode(text);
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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

/// How far the child's file being written under `dir` has got: the largest file
/// the process holds open there (QSaveFile's temporary file, named or not).
qint64 bytesBeingWritten(pid_t child, const QString &dir)
{
    qint64 most = -1;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(child);
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = fds + u'/' + fd;
        if (!QFile::symLinkTarget(link).startsWith(dir))
            continue;
        struct stat st {
        };
        if (::stat(QFile::encodeName(link).constData(), &st) == 0)
            most = std::max<qint64>(most, st.st_size);
    }
    return most;
}

} // namespace

class TestSaveKill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSave_leavesOldOrNewFileWhole();
};

void TestSaveKill::killedSave_leavesOldOrNewFileWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.xls"));
    const QByteArray oldFile = customerFile(QStringLiteral("旧"));
    const QByteArray newFile = customerFile(QStringLiteral("新"));
    store::CustomerTable table;
    writeAll(path, newFile);
    QVERIFY(store::LoadDataFile(table, path, store::kDefaultEncoding).ok());
    QCOMPARE(table.rowCount(), kRows);

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    int killedWhileWriting = 0, killedAfterWriting = 0, finished = 0, leftNew = 0;
    for (int k = 0; k < kKills; ++k) {
        writeAll(path, oldFile);
        // Most kills land while the text is written, the last few once it is all
        // written, while the file is flushed and renamed.
        const qint64 target = k < kKills - 4 ? qint64(random.bounded(quint32(newFile.size()))) : newFile.size();
        const pid_t child = fork();
        if (child == 0) {
            const bool saved = store::SaveDataFile(table, path, store::kDefaultEncoding);
            _exit(saved ? 0 : 1);
        }
        QVERIFY(child > 0);
        int status = 0;
        bool killed = false;
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (bytesBeingWritten(child, dir.path()) >= target) {
                ::kill(child, SIGKILL);
                killed = true;
                QCOMPARE(waitpid(child, &status, 0), child);
                break;
            }
            usleep(200); // a poll of the child's progress, not a wait for time to pass
        }
        if (!killed || !WIFSIGNALED(status))
            ++finished;
        else if (target < newFile.size())
            ++killedWhileWriting;
        else
            ++killedAfterWriting;

        const QByteArray now = readAll(path);
        QVERIFY2(now == oldFile || now == newFile,
                 qPrintable(QStringLiteral("kill %1 at byte %2 (seed %3) left %4 bytes, neither file")
                                .arg(k)
                                .arg(target)
                                .arg(seed)
                                .arg(now.size())));
        leftNew += now == newFile;
        // A kill leaves no half-written file behind under any name.
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(name == QStringLiteral("data.xls"), qPrintable(name));
    }
    qInfo("%d saves: %d killed while writing, %d killed while flushing or renaming, %d finished first; "
          "data.xls was the whole old file %d times and the whole new one %d times",
          kKills, killedWhileWriting, killedAfterWriting, finished, kKills - leftNew, leftNew);
}

QTEST_GUILESS_MAIN(TestSaveKill)
#include "tst_savekill.moc"
