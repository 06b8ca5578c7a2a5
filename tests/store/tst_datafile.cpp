// The data file: line ends, cells, round trips, encoding and failed saves.
#include "store/CustomerTable.h"
#include "store/DataFile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using store::Column;
using store::CustomerTable;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray gb(const char *utf8)
{
    return QStringEncoder("GB18030").encode(QString::fromUtf8(utf8));
}

QStringList cellsOf(const CustomerTable &table, qsizetype row)
{
    QStringList cells;
    for (int k = 0; k < store::kColumnCount; ++k)
        cells << table.cell(row, store::columnAt(k)).toString();
    return cells;
}

QStringList row(std::initializer_list<const char *> leading)
{
    QStringList cells;
    for (const char *c : leading)
        cells << QString::fromUtf8(c);
    while (cells.size() < store::kColumnCount)
        cells << QString();
    return cells;
}

const QByteArray kTabs9 = QByteArray(9, '\t');

} // namespace

class TestDataFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void load_data();
    void load();
    void bytesThatAreNotText_data();
    void bytesThatAreNotText();
    void missingFile_givesEmptyTableAndZeroByteSave();
    void unreadableFile_isReported();
    void gbkFixture_roundTripsByteForByte();
    void characterOutsideGbk_survivesSaveAndLoad();
    void changedCell_savesWithoutBreakingTheLine();
    void failedWrite_keepsOldFileWhole();
    void unwritableDirectory_reportsAndKeepsOldFile();
    void fullFileSystem_reportsAndKeepsOldFile();
    void unknownEncoding_isReported();

private:
    QTemporaryDir m_dir;
};

void TestDataFile::load_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QByteArray>("saved");

    const QByteArray full = "a\tb\tc\td\te\tf\tg\th\ti\tj\tk\r\n";
    QTest::newRow("zero bytes") << QByteArray() << QList<QStringList> {} << QByteArray();
    QTest::newRow("eleven cells round-trip")
        << full << QList<QStringList> {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}} << full;
    QTest::newRow("empty lines skipped") << QByteArray("\r\nx\r\n\r\n\ry\r\n")
                                         << QList<QStringList> {row({"x"}), row({"y"})}
                                         << QByteArray("x\t\t\t\t\t\t\t\t\t\t\r\ny\t\t\t\t\t\t\t\t\t\t\r\n");
    QTest::newRow("blanks only") << QByteArray("   \r\n") << QList<QStringList> {row({"   "})}
                                 << QByteArray("   \t\t\t\t\t\t\t\t\t\t\r\n");
    QTest::newRow("handled with nickname")
        << gb("√\tTom\r\n") << QList<QStringList> {row({"√", "Tom"})} << gb("√\tTom") + kTabs9 + "\r\n";
    QTest::newRow("thirteen pieces keep eleven")
        << QByteArray("0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\r\n")
        << QList<QStringList> {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}
        << QByteArray("0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\r\n");
    QTest::newRow("lone LF stays in the text")
        << QByteArray("a\tb\nc\td\n") << QList<QStringList> {row({"a", "b\nc", "d\n"})}
        << QByteArray("a\tb\nc\td\n\t\t\t\t\t\t\t\t\r\n");
    QTest::newRow("lone CR ends a line") << QByteArray("a\rb\r\n") << QList<QStringList> {row({"a"}), row({"b"})}
                                         << QByteArray("a" + QByteArray(10, '\t') + "\r\nb" + QByteArray(10, '\t')
                                                       + "\r\n");
    QTest::newRow("last line without line end")
        << QByteArray("x\r\ny") << QList<QStringList> {row({"x"}), row({"y"})}
        << QByteArray("x" + QByteArray(10, '\t') + "\r\ny" + QByteArray(10, '\t') + "\r\n");
    QTest::newRow("NUL bytes are text like any other")
        << QByteArray("a\0b\t\0\r\n", 7)
        << QList<QStringList> {QStringList {QString::fromLatin1("a\0b", 3), QString(QChar(0))} + row({}).mid(2)}
        << QByteArray("a\0b\t\0", 5) + kTabs9 + "\r\n";
    QTest::newRow("10,000 tabs on one line") << QByteArray(10000, '\t') + "z\r\n"
                                             << QList<QStringList> {row({})} << QByteArray(10, '\t') + "\r\n";
    QTest::newRow("adjacent tabs give empty cells")
        << QByteArray("\t\tq\r\n") << QList<QStringList> {row({"", "", "q"})}
        << QByteArray("\t\tq" + QByteArray(8, '\t') + "\r\n");
}

void TestDataFile::load()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QByteArray, saved);

    const QString in = m_dir.filePath(QStringLiteral("in.xls"));
    const QString out = m_dir.filePath(QStringLiteral("out.xls"));
    writeAll(in, file);
    CustomerTable table;
    QString error;
    QVERIFY2(store::LoadDataFile(table, in, store::kDefaultEncoding, &error), qPrintable(error));
    QCOMPARE(table.rowCount(), rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r)
        QCOMPARE(cellsOf(table, r), rows.at(r));
    QVERIFY2(store::SaveDataFile(table, out, store::kDefaultEncoding, &error), qPrintable(error));
    QCOMPARE(readAll(out), saved);
}

void TestDataFile::bytesThatAreNotText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<bool>("invalid");

    // U+FFFD stands in for what cannot be read; the rest of the line survives.
    QTest::newRow("valid GB18030") << QByteArray("\t\xd5\xc5\xc8\xfd\r\n") << QStringLiteral("张三") << false;
    QTest::newRow("0xFF is no lead byte") << QByteArray("\tA\xff"
                                                        "B\r\n")
                                          << QStringLiteral("A\uFFFDB") << true;
    QTest::newRow("lead byte without trail") << QByteArray("\tA\x81 B\r\n") << QStringLiteral("A\uFFFD B") << true;
    QTest::newRow("character cut off at the end") << QByteArray("\tAB\x81") << QStringLiteral("AB\uFFFD") << true;
    QTest::newRow("four-byte character cut off at the end")
        << QByteArray("\tAB\x81\x30") << QStringLiteral("AB\uFFFD0") << true;
}

void TestDataFile::bytesThatAreNotText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, nickname);
    QFETCH(bool, invalid);

    const QString in = m_dir.filePath(QStringLiteral("damaged.xls"));
    writeAll(in, file);
    CustomerTable table;
    bool invalidBytes = !invalid;
    QVERIFY(store::LoadDataFile(table, in, store::kDefaultEncoding, nullptr, &invalidBytes));
    QCOMPARE(invalidBytes, invalid);
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.cell(0, Column::Nickname), nickname);
    // What is saved reads back as the same table, with no further damage.
    const QString out = m_dir.filePath(QStringLiteral("damaged-out.xls"));
    QVERIFY(store::SaveDataFile(table, out, store::kDefaultEncoding));
    CustomerTable back;
    QVERIFY(store::LoadDataFile(back, out, store::kDefaultEncoding, nullptr, &invalidBytes));
    QVERIFY(!invalidBytes);
    QCOMPARE(cellsOf(back, 0), cellsOf(table, 0));
}

void TestDataFile::missingFile_givesEmptyTableAndZeroByteSave()
{
    const QString path = m_dir.filePath(QStringLiteral("missing/../none.xls"));
    CustomerTable table;
    QVERIFY(store::LoadDataFile(table, path, store::kDefaultEncoding));
    QCOMPARE(table.rowCount(), 0);
    const QString out = m_dir.filePath(QStringLiteral("empty.xls"));
    QVERIFY(store::SaveDataFile(table, out, store::kDefaultEncoding));
    QVERIFY(QFile::exists(out));
    QCOMPARE(QFile(out).size(), 0);
}

void TestDataFile::unreadableFile_isReported()
{
    // A directory in the file's place exists but cannot be read, even by root.
    const QString path = m_dir.filePath(QStringLiteral("dir.xls"));
    QVERIFY(QDir().mkpath(path));
    CustomerTable table;
    QString error;
    QVERIFY(!store::LoadDataFile(table, path, store::kDefaultEncoding, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(table.rowCount(), 0);
}

void TestDataFile::gbkFixture_roundTripsByteForByte()
{
    const QString fixture = qEnvironmentVariable("QQC_FIXTURES") + QStringLiteral("/gbk-customers.xls");
    const QByteArray original = readAll(fixture);
    QVERIFY(original.size() > 100);
    CustomerTable table;
    QVERIFY(store::LoadDataFile(table, fixture, store::kDefaultEncoding));
    QCOMPARE(table.rowCount(), 6);
    QCOMPARE(table.cell(0, Column::Nickname), QStringLiteral("张三"));
    QCOMPARE(table.cell(1, Column::Remark), QStringLiteral("询价，要发票"));
    QCOMPARE(table.cell(2, Column::Stars), QStringLiteral("☆☆☆"));
    QCOMPARE(table.cell(3, Column::Potential), QStringLiteral("⊙⊙"));
    const QString out = m_dir.filePath(QStringLiteral("gbk-out.xls"));
    QVERIFY(store::SaveDataFile(table, out, store::kDefaultEncoding));
    QCOMPARE(readAll(out), original);
}

void TestDataFile::characterOutsideGbk_survivesSaveAndLoad()
{
    // A rare CJK extension character and an emoji have no GBK code; GB18030 has.
    const QString remark = QStringLiteral("𠀀客户😀€");
    CustomerTable table;
    store::CustomerRow r;
    r.setCell(Column::Qq, u"10001");
    r.setCell(Column::Remark, remark);
    table.appendRow(r);
    const QString path = m_dir.filePath(QStringLiteral("ext.xls"));
    QVERIFY(store::SaveDataFile(table, path, store::kDefaultEncoding));
    QVERIFY(!readAll(path).contains('?'));
    CustomerTable back;
    QVERIFY(store::LoadDataFile(back, path, store::kDefaultEncoding));
    QCOMPARE(back.rowCount(), 1);
    QCOMPARE(back.cell(0, Column::Remark), remark);
}

void TestDataFile::changedCell_savesWithoutBreakingTheLine()
{
    CustomerTable table;
    table.appendRow(store::CustomerRow());
    table.setCell(0, Column::Remark, u"line one\r\nline\ttwo");
    const QString path = m_dir.filePath(QStringLiteral("clean.xls"));
    QVERIFY(store::SaveDataFile(table, path, store::kDefaultEncoding));
    QCOMPARE(readAll(path), QByteArray("\t\t\tline one  line two\t\t\t\t\t\t\t\r\n"));
}

void TestDataFile::failedWrite_keepsOldFileWhole()
{
    // A file size limit makes the write fail half way, like a full disk.
    const QString path = m_dir.filePath(QStringLiteral("limited.xls"));
    const QByteArray old = "old\t\t\t\t\t\t\t\t\t\t\r\n";
    writeAll(path, old);
    CustomerTable table;
    for (int i = 0; i < 20000; ++i)
        table.appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("客户%1").arg(i)}));

    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        const bool ok = store::SaveDataFile(table, path, store::kDefaultEncoding, &error);
        _exit(!ok && !error.isEmpty() ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("limited.xls*")}, QDir::Files | QDir::Hidden).size(), 1);
}

void TestDataFile::unwritableDirectory_reportsAndKeepsOldFile()
{
    QTemporaryDir top;
    const QString dir = top.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/data.xls");
    const QByteArray old = "keep\t\t\t\t\t\t\t\t\t\t\r\n";
    writeAll(path, old);
    QVERIFY(QFile::setPermissions(dir,
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    QFile::setPermissions(top.path(), QFile::permissions(top.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    CustomerTable table;
    table.appendRow(store::CustomerRow::fromCells({QStringLiteral("new")}));

    // Root may write anywhere; the save then runs as an ordinary user.
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        QString error;
        const bool ok = store::SaveDataFile(table, path, store::kDefaultEncoding, &error);
        _exit(!ok && !error.isEmpty() ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(readAll(path), old);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestDataFile::fullFileSystem_reportsAndKeepsOldFile()
{
    // QQC_SMALL_FS is a file system of 1 MB made for this test (see on-small-fs.sh).
    const QString small = qEnvironmentVariable("QQC_SMALL_FS");
    if (small.isEmpty())
        QSKIP("needs a small file system of its own: run through on-small-fs.sh");
    const QString path = small + QStringLiteral("/data.xls");
    const QByteArray old = QByteArray("old") + QByteArray(10, '\t') + "\r\n";
    writeAll(path, old.repeated(40000)); // 560 KB: no room for a second copy
    CustomerTable table;
    for (int i = 0; i < 40000; ++i)
        table.appendRow(store::CustomerRow::fromCells({QStringLiteral("new")}));
    QString error;
    QVERIFY(!store::SaveDataFile(table, path, store::kDefaultEncoding, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(path), old.repeated(40000));
    QCOMPARE(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("data.xls")});
    QVERIFY(!store::SaveDataText(store::dataFileText(table), path, store::kDefaultEncoding, &error));
    QCOMPARE(readAll(path), old.repeated(40000));
}

void TestDataFile::unknownEncoding_isReported()
{
    CustomerTable table;
    QString error;
    QVERIFY(!store::SaveDataFile(table, m_dir.filePath(QStringLiteral("x.xls")), "no-such-encoding", &error));
    QVERIFY(error.contains(QStringLiteral("no-such-encoding")));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.xls"))));
}

QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
