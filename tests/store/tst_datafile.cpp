// The data file: line ends, cells, round trips, encoding and failed saves.
#include "store/CustomerTable.h"
#include "store/DataFile.h"
#include "store/Gb18030.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using store::Column;
using store::CustomerTable;

namespace {

// A file that cannot be opened gives the marker text instead of empty bytes, so a comparison with
// an empty or expected file cannot pass by accident.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Opening with WriteOnly cuts an existing file to nothing first, and the QFile closes as it goes
// out of scope, so the bytes are on hand for the load that follows. A failed QVERIFY here returns
// from this helper alone: the test is marked failed, but its body runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Encodes with Qt's converter and not with the store's own tables, so the expected bytes do not
// depend on the code under test.
QByteArray gb(const char *utf8)
{
    return QStringEncoder("GB18030").encode(QString::fromUtf8(utf8));
}

// Copies the cells of one row into strings of their own, in column order, so that the row can be
// compared with a plain QStringList.
QStringList cellsOf(const CustomerTable &table, qsizetype row)
{
    QStringList cells;
    for (int k = 0; k < store::kColumnCount; ++k)
        cells << table.cell(row, store::columnAt(k)).toString();
    return cells;
}

// Pads the given cells with empty ones up to kColumnCount: row({"x"}) is "x" and ten empty cells.
// A null QString equals an empty one in Qt, so the padding matches cells read as "". A longer list
// is not cut.
QStringList row(std::initializer_list<const char *> leading)
{
    QStringList cells;
    for (const char *c : leading)
        cells << QString::fromUtf8(c);
    while (cells.size() < store::kColumnCount)
        cells << QString();
    return cells;
}

// A row of eleven cells has ten tabs. A test line that has one tab already gets its missing nine
// from here.
const QByteArray kTabs9 = QByteArray(9, '\t');

} // namespace

// A slot whose name ends in _data fills the table of cases for the slot of the same name, which
// then runs once for each case. The slots share nothing but the folder m_dir.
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
    void save_writesTheFileTheLinksLeadTo();
    void gbkFixture_roundTripsByteForByte();
    void characterOutsideGbk_survivesSaveAndLoad();
    void changedCell_savesWithoutBreakingTheLine();
    void failedWrite_keepsOldFileWhole_data();
    void failedWrite_keepsOldFileWhole();
    void unwritableDirectory_reportsAndKeepsOldFile();
    void directoryInTheFilesPlace_isNamedSo();
    void fullFileSystem_reportsAndKeepsOldFile();
    void unknownEncoding_isReported();
    void notARegularFile_isRefusedWithoutWaiting_data();
    void notARegularFile_isRefusedWithoutWaiting();
    void legacyEuro_readsAndRoundTrips_data();
    void legacyEuro_readsAndRoundTrips();
    void narrowEncoding_refusesACharacterItCannotHold();
    void largeFile_readInTwoPartsAsInOne_data();
    void largeFile_readInTwoPartsAsInOne();
    void gb18030_decodesAsTheSystemConverter();
    void gb18030_encodesAsTheSystemConverter();
    void otherEncodings_readAndWrittenBackAsTheyWere_data();
    void otherEncodings_readAndWrittenBackAsTheyWere();

private:
    // Lives as long as the test object and is deleted with it. The cases of one test overwrite
    // each other's files, so a new test should pick file names that no other test relies on being
    // absent or unchanged.
    QTemporaryDir m_dir;
};

// Each case gives the bytes of a file, the rows expected from it and the bytes expected when those
// rows are saved. The saved form is the normal one: eleven cells to a row, CR LF after each,
// whatever the file had.
void TestDataFile::load_data()
{
    // The types of the columns must be the very types that load() fetches, or Qt Test stops the
    // test.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<qsizetype>("rowsCut");
    QTest::addColumn<bool>("lfLineEnds");

    const QByteArray full = "a\tb\tc\td\te\tf\tg\th\ti\tj\tk\r\n";
    // The zero is cast because a value streamed into a case must have exactly the column's type; a
    // plain int would not do for qsizetype.
    QTest::newRow("zero bytes") << QByteArray() << QList<QStringList> {} << QByteArray() << qsizetype(0) << false;
    QTest::newRow("eleven cells round-trip")
        << full << QList<QStringList> {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}} << full << qsizetype(0)
        << false;
    // An empty line makes no row, at the start, in the middle, or between a CR LF and a lone CR:
    // of the five line ends here, only those after "x" and "y" finish a row.
    QTest::newRow("empty lines skipped") << QByteArray("\r\nx\r\n\r\n\ry\r\n")
                                         << QList<QStringList> {row({"x"}), row({"y"})}
                                         << QByteArray("x\t\t\t\t\t\t\t\t\t\t\r\ny\t\t\t\t\t\t\t\t\t\t\r\n")
                                         << qsizetype(0) << false;
    // A line of blanks is not an empty line. The blanks are the first cell and must come back
    // untrimmed.
    QTest::newRow("blanks only") << QByteArray("   \r\n") << QList<QStringList> {row({"   "})}
                                 << QByteArray("   \t\t\t\t\t\t\t\t\t\t\r\n") << qsizetype(0) << false;
    QTest::newRow("handled with nickname")
        << gb("√\tTom\r\n") << QList<QStringList> {row({"√", "Tom"})} << gb("√\tTom") + kTabs9 + "\r\n"
        << qsizetype(0) << false;
    // Pieces past the eleventh are dropped, here "11" and "12". The count is of rows that lost
    // something and not of pieces, so it is 1.
    QTest::newRow("thirteen pieces keep eleven")
        << QByteArray("0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\r\n")
        << QList<QStringList> {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}
        << QByteArray("0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\r\n") << qsizetype(1) << false;
    // A single CR anywhere in the file takes from LF its role as a line end. The one row here has
    // the cells "a", "b\nc" and "d\n"; its two tabs and the eight added make the ten of a full
    // row.
    QTest::newRow("lone LF stays in the text of a file with CRs")
        << QByteArray("a\tb\nc\td\n\r\n") << QList<QStringList> {row({"a", "b\nc", "d\n"})}
        << QByteArray("a\tb\nc\td\n\t\t\t\t\t\t\t\t\r\n") << qsizetype(0) << false;
    // With no CR in the file each LF ends a line, and lfLineEnds reports it. The save still writes
    // CR LF, so such a file does not come back byte for byte.
    QTest::newRow("a file without any CR ends its lines at LF")
        << QByteArray("a\tb\nc\td\n\ne\n") << QList<QStringList> {row({"a", "b"}), row({"c", "d"}), row({"e"})}
        << QByteArray("a\tb" + QByteArray(9, '\t') + "\r\nc\td" + QByteArray(9, '\t') + "\r\ne" + QByteArray(10, '\t')
                      + "\r\n")
        << qsizetype(0) << true;
    QTest::newRow("lone CR ends a line") << QByteArray("a\rb\r\n") << QList<QStringList> {row({"a"}), row({"b"})}
                                         << QByteArray("a" + QByteArray(10, '\t') + "\r\nb" + QByteArray(10, '\t')
                                                       + "\r\n")
                                         << qsizetype(0) << false;
    // The end of the file finishes the last row just as a line end would, and the save adds the
    // missing CR LF.
    QTest::newRow("last line without line end")
        << QByteArray("x\r\ny") << QList<QStringList> {row({"x"}), row({"y"})}
        << QByteArray("x" + QByteArray(10, '\t') + "\r\ny" + QByteArray(10, '\t') + "\r\n") << qsizetype(0) << false;
    // The lengths 7 and 5 are given because a QByteArray made from a bare literal would stop at
    // the first NUL. The expected row is two cells and the last nine of an empty row, eleven in
    // all.
    QTest::newRow("NUL bytes are text like any other")
        << QByteArray("a\0b\t\0\r\n", 7)
        << QList<QStringList> {QStringList {QString::fromLatin1("a\0b", 3), QString(QChar(0))} + row({}).mid(2)}
        << QByteArray("a\0b\t\0", 5) + kTabs9 + "\r\n"
        << qsizetype(0) << false;
    // The "z" is piece 10,001 and is lost, and the eleven cells kept are all empty. The line still
    // makes a row, since it was not an empty line, and the row counts as cut.
    QTest::newRow("10,000 tabs on one line") << QByteArray(10000, '\t') + "z\r\n"
                                             << QList<QStringList> {row({})} << QByteArray(10, '\t') + "\r\n"
                                             << qsizetype(1) << false;
    QTest::newRow("adjacent tabs give empty cells")
        << QByteArray("\t\tq\r\n") << QList<QStringList> {row({"", "", "q"})}
        << QByteArray("\t\tq" + QByteArray(8, '\t') + "\r\n") << qsizetype(0) << false;
}

// Loads the case's bytes, compares the table cell by cell, then saves to a second file and
// compares its bytes. Reading and writing are thus checked against fixed expectations and not
// merely against each other.
void TestDataFile::load()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QByteArray, saved);
    QFETCH(qsizetype, rowsCut);
    QFETCH(bool, lfLineEnds);

    const QString in = m_dir.filePath(QStringLiteral("in.xls"));
    const QString out = m_dir.filePath(QStringLiteral("out.xls"));
    writeAll(in, file);
    CustomerTable table;
    QString error;
    const store::LoadResult loaded = store::LoadDataFile(table, in, store::kDefaultEncoding);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.rowsCut, rowsCut);
    QCOMPARE(loaded.lfLineEnds, lfLineEnds);
    // Must come before the loop: on a difference it ends the test, so the loop never asks for a
    // row that the table or the list does not have.
    QCOMPARE(table.rowCount(), rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r)
        QCOMPARE(cellsOf(table, r), rows.at(r));
    QVERIFY2(store::SaveDataFile(table, out, store::kDefaultEncoding, &error), qPrintable(error));
    QCOMPARE(readAll(out), saved);
}

// The cases differ in where the damage lies: inside a line, before a byte that cannot follow, and
// at the very end of the file, where the reader has to notice that a character was never finished.
void TestDataFile::bytesThatAreNotText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<bool>("invalid");

    // U+FFFD stands in for what cannot be read; the rest of the line survives.
    QTest::newRow("valid GB18030") << QByteArray("\t\xd5\xc5\xc8\xfd\r\n") << QStringLiteral("张三") << false;
    // The literal is in two parts because a hex escape takes every hex digit that follows: "\xffB"
    // would be read as one escape.
    QTest::newRow("0xFF is no lead byte") << QByteArray("\tA\xff"
                                                        "B\r\n")
                                          << QStringLiteral("A\uFFFDB") << true;
    // A blank cannot be the second byte of a character. Only the lead byte is replaced, and the
    // blank stays in the text.
    QTest::newRow("lead byte without trail") << QByteArray("\tA\x81 B\r\n") << QStringLiteral("A\uFFFD B") << true;
    QTest::newRow("character cut off at the end") << QByteArray("\tAB\x81") << QStringLiteral("AB\uFFFD") << true;
    // 0x81 0x30 begins a four-byte character that never ends. The lead byte alone becomes U+FFFD,
    // and 0x30 is then read again as the digit "0".
    QTest::newRow("four-byte character cut off at the end")
        << QByteArray("\tAB\x81\x30") << QStringLiteral("AB\uFFFD0") << true;
}

// Checks the damage report and the text together, then saves and loads once more. U+FFFD is a
// character with a GB18030 code of its own, so the second load must find nothing invalid.
void TestDataFile::bytesThatAreNotText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, nickname);
    QFETCH(bool, invalid);

    const QString in = m_dir.filePath(QStringLiteral("damaged.xls"));
    writeAll(in, file);
    CustomerTable table;
    QCOMPARE(store::LoadDataFile(table, in, store::kDefaultEncoding).invalidBytes, invalid);
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.cell(0, Column::Nickname), nickname);
    // What is saved reads back as the same table, with no further damage.
    const QString out = m_dir.filePath(QStringLiteral("damaged-out.xls"));
    QVERIFY(store::SaveDataFile(table, out, store::kDefaultEncoding));
    CustomerTable back;
    const store::LoadResult again = store::LoadDataFile(back, out, store::kDefaultEncoding);
    QVERIFY(again.ok() && !again.invalidBytes);
    QCOMPARE(cellsOf(back, 0), cellsOf(table, 0));
}

// A file that is not there has a status of its own, Missing, apart from Failed, and leaves the
// table empty. Saving that empty table must still create a file.
void TestDataFile::missingFile_givesEmptyTableAndZeroByteSave()
{
    const QString path = m_dir.filePath(QStringLiteral("missing/../none.xls"));
    CustomerTable table;
    QCOMPARE(store::LoadDataFile(table, path, store::kDefaultEncoding).status, store::LoadResult::Status::Missing);
    QCOMPARE(table.rowCount(), 0);
    const QString out = m_dir.filePath(QStringLiteral("empty.xls"));
    QVERIFY(store::SaveDataFile(table, out, store::kDefaultEncoding));
    // Asked apart from the size, because QFile::size() gives 0 for a file that does not exist as
    // well.
    QVERIFY(QFile::exists(out));
    QCOMPARE(QFile(out).size(), 0);
}

// Expects Failed with a message, and not Missing: something is there under that name, and it must
// not be taken for a first start with no data.
void TestDataFile::unreadableFile_isReported()
{
    // A directory in the file's place exists but cannot be read, even by root.
    const QString path = m_dir.filePath(QStringLiteral("dir.xls"));
    QVERIFY(QDir().mkpath(path));
    CustomerTable table;
    const store::LoadResult result = store::LoadDataFile(table, path, store::kDefaultEncoding);
    QCOMPARE(result.status, store::LoadResult::Status::Failed);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(table.rowCount(), 0);
}

// The folder of the fixture comes from the environment variable QQC_FIXTURES. Its file can come
// back byte for byte only while its lines are in the form the save writes: eleven cells, CR LF, no
// empty lines.
void TestDataFile::gbkFixture_roundTripsByteForByte()
{
    const QString fixture = qEnvironmentVariable("QQC_FIXTURES") + QStringLiteral("/gbk-customers.xls");
    const QByteArray original = readAll(fixture);
    // Stops here if the fixture was not found: readAll() then gives its marker text, which is 12
    // bytes long.
    QVERIFY(original.size() > 100);
    CustomerTable table;
    QVERIFY(store::LoadDataFile(table, fixture, store::kDefaultEncoding).ok());
    QCOMPARE(table.rowCount(), 6);
    QCOMPARE(table.cell(0, Column::Nickname), QStringLiteral("张三"));
    QCOMPARE(table.cell(1, Column::Remark), QStringLiteral("询价，要发票"));
    QCOMPARE(table.cell(2, Column::Stars), QStringLiteral("☆☆☆"));
    QCOMPARE(table.cell(3, Column::Potential), QStringLiteral("⊙⊙"));
    const QString out = m_dir.filePath(QStringLiteral("gbk-out.xls"));
    QVERIFY(store::SaveDataFile(table, out, store::kDefaultEncoding));
    QCOMPARE(readAll(out), original);
}

// Saves and loads a remark whose characters need four-byte codes, beside two-byte ones and the
// euro sign.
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
    // A question mark is what converters commonly put for a character they cannot write. The byte
    // 0x3F is no part of any longer GB18030 character, so finding it would mean a real loss.
    QVERIFY(!readAll(path).contains('?'));
    CustomerTable back;
    QVERIFY(store::LoadDataFile(back, path, store::kDefaultEncoding).ok());
    QCOMPARE(back.rowCount(), 1);
    QCOMPARE(back.cell(0, Column::Remark), remark);
}

// Line ends and tabs are what divide the file, so a cell must not bring its own. Each becomes one
// blank: CR LF turns into two and the tab into one, and the remark stays the fourth cell of a
// single line.
void TestDataFile::changedCell_savesWithoutBreakingTheLine()
{
    CustomerTable table;
    table.appendRow(store::CustomerRow());
    table.setCell(0, Column::Remark, u"line one\r\nline\ttwo");
    const QString path = m_dir.filePath(QStringLiteral("clean.xls"));
    QVERIFY(store::SaveDataFile(table, path, store::kDefaultEncoding));
    QCOMPARE(readAll(path), QByteArray("\t\t\tline one  line two\t\t\t\t\t\t\t\r\n"));
}

// The limits must lie below the size of the saved table. A row takes 16 bytes and the digits of
// its number, so 20,000 rows make about 400 KB against 64 KB, and 100 rows make 1,790 bytes
// against 1,024.
void TestDataFile::failedWrite_keepsOldFileWhole_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("limit");
    // A large table fails while it is written; a small one would have been written
    // whole only when the save commits.
    QTest::newRow("large") << 20000 << 64 * 1024;
    QTest::newRow("small") << 100 << 1024;
}

// Whatever moment the write fails at, the old file must be there unchanged, the message must give
// the reason, and no half-written file may stay beside it.
void TestDataFile::failedWrite_keepsOldFileWhole()
{
    QFETCH(int, rows);
    QFETCH(int, limit);
    // A file size limit makes the write fail half way, like a full disk.
    const QString path = m_dir.filePath(QStringLiteral("limited.xls"));
    const QByteArray old = "old\t\t\t\t\t\t\t\t\t\t\r\n";
    writeAll(path, old);
    CustomerTable table;
    for (int i = 0; i < rows; ++i)
        table.appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("客户%1").arg(i)}));

    // The limit is lowered for this process alone and raised again: a child
    // process would have to start the save's threads after a fork.
    rlimit before {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error instead, and that is the path to be tested.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. A hard limit once lowered could not be raised again by an
    // ordinary user.
    const rlimit fileSize {rlim_t(limit), before.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &fileSize), 0);
    QString error;
    // The result is kept and checked further down. A QVERIFY at this point would leave the
    // function on failure, with the limit and the signal setting still in force for the tests that
    // follow.
    const bool ok = store::SaveDataFile(table, path, store::kDefaultEncoding, &error);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    QVERIFY(!ok);
    QVERIFY2(error.contains(QStringLiteral("文件太大")), qPrintable(error));
    QCOMPARE(readAll(path), old);
    // The pattern also finds names that go on after "limited.xls", hidden ones included, so a
    // temporary file left behind would make the count 2.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("limited.xls*")}, QDir::Files | QDir::Hidden).size(), 1);
}

// The save runs in a child process, because giving up root's rights cannot be undone and the tests
// that follow need them.
void TestDataFile::unwritableDirectory_reportsAndKeepsOldFile()
{
    QTemporaryDir top;
    const QString dir = top.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/data.xls");
    const QByteArray old = "keep\t\t\t\t\t\t\t\t\t\t\r\n";
    writeAll(path, old);
    // Everyone may read and enter the folder, but nobody may write, not even its owner. The old
    // file has to be written before this.
    QVERIFY(QFile::setPermissions(dir,
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    // A QTemporaryDir is open to its owner alone. The other user has to pass through it, or the
    // save would fail for a reason the test does not mean.
    QFile::setPermissions(top.path(), QFile::permissions(top.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    CustomerTable table;
    table.appendRow(store::CustomerRow::fromCells({QStringLiteral("new")}));

    // Root may write anywhere; the save then runs as an ordinary user.
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed first: once the user is no longer root, setgid() would be refused.
        // Code 2 tells this failure apart from a wrong result of the save.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        QString error;
        const bool ok = store::SaveDataFile(table, path, store::kDefaultEncoding, &error);
        // Leaves through _exit() so that no destructor runs in the child, which would delete the
        // temporary folders the parent still uses. A QVERIFY here would return into a second copy
        // of the test run, so the result travels as the exit code: 0 for a save refused with a
        // message, 1 for anything else.
        _exit(!ok && !error.isEmpty() ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // An exit code has a meaning only if the child ended by itself and not by a signal.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(readAll(path), old);
    // Gives the owner back the right to write, without which the temporary folder could not be
    // emptied and deleted.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestDataFile::directoryInTheFilesPlace_isNamedSo()
{
    // Another program left a folder where data.xls was: the save cannot replace
    // it, and says why in words that fit (once "文件夹不存在", the folder being there).
    QTemporaryDir top;
    const QString path = top.filePath(QStringLiteral("data.xls"));
    // One call creates both data.xls as a folder and a folder within it, which shows at the end
    // that the contents were left alone.
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    CustomerTable table;
    table.appendRow(store::CustomerRow::fromCells({QStringLiteral("new")}));
    QString error;
    QVERIFY(!store::SaveDataFile(table, path, store::kDefaultEncoding, &error));
    // The whole message is compared, so changing its wording in the store means changing it here.
    QCOMPARE(error, QStringLiteral("这是一个文件夹，不是文件"));
    QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
}

// Here the failure is a real lack of space and not a size limit. The test is skipped unless the
// environment names a file system for it.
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
    // Each row takes 15 bytes saved: three letters, ten tabs and CR LF. The new table is thus as
    // large as the old file, 600,000 bytes, and the two together are more than the file system
    // holds.
    for (int i = 0; i < 40000; ++i)
        table.appendRow(store::CustomerRow::fromCells({QStringLiteral("new")}));
    QString error;
    QVERIFY(!store::SaveDataFile(table, path, store::kDefaultEncoding, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(path), old.repeated(40000));
    // With hidden files listed too, data.xls must be the one file left: an unfinished copy would
    // go on taking up the space.
    QCOMPARE(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("data.xls")});
    QVERIFY(error.contains(QStringLiteral("磁盘空间已满")));
    // Saving from a snapshot must keep the same promise as saving from the table.
    QVERIFY(!store::SaveDataSnapshot(table.snapshot(), path, store::kDefaultEncoding, &error));
    QCOMPARE(readAll(path), old.repeated(40000));
}

// The encoding has to be found unknown before anything is created: the message names it, and no
// file appears under the path.
void TestDataFile::unknownEncoding_isReported()
{
    CustomerTable table;
    QString error;
    QVERIFY(!store::SaveDataFile(table, m_dir.filePath(QStringLiteral("x.xls")), "no-such-encoding", &error));
    QVERIFY(error.contains(QStringLiteral("no-such-encoding")));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.xls"))));
}

// Each case gives what stands in the file's place and a word that the message must contain, so
// that a refusal for some other reason does not pass.
void TestDataFile::notARegularFile_isRefusedWithoutWaiting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe") << QStringLiteral("fifo") << QStringLiteral("管道");
    QTest::newRow("directory") << QStringLiteral("dir") << QStringLiteral("文件夹");
    QTest::newRow("device") << QStringLiteral("device") << QStringLiteral("设备");
    QTest::newRow("link to nothing") << QStringLiteral("dangling") << QStringLiteral("链接");
}

// The load must find out what the path is before it opens or reads it, since a pipe or a device
// could hold it for ever. A link to nothing counts as Failed and not as Missing, although its
// target does not exist.
void TestDataFile::notARegularFile_isRefusedWithoutWaiting()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // A folder for each case, since every kind puts something different under the same name.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.xls"));
    if (kind == u"fifo")
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0); // open() would wait for a writer
    else if (kind == u"dir")
        QVERIFY(QDir().mkpath(path));
    else if (kind == u"device")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path)); // read() would never end
    else
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone/data.xls")), path));
    CustomerTable table;
    // The table gets one row beforehand, so that it shows whether a refused load has emptied it.
    table.appendRow(store::CustomerRow());
    const store::LoadResult result = store::LoadDataFile(table, path, store::kDefaultEncoding);
    QCOMPARE(result.status, store::LoadResult::Status::Failed);
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    QCOMPARE(table.rowCount(), 1); // left as it was

    // A link to a regular file is read like the file.
    QTemporaryDir other;
    const QString real = other.filePath(QStringLiteral("real.xls"));
    writeAll(real, "\tTom\r\n");
    const QString link = other.filePath(QStringLiteral("data.xls"));
    QVERIFY(QFile::link(real, link));
    // The same table is loaded again: "Tom" in row 0 shows that a good load replaces what was
    // there and does not add to it.
    QVERIFY(store::LoadDataFile(table, link, store::kDefaultEncoding).ok());
    QCOMPARE(table.cell(0, Column::Nickname), QStringLiteral("Tom"));
}

// The save has to follow the links as the system does, replace the file at their end and leave the
// links themselves alone.
void TestDataFile::save_writesTheFileTheLinksLeadTo()
{
    // A relative link in a folder reached by a link: "up" is deep/in, and
    // up/data.xls -> ../real.xls is deep/real.xls, the file the load reads. Read
    // by the names alone, ".." would undo "up" and name a real.xls beside it.
    QTemporaryDir temp;
    // The temporary folder may itself be reached through links. With its real path, the links in
    // play are those the test makes.
    const QDir dir(QDir(temp.path()).canonicalPath());
    QVERIFY(dir.mkpath(QStringLiteral("deep/in")));
    writeAll(dir.filePath(QStringLiteral("deep/real.xls")), "\tTom\r\n");
    // The target "deep/in" is relative to the folder that holds the link.
    QVERIFY(::symlink("deep/in", QFile::encodeName(dir.filePath(QStringLiteral("up"))).constData()) == 0);
    QVERIFY(::symlink("../real.xls", QFile::encodeName(dir.filePath(QStringLiteral("deep/in/data.xls"))).constData())
            == 0);
    const QString path = dir.filePath(QStringLiteral("up/data.xls"));
    CustomerTable table;
    QVERIFY(store::LoadDataFile(table, path, store::kDefaultEncoding).ok());
    QCOMPARE(table.cell(0, Column::Nickname), QStringLiteral("Tom"));
    table.setCell(0, Column::Nickname, u"Ann");
    QString error;
    QVERIFY2(store::SaveDataFile(table, path, store::kDefaultEncoding, &error), qPrintable(error));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("deep/real.xls"))), QByteArray("\tAnn\t\t\t\t\t\t\t\t\t\r\n"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("deep/in/data.xls"))).isSymLink());
    // No plain file may turn up in the top folder: a real.xls there would mean that the save had
    // resolved ".." by name. "up" is not listed, being a link to a folder.
    QCOMPARE(dir.entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList {});

    // Two links that lead to each other: refused with why, both left as links.
    const QString loop = dir.filePath(QStringLiteral("loop.xls"));
    // The target does not exist yet, which a symbolic link allows. The next line closes the
    // circle.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("back.xls")), loop));
    QVERIFY(QFile::link(loop, dir.filePath(QStringLiteral("back.xls"))));
    QVERIFY(!store::SaveDataFile(table, loop, store::kDefaultEncoding, &error));
    QVERIFY2(error.contains(QStringLiteral("首尾相接")), qPrintable(error));
    // isSymLink() looks at the link itself and does not follow it, so it has an answer even for a
    // circle.
    QVERIFY(QFileInfo(loop).isSymLink());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("back.xls"))).isSymLink());
}

// The question in these cases is when 0x80 is a character by itself. That depends on where the
// character before it ends, so the bytes cannot be judged one by one.
void TestDataFile::legacyEuro_readsAndRoundTrips_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<bool>("legacy");

    // The Chinese Windows code page has "€" as the single byte 0x80; GB18030 as A2 E3.
    QTest::newRow("0x80 alone") << QByteArray("\t100\x80\r\n") << QStringLiteral("100€") << false << true;
    QTest::newRow("0x80 after a two-byte character")
        << QByteArray("\t\xd5\xc5\x80\r\n") << QStringLiteral("张€") << false << true;
    // After the lead byte 0x81, the 0x80 is a second byte. Taken as a euro sign, it would tear the
    // character in two.
    QTest::newRow("0x80 as a trail byte is part of its character")
        << QByteArray("\t\x81\x80\r\n") << QStringLiteral("亐") << false << false;
    // The four bytes before it are one character, so the 0x80 starts afresh and is a euro sign.
    QTest::newRow("0x80 after a four-byte character")
        << QByteArray("\t\x95\x32\x82\x36\x80\r\n") << QStringLiteral("𠀀€") << false << true;
    // The regular two-byte form must not set the flag, or the save would turn it into 0x80.
    QTest::newRow("GB18030 euro") << QByteArray("\t\xa2\xe3\r\n") << QStringLiteral("€") << false << false;
    // The two findings are independent: a damaged byte does not hide the euro sign, and the euro
    // sign does not count as damage.
    QTest::newRow("euro beside a damaged byte")
        << QByteArray("\t\x80\xff\r\n") << QStringLiteral("€\uFFFD") << true << true;
}

void TestDataFile::legacyEuro_readsAndRoundTrips()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, nickname);
    QFETCH(bool, invalid);
    QFETCH(bool, legacy);

    const QString in = m_dir.filePath(QStringLiteral("euro.xls"));
    writeAll(in, file);
    CustomerTable table;
    const store::LoadResult result = store::LoadDataFile(table, in, store::kDefaultEncoding);
    QVERIFY(result.ok());
    QCOMPARE(result.invalidBytes, invalid);
    QCOMPARE(result.legacyEuro, legacy);
    QCOMPARE(table.cell(0, Column::Nickname), nickname);

    store::DataFormat format;
    // The load reports the old form and the save has to be told of it. This is how the caller
    // carries it from one to the other.
    format.legacyEuro = result.legacyEuro;
    const QString out = m_dir.filePath(QStringLiteral("euro-out.xls"));
    QVERIFY(store::SaveDataFile(table, out, format));
    // The line without its CR LF has one tab; nine more fill it up to eleven cells, as the save
    // does with any short row.
    if (!invalid) // an unchanged file that was whole comes back byte for byte
        QCOMPARE(readAll(out), file.left(file.size() - 2) + kTabs9 + "\r\n");

    // The tab and 2^20 - 2 letters put the case's first own byte at offset 1,048,575, the last of
    // the first MiB. Of 81 80, the 81 lies before that boundary and the 80 after it, so a reader
    // working in such blocks must carry the unfinished character over.
    const QByteArray straddling = QByteArray("\t") + QByteArray("y").repeated((1 << 20) - 2) + file.mid(1);
    writeAll(in, straddling);
    const store::LoadResult big = store::LoadDataFile(table, in, store::kDefaultEncoding);
    QCOMPARE(big.legacyEuro, legacy);
    QCOMPARE(table.cell(0, Column::Nickname), QString(QStringLiteral("y").repeated((1 << 20) - 2) + nickname));
}

// An encoding that lacks a character must stop the save and name the customer. Writing a
// substitute would lose data without a word.
void TestDataFile::narrowEncoding_refusesACharacterItCannotHold()
{
    const QString path = m_dir.filePath(QStringLiteral("gbk.xls"));
    const QByteArray old = "old\t\t\t\t\t\t\t\t\t\t\r\n";
    writeAll(path, old);
    CustomerTable table;
    // The remark takes 400 bytes in GBK, so 2,500 rows put more than 1,000,000 bytes before the
    // row that is changed below.
    for (int i = 0; i < 3000; ++i) // the character sits in the second block the writer encodes
        table.appendRow(
            store::CustomerRow::fromCells({QString(), QStringLiteral("客户%1").arg(i), QString::number(10000 + i),
                                           QStringLiteral("备注").repeated(100)}));
    table.setCell(2500, Column::Remark, u"买了😀两次");
    QString error;
    QVERIFY(!store::SaveDataFile(table, path, "GBK", &error));
    // Rows count from 0 and the message from 1, so row 2500 is customer 2501. The nickname, the
    // number 10000 + 2500 = 12500, the character and its code point have to be there too, for the
    // user to find the place.
    QVERIFY2(error.contains(QStringLiteral("第 2501 位客户")) && error.contains(QStringLiteral("客户2500"))
                 && error.contains(QStringLiteral("12500")) && error.contains(QStringLiteral("😀"))
                 && error.contains(QStringLiteral("U+1F600")),
             qPrintable(error));
    QCOMPARE(readAll(path), old);
    // Without the character, GBK holds everything.
    table.setCell(2500, Column::Remark, u"买了两次");
    QVERIFY2(store::SaveDataFile(table, path, "GBK", &error), qPrintable(error));
}

// Makes a main() with a QCoreApplication, so the tests need no display. It needs the class
// declared above it but not the bodies that follow.
QTEST_GUILESS_MAIN(TestDataFile)

namespace {

// The encoder writes no byte order mark unless asked to, so the cases put their own in front and
// can leave it out.
QByteArray utf16(const QString &text, bool bigEndian)
{
    return QStringEncoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE).encode(text);
}

} // namespace

// Each case says in which encoding the file is, which one is configured, and what the load must
// report. The report is what makes the save return the file in its own form.
void TestDataFile::otherEncodings_readAndWrittenBackAsTheyWere_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("configured");
    QTest::addColumn<QStringList>("nicknames");
    QTest::addColumn<QByteArray>("fileEncoding"); // as the result names it; empty: the configured one
    QTest::addColumn<bool>("bom");
    QTest::addColumn<bool>("other"); // the user is told
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<QByteArray>("saved"); // empty: the file, byte for byte

    // Both rows have their ten tabs and a CR LF, so a correct save gives back the same bytes and
    // the cases can leave "saved" empty.
    const QString rows
        = u"\t张三\t12345\t老客户" + QString(7, u'\t') + u"\r\n√\tTom☆\t67890" + QString(8, u'\t') + u"\r\n"_qs;
    const QStringList both {u"张三"_qs, u"Tom☆"_qs};
    const QByteArray none;
    QTest::newRow("UTF-8 with a BOM") << "\xEF\xBB\xBF" + rows.toUtf8() << QByteArray("GB18030") << both
                                      << QByteArray("UTF-8") << true << true << false << none;
    // With no mark to go by, the load has to tell from the bytes themselves that this is not the
    // configured GB18030.
    QTest::newRow("UTF-8 without a BOM, plainly UTF-8")
        << rows.toUtf8() << QByteArray("GB18030") << both << QByteArray("UTF-8") << false << true << false << none;
    QTest::newRow("UTF-16 LE with its BOM") << "\xFF\xFE" + utf16(rows, false) << QByteArray("GB18030") << both
                                            << QByteArray("UTF-16LE") << true << true << false << none;
    QTest::newRow("UTF-16 BE with its BOM") << "\xFE\xFF" + utf16(rows, true) << QByteArray("GB18030") << both
                                            << QByteArray("UTF-16BE") << true << true << false << none;
    // The mark agrees with the configured encoding, so fileEncoding stays empty and the user is
    // told nothing. The mark is still reported, or the save would drop it.
    QTest::newRow("a UTF-8 BOM where UTF-8 is configured: kept, nothing to tell")
        << "\xEF\xBB\xBF" + rows.toUtf8() << QByteArray("UTF-8") << both << QByteArray() << true << false << false
        << none;
    // One mark is taken off. The second is U+FEFF in the first cell, in front of the tab, so the
    // nicknames are not touched and the save writes both marks again.
    QTest::newRow("a BOM and then a second one, which is text")
        << "\xEF\xBB\xBF\xEF\xBB\xBF" + rows.toUtf8() << QByteArray("GB18030") << QStringList {u"张三"_qs, u"Tom☆"_qs}
        << QByteArray("UTF-8") << true << true << false << none;
    const QString lf = u"\t张三\t12345\n\tTom☆\t67890\n"_qs;
    const QString lfSaved
        = u"\t张三\t12345" + QString(8, u'\t') + u"\r\n\tTom☆\t67890" + QString(8, u'\t') + u"\r\n"_qs;
    QTest::newRow("UTF-8 BOM, lines ended by LF alone")
        << "\xEF\xBB\xBF" + lf.toUtf8() << QByteArray("GB18030") << both << QByteArray("UTF-8") << true << true << false
        << "\xEF\xBB\xBF" + lfSaved.toUtf8();
    // Line ends must be looked for among characters and not bytes: in UTF-16 LE an LF is the pair
    // 0A 00.
    QTest::newRow("UTF-16 LE, LF alone") << "\xFF\xFE" + utf16(lf, false) << QByteArray("GB18030") << both
                                         << QByteArray("UTF-16LE") << true << true << false
                                         << "\xFF\xFE" + utf16(lfSaved, false);
    const QString cut = u"\t张三\t12345" + QString(8, u'\t') + u"\r\n\tTom"_qs;
    // The byte 0x41 left at the end is half a UTF-16 unit. It becomes U+FFFD after "Tom" and
    // counts as damage, and the save writes that character and the cells that were missing.
    QTest::newRow("UTF-16 LE of an odd number of bytes")
        << "\xFF\xFE" + utf16(cut, false) + "\x41" << QByteArray("GB18030") << QStringList {u"张三"_qs, u"Tom\uFFFD"_qs}
        << QByteArray("UTF-16LE") << true << true << true
        << "\xFF\xFE" + utf16(cut + u"\uFFFD" + QString(9, u'\t') + u"\r\n", false);
    // 0xD800 announces a second half, but "A" follows. The half becomes U+FFFD, and the "A" must
    // not be swallowed with it.
    const QString lone
        = u"\t"_qs + QChar(0xD800) + u"A" + QString(9, u'\t') + u"\r\n"; // a surrogate without its other half
    QTest::newRow("UTF-16 LE with a lone surrogate")
        << "\xFF\xFE" + utf16(lone, false) << QByteArray("GB18030") << QStringList {u"\uFFFDA"_qs}
        << QByteArray("UTF-16LE") << true << true << true
        << "\xFF\xFE" + utf16(u"\t\uFFFDA" + QString(9, u'\t') + u"\r\n", false);
    QTest::newRow("UTF-8 BOM, then bytes that are no UTF-8")
        << QByteArray("\xEF\xBB\xBF\tA\xFF"
                      "B\r\n")
        << QByteArray("GB18030") << QStringList {u"A\uFFFDB"_qs} << QByteArray("UTF-8") << true << true << true
        << "\xEF\xBB\xBF" + (u"\tA\uFFFDB" + QString(9, u'\t') + u"\r\n").toUtf8();
    // A file may hold a mark and no text. The table is empty, yet the save must write the mark
    // again and not a file of zero bytes.
    QTest::newRow("a UTF-8 BOM alone") << QByteArray("\xEF\xBB\xBF") << QByteArray("GB18030") << QStringList {}
                                       << QByteArray("UTF-8") << true << true << false << none;
    QTest::newRow("a UTF-16 BOM alone") << QByteArray("\xFE\xFF") << QByteArray("GB18030") << QStringList {}
                                        << QByteArray("UTF-16BE") << true << true << false << none;
    // "卢小路" and "鲁" in GB18030 are C2 AC D0 A1 C2 B7 and C2 B3: valid UTF-8 too
    // ("¬С·", "³"), but no Chinese that way.
    const QString gbRow = u"\t卢小路\t12345\t鲁" + QString(7, u'\t') + u"\r\n"_qs;
    QStringDecoder asUtf8(QStringDecoder::Utf8);
    // Makes sure that the case below is what it claims to be. The conversion to QString does the
    // decoding, and it stands first because hasError() has something to tell only afterwards.
    QVERIFY(!QString(asUtf8.decode(gb(gbRow.toUtf8()))).isEmpty() && !asUtf8.hasError());
    // Being valid UTF-8 is thus not enough to give up the configured encoding.
    QTest::newRow("GB18030 that is valid UTF-8 as well stays GB18030")
        << gb(gbRow.toUtf8()) << QByteArray("GB18030") << QStringList {u"卢小路"_qs} << QByteArray() << false << false
        << false << none;
    QTest::newRow("GB18030 of common Chinese")
        << gb(rows.toUtf8()) << QByteArray("GB18030") << both << QByteArray() << false << false << false << none;
    const QString ascii = u"\tTom\t12345" + QString(8, u'\t') + u"\r\n"_qs;
    // ASCII bytes are the same in both encodings, so nothing speaks against the configured one and
    // nothing is reported.
    QTest::newRow("ASCII stays GB18030") << ascii.toUtf8() << QByteArray("GB18030") << QStringList {u"Tom"_qs}
                                         << QByteArray() << false << false << false << none;
    QStringList many(7000, u"Tom"_qs);
    many << u"张三"_qs << u"Tom☆"_qs;
    // One ASCII row is 20 bytes, so 140,000 bytes come before the first character that tells the
    // encodings apart. A look at the beginning of the file alone would decide wrongly.
    QTest::newRow("plain UTF-8 after 100 KB of ASCII")
        << ascii.repeated(7000).toUtf8() + rows.toUtf8() << QByteArray("GB18030") << many << QByteArray("UTF-8")
        << false << true << false << none;
}

// Loads the file, carries the reported encoding and mark into the format, saves, and compares the
// bytes.
void TestDataFile::otherEncodings_readAndWrittenBackAsTheyWere()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, configured);
    QFETCH(QStringList, nicknames);
    QFETCH(QByteArray, fileEncoding);
    QFETCH(bool, bom);
    QFETCH(bool, other);
    QFETCH(bool, invalid);
    QFETCH(QByteArray, saved);

    const QString in = m_dir.filePath(QStringLiteral("encoded.xls"));
    writeAll(in, file);
    CustomerTable table;
    store::DataFormat format(configured);
    const store::LoadResult loaded = store::LoadDataFile(table, in, format);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.fileEncoding, fileEncoding);
    QCOMPARE(loaded.bom, bom);
    QCOMPARE(loaded.otherEncoding, other);
    QCOMPARE(loaded.invalidBytes, invalid);
    QStringList read;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        read << table.cell(r, Column::Nickname).toString();
    QCOMPARE(read, nicknames);
    // Written back as the file was: its encoding, its byte order mark.
    format.fileEncoding = loaded.fileEncoding;
    // Without the mark carried over, a file that began with one would be saved without it.
    format.bom = loaded.bom;
    const QString out = m_dir.filePath(QStringLiteral("encoded-out.xls"));
    QString error;
    QVERIFY2(store::SaveDataFile(table, out, format, &error), qPrintable(error));
    // An empty "saved" stands for the file itself, the usual case.
    QCOMPARE(readAll(out), saved.isEmpty() ? file : saved);
    // The same bytes held in memory (a version of the file) read the same.
    CustomerTable again;
    // Takes a fresh format with just the configured encoding. By now "format" holds what the load
    // found, and the bytes would no longer have to be recognised.
    const store::LoadResult fromBytes = store::LoadDataBytes(again, file, store::DataFormat(configured));
    QCOMPARE(fromBytes.fileEncoding, fileEncoding);
    QCOMPARE(again.rowCount(), table.rowCount());
}

// The cases vary the line end, the width of a character and the mark, since these decide where a
// file may be divided and how its halves are read.
void TestDataFile::largeFile_readInTwoPartsAsInOne_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("lineEnd");
    QTest::addColumn<bool>("legacyEuro");
    QTest::addColumn<QByteArray>("mark"); // the file's byte order mark, read where GB18030 is configured
    const QByteArray none;
    QTest::newRow("GB18030, CR LF") << QByteArray("GB18030") << u"\r\n"_qs << false << none;
    QTest::newRow("GB18030, CR alone") << QByteArray("GB18030") << u"\r"_qs << false << none;
    QTest::newRow("GB18030, LF alone") << QByteArray("GB18030") << u"\n"_qs << false << none;
    QTest::newRow("GB18030, the legacy euro") << QByteArray("GB18030") << u"\r\n"_qs << true << none;
    QTest::newRow("UTF-8, CR LF") << QByteArray("UTF-8") << u"\r\n"_qs << false << none;
    QTest::newRow("UTF-8 with its mark, CR LF")
        << QByteArray("UTF-8") << u"\r\n"_qs << false << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("UTF-16 LE with its mark, CR LF")
        << QByteArray("UTF-16LE") << u"\r\n"_qs << false << QByteArray("\xFF\xFE");
    QTest::newRow("UTF-16 BE with its mark, CR alone")
        << QByteArray("UTF-16BE") << u"\r"_qs << false << QByteArray("\xFE\xFF");
    QTest::newRow("UTF-16 LE with its mark, LF alone")
        << QByteArray("UTF-16LE") << u"\n"_qs << false << QByteArray("\xFF\xFE");
    // No mark gives the encoding away here, so the configured one has to be used for both halves.
    QTest::newRow("UTF-16 LE configured, no mark") << QByteArray("UTF-16LE") << u"\r\n"_qs << false << none;
}

void TestDataFile::largeFile_readInTwoPartsAsInOne()
{
    // A file of several megabytes is decoded and cut in two halves at once: every
    // row must come out as one reader would give it, whatever lies where the file
    // is split: a lone LF in a cell, a byte order mark starting a line, a character
    // of four bytes, rows of too few and too many cells, empty lines, and no line
    // end after the last.
    QFETCH(QByteArray, encoding);
    QFETCH(QString, lineEnd);
    QFETCH(bool, legacyEuro);
    QFETCH(QByteArray, mark);
    QString text;
    QStringList want;
    qsizetype cut = 0;
    for (int i = 0; i < 90000; ++i) {
        // The remainders by 3, 5, 7, 4, 11 and 13 do not run in step, so the special rows meet in
        // ever new combinations and lie close together wherever the file is divided.
        QStringList cells {i % 3 ? QString() : u"√"_qs,
                           u"张三%1𠀀"_qs.arg(i),
                           QString::number(100000 + i * 7),
                           i % 5 ? u"老客户，每次都要发票"_qs : u"先\n后"_qs,
                           u"北京"_qs,
                           QString::number(i % 997)};
        if (i % 7 == 3) // not the first: a byte order mark starting a file is none of its text
            cells[0].prepend(QChar(0xFEFF));
        // In a file whose lines end with LF, an LF in a cell would end the row, so these files get
        // a blank instead.
        if (lineEnd == u"\n"_qs)
            cells[3].replace(u'\n', u' ');
        // Two empty cells put the reminder at index 8, the ninth cell, where the count below looks
        // for it.
        if (i % 4 == 0)
            cells << QString() << QString() << u"2026-12-%1 10:00"_qs.arg(i % 28 + 1); // a reminder
        // Seven more cells make 13, or 16 when the row has a reminder too. Either is more than
        // eleven, so the row will be cut.
        if (i % 11 == 0)
            cells << u"a"_qs << u"b"_qs << u"c"_qs << u"d"_qs << u"e"_qs << u"f"_qs << u"g"_qs; // 13 cells
        text += cells.join(u'\t') + lineEnd;
        if (i % 13 == 0)
            text += lineEnd; // an empty line, which makes no row
        // Counted before the resize, which removes the surplus; the comparison adds 1 for a row
        // that is too long and 0 otherwise.
        cut += cells.size() > store::kColumnCount;
        // Does to the expected row what the load does to the real one: drops the cells past the
        // eleventh and fills a short row with empty ones.
        cells.resize(store::kColumnCount);
        want << cells.join(u'\t');
    }
    text.chop(lineEnd.size()); // the last line without a line end
    QByteArray bytes = QStringEncoder(encoding.constData()).encode(text);
    if (legacyEuro) { // the one "€" of the old code page, starting a row in the middle of the file
        // Looks for the first line end in the second half and steps over its two bytes to the
        // start of the next line. The bytes CR and LF are no part of a longer GB18030 character,
        // so this cannot land inside one.
        qsizetype at = bytes.indexOf("\r\n", bytes.size() / 2) + 2;
        while (bytes.at(at) == '\r') // an empty line
            at += 2;
        bytes.insert(at, '\x80');
    }
    bytes.prepend(mark);
    // Keeps the premise of the test: if the rows above were ever made shorter, the file could
    // become too small to be worth dividing.
    QVERIFY(bytes.size() > (4 << 20));
    const QString in = m_dir.filePath(QStringLiteral("large.xls"));
    writeAll(in, bytes);
    CustomerTable table;
    store::DataFormat format;
    // A file with a mark is read with another encoding configured, so the mark has to win, and to
    // win for both halves.
    format.encoding = mark.isEmpty() ? encoding : QByteArray("GB18030");
    const store::LoadResult loaded = store::LoadDataFile(table, in, format);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.fileEncoding, mark.isEmpty() ? QByteArray() : encoding);
    QCOMPARE(loaded.bom, !mark.isEmpty());
    QCOMPARE(loaded.lfLineEnds, lineEnd == u"\n"_qs);
    QCOMPARE(loaded.rowsCut, cut);
    QCOMPARE(loaded.legacyEuro, legacyEuro);
    QVERIFY(!loaded.invalidBytes); // the careful reading takes the lone 0x80 as "€"
    QCOMPARE(table.rowCount(), want.size());
    // The ninth cell is a date in every fourth row, on seven different days, and "c" in the rows
    // of 13 cells. So the table must know eight different texts, each with its number of rows,
    // whichever half they came from.
    QHash<QString, qsizetype> reminders; // as the reminder check counts them
    for (const QString &line : std::as_const(want)) {
        if (const QString time = line.section(u'\t', 8, 8); !time.isEmpty())
            ++reminders[time];
    }
    QCOMPARE(table.reminderTextCount(), reminders.size());
    for (auto it = reminders.cbegin(); it != reminders.cend(); ++it)
        QCOMPARE(table.reminderCount(it.key()), it.value());
    for (qsizetype r = 0; r < want.size(); ++r) {
        QString line = want.at(r);
        // The expected rows were made before the euro byte was put in, so the row that has it gets
        // its sign here. It lies in the middle of the file and is never row 0.
        if (legacyEuro && r > 0 && table.rowText(r).startsWith(u'€'))
            line.prepend(u'€');
        QCOMPARE(table.rowText(r).toString(), line);
        // The ids must run on without a gap or a repeat where the rows of the two halves meet.
        QCOMPARE(table.rowId(r), table.rowId(0) + store::RowId(r)); // numbered in file order
    }

    // Saved again, a stretch of rows at a time on two threads, in the rows' order.
    format.legacyEuro = loaded.legacyEuro;
    format.fileEncoding = loaded.fileEncoding;
    format.bom = loaded.bom;
    // Builds the expected file row by row with Qt's encoder: the mark first, then each row and CR
    // LF, whatever line end the file had.
    QByteArray expected = mark;
    QStringEncoder encoder(encoding.constData());
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        // Qt's encoder would write the euro sign in its two-byte form, so the text is split there
        // and the byte 0x80 put between the pieces. "€√" gives an empty piece, 0x80 and the code
        // of "√". Text without the sign is one piece.
        const QStringList pieces = table.rowText(r).toString().split(u'€');
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            if (k > 0)
                expected += '\x80';
            expected += QByteArray(encoder.encode(pieces.at(k)));
        }
        expected += QByteArray(encoder.encode(u"\r\n"));
    }
    const QString out = m_dir.filePath(QStringLiteral("large-saved.xls"));
    QString error;
    QVERIFY2(store::SaveDataFile(table, out, format, &error), qPrintable(error));
    QVERIFY(readAll(out) == expected);
}

namespace {

/// Decodes with our tables, the bytes fed in pieces of `piece` bytes.
QString fastDecode(const QByteArray &bytes, qsizetype piece, bool *failed)
{
    // No GB18030 character gives more UTF-16 units than it has bytes: one from one, one from two,
    // at most two from four. The size of the input is therefore enough, and four units more are
    // kept to spare.
    std::vector<char16_t> out(std::size_t(bytes.size()) + 4);
    store::gb18030::Decoder decoder;
    char16_t *end = out.data();
    // One decoder serves all the pieces, so it must remember a character that a piece has cut.
    // Each call returns where its text ended, and the next one writes on from there.
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        end = decoder.decode(bytes.constData() + at, std::size_t(std::min(piece, bytes.size() - at)), end);
    // Tells the decoder that nothing more comes. It has to precede failed(), so that a character
    // left unfinished can count as damage.
    decoder.finish();
    *failed = decoder.failed();
    return QString(reinterpret_cast<const QChar *>(out.data()), end - out.data());
}

/// The system's converter, the end of `bytes` being the end of the input.
QString systemDecode(const QByteArray &bytes, bool *hasError)
{
    // Stateless means that each call is a whole input, so an unfinished character at the end is an
    // error and not something to wait for.
    QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    *hasError = decoder.hasError();
    return text;
}

} // namespace

// Compares the store's own decoder with Qt's, first on sound text, then on random bytes. The
// second part also needs the two to agree on what counts as damage.
void TestDataFile::gb18030_decodesAsTheSystemConverter()
{
    const store::gb18030::Decoder keepsTheTables; // built once for all the decoders below
    // Every two-byte code, every four-byte code of the basic plane and some past
    // it: one sound stream that must come out exactly as the system decodes it,
    // however the pieces cut its characters.
    QByteArray sound;
    // Covers 126 lead bytes with 190 second bytes each, 0x7F being none. Every seventh lead value
    // has ASCII after each code, so that the decoder keeps changing between the two kinds.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F)
                sound.append(char(lead)).append(char(trail)).append(lead % 7 ? "" : "ab\r\n");
    // Counts through the four-byte codes in order: the last byte takes 10 values, the third 126,
    // the second 10. The first is 81 30 81 30; the last, for i = 39419, is 84 31 A4 39, which is
    // U+FFFF.
    for (int i = 0; i < 39420; ++i)
        sound.append(char(0x81 + i / 12600))
            .append(char(0x30 + i / 1260 % 10))
            .append(char(0x81 + i / 10 % 126))
            .append(char(0x30 + i % 10));
    sound += "\x90\x30\x81\x30\xE3\x32\x9A\x35\x95\x32\x82\x36 plain ASCII, long enough for sixteen at a time";
    bool hasError = false;
    const QString want = systemDecode(sound, &hasError);
    QVERIFY(!hasError);
    // Pieces of one byte cut every character. The odd lengths 3 and 4093 let the cuts wander
    // through all places of two-byte and four-byte characters, and the whole stream is the case
    // without cuts.
    for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(4093), sound.size()}) {
        // Starts as true, so that the check below passes only if fastDecode() has set it to false.
        bool failed = true;
        QCOMPARE(fastDecode(sound, piece, &failed), want);
        QVERIFY(!failed);
    }

    // Soups of the bytes that matter: whenever the system finds no damage, the
    // text is the same; whenever it does, the fast reading gives up, and the
    // file is read the careful way.
    const char alphabet[] = "\x30\x39\x3A\x40\x7E\x7F\x80\x81\x84\x85\x8F\x90\xA1\xE3\xE4\xFE\xFF\r\nA";
    // A fixed seed gives the same soups in every run, so a failure can be repeated.
    QRandomGenerator random(20261215);
    int sounds = 0;
    for (int n = 0; n < 20000; ++n) {
        QByteArray soup;
        // Draws one to nine bytes. The last element of the array is left out, since it is the
        // literal's closing NUL.
        for (int i = int(random.bounded(1, 10)); i > 0; --i)
            soup += alphabet[random.bounded(int(sizeof alphabet) - 1)];
        const QString system = systemDecode(soup, &hasError);
        bool failed = false;
        // The length of the pieces goes round from 1 to 4, so the soups are cut as well.
        const QString fast = fastDecode(soup, 1 + n % 4, &failed);
        QVERIFY2(failed == hasError, soup.toHex(' ').constData());
        if (!hasError) {
            QVERIFY2(fast == system, soup.toHex(' ').constData());
            ++sounds;
        }
    }
    // Guards against a test that proves little: if nearly every soup were damaged, the comparison
    // of the texts would hardly ever run.
    QVERIFY(sounds > 1000);
}

void TestDataFile::gb18030_encodesAsTheSystemConverter()
{
    QString text;
    // Takes every code of the basic plane but 0 and the surrogates, which are characters only in
    // pairs.
    for (char32_t c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            text += QChar(char16_t(c));
    for (const char32_t c : {0x10000u, 0x1F600u, 0x20000u, 0x10FFFFu})
        text += QString::fromUcs4(&c, 1);
    text += u"plain ASCII, long enough for eight at a time"_qs;
    // Four bytes are the longest code, so four for each UTF-16 unit are enough; a pair needs four
    // for its two units.
    std::vector<char> out(std::size_t(text.size()) * 4);
    const char *end = store::gb18030::encode(text, out.data(), false);
    // encode() returns the end of what it wrote, or null when the text cannot be written. The null
    // must be caught before the length is worked out from it.
    QVERIFY(end);
    QCOMPARE(QByteArray(out.data(), end - out.data()), QStringEncoder("GB18030").encode(text));

    // With the last argument true the euro sign becomes the single byte 0x80; with false, as
    // above, it must match Qt's two-byte form.
    end = store::gb18030::encode(u"a€b"_qs, out.data(), true);
    QCOMPARE(QByteArray(out.data(), end - out.data()),
             QByteArray("a\x80"
                        "b"));
    // Half of a surrogate pair has no code: the writer names the customer.
    const QChar high(0xD800);
    const QChar low(0xDC00);
    // The four ways to be alone: a first half at the end of the text, a second half with nothing
    // before it, a first half before a letter, and a first half before another one.
    for (const QString &lone : QStringList {u"ab"_qs + high, QString(low), u"a"_qs + high + u'b', QString(high) + high})
        QVERIFY(!store::gb18030::encode(lone, out.data(), false));
}

#include "tst_datafile.moc"
