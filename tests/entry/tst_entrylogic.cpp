// The quick-add line parser, the QQ-number history and the view-to-table
// deletion rule, without windows.
#include "entry/QqHistory.h"
#include "entry/QuickAddParser.h"
#include "store/CustomerTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using entry::QuickAddResult;
using Outcome = QuickAddResult::Outcome;

// Feeds short texts to the quick-add parser and the QQ-number history and compares what comes
// back, with no window involved. The two table-driven tests get their rows from the slot of the
// same name ending in _data, which Qt Test runs first, and then run once per row. The parser
// learns which customers exist through a callback, so a test can answer from a plain list or
// record what was asked. The history is checked first in memory and then through files in
// temporary directories. The slots share no fields, so none depends on another having run.
class TestEntryLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quickAdd_data();
    void quickAdd();
    void quickAdd_checksEveryProvisionalNumber();
    void quickAdd_runsPastTwentyStayInTheRemark();
    void historyFilter_data();
    void historyFilter();
    void history_confirmMovesToFrontAndKeepsItsLength();
    void history_fileRoundTrip();
    void history_hugeOrOddFileHoldsNothingUp();
};

// Values are streamed into a row by position, so the order of the columns here and the order in
// `add` must change together.
void TestEntryLogic::quickAdd_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("customers"); // QQ numbers already in the table
    // The enum travels as an int; quickAdd() casts the parser's outcome the same way before
    // comparing.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("qq");
    QTest::addColumn<QString>("remark");

    const QStringList none;
    auto add = [](const char *name, const QString &line, const QStringList &customers, Outcome outcome,
                  const QString &nickname, const QString &qq, const QString &remark) {
        QTest::newRow(name) << line << customers << int(outcome) << nickname << qq << remark;
    };
    add("nickname number remark", "张三 12345678 老客户", none, Outcome::Added, "张三", "12345678", "老客户");
    add("number remark", "12345678 老客户", none, Outcome::Added, "", "12345678", "老客户");
    // Two runs of digits compete here, 2 and 12345678. The greater value becomes the number, and
    // the smaller run stays part of the nickname.
    add("digit in nickname", "小王2号 12345678", none, Outcome::Added, "小王2号", "12345678", "");
    add("digit in remark", "张三 12345678 买过3次", none, Outcome::Added, "张三", "12345678", "买过3次");
    add("no digits", "老客户", none, Outcome::NoNumber, "", "", "");
    add("blanks only", "   ", none, Outcome::NoNumber, "", "", "");
    add("digits only", "87654321", none, Outcome::Added, "", "87654321", "");
    add("blanks inside the remark go", "张三 12345678 老 客户", none, Outcome::Added, "张三", "12345678", "老客户");
    // Blanks go before the digits are grouped, so two numbers typed side by side become one of
    // sixteen digits.
    add("numbers joined by a blank", "12345678 87654321", none, Outcome::Added, "", "1234567887654321", "");
    add("plus stays", "nick+12345678+note", none, Outcome::Added, "nick+", "12345678", "+note");
    add("greatest value wins", "a99b12345c7", none, Outcome::Added, "a99b", "12345", "c7");
    add("short numbers accepted", "x12y", none, Outcome::Added, "x", "12", "y");
    // A run whose value is 0 never counts as a number, so the outcome is the same as for a line
    // without digits.
    add("zeros are no number", "张三000", none, Outcome::NoNumber, "", "", "");
    // Values decide which run wins, but customers are matched by their text: 0012345678 is not the
    // existing 12345678.
    add("leading zeros are another number", "0012345678", QStringList {"12345678"}, Outcome::Added, "", "0012345678",
        "");
    add("equal values: the first wins", "a007b7c", none, Outcome::Added, "a", "007", "b7c");
    // quickAdd() compares nickname and remark only for an added line, so the empty nickname given
    // here is not checked.
    add("duplicate", "张三 12345678", QStringList {"12345678"}, Outcome::Duplicate, "", "12345678", "");
    // Together with the next row this pins how tabs depend on blanks: without a blank in the line
    // the tabs vanish, with one they stay in the text around the number.
    add("tabs removed without blanks", "张三\t12345678\t老客户", none, Outcome::Added, "张三", "12345678", "老客户");
    add("tabs kept beside blanks", "张三\t12345678 老客户", none, Outcome::Added, "张三\t", "12345678", "老客户");
    add("ideographic space stays", QStringLiteral("张三\u300012345678"), none, Outcome::Added,
        QStringLiteral("张三\u3000"), "12345678", "");
    add("line breaks joined", "张三\r\n1234\n5678", none, Outcome::Added, "张三", "12345678", "");
    add("full-width digits stored as digits", QStringLiteral("王五 １２３４５６７８ 回头客"), none, Outcome::Added,
        "王五", "12345678", "回头客");
    // Long numbers rank by their values as the nearest doubles, not by a value
    // built digit by digit, which rounds otherwise from 17 digits on.
    add("17 digits: the greater double wins", "a65172752225341187b65172752225341189", none, Outcome::Added,
        "a65172752225341187b", "65172752225341189", "");
    // Doubles of this size lie 128 apart. The first run rounds to 949459107452159488 and the
    // second to 949459107452159616, so the second is greater.
    add("18 digits: the greater double wins", "949459107452159526,949459107452159626", none, Outcome::Added,
        "949459107452159526,", "949459107452159626", "");
    // Doubles lie 16384 apart here and the runs differ by only 440, so both round to the same
    // value and the earlier run is kept.
    add("20 digits of equal double: the first wins", "老80435810638480048805又80435810638480049245", none,
        Outcome::Added, "老", "80435810638480048805", "又80435810638480049245");
    add("23 digits of equal double: the first wins", "57187718777988930875166x57187718777988935375166", none,
        Outcome::Added, "", "57187718777988930875166", "x57187718777988935375166");
    add("24 digits: the greater double wins", "260693907785378178682198/260693907785378208682198", none, Outcome::Added,
        "260693907785378178682198/", "260693907785378208682198", "");
    // Spacing is 8 at this size: ...187 rounds down to ...184 and ...189 up to ...192. The first
    // run is longer as text because of its three zeros, yet it must lose.
    add("leading zeros do not count", "00065172752225341187-65172752225341189", none, Outcome::Added,
        "00065172752225341187-", "65172752225341189", "");
    // Only the winning run is turned into ASCII digits; the losing one keeps its full-width form
    // in the nickname.
    add("full-width long number",
        QStringLiteral("９４９４５９１０７４５２１５９５２６和９４９４５９１０７４５２１５９６２６"), none,
        Outcome::Added, QStringLiteral("９４９４５９１０７４５２１５９５２６和"), "949459107452159626", "");
    // Both runs exceed what a double can hold and count as equally large, so the second does not
    // win by being one digit longer.
    add("past the largest double: the first wins", QString(400, u'9') + "x" + QString(401, u'9'), none, Outcome::Added,
        "", QString(400, u'9'), "x" + QString(401, u'9'));
}

void TestEntryLogic::quickAdd()
{
    QFETCH(QString, line);
    QFETCH(QStringList, customers);
    QFETCH(int, outcome);
    QFETCH(QString, nickname);
    QFETCH(QString, qq);
    QFETCH(QString, remark);
    // Membership is tested on the exact string, which is what makes leading zeros significant in
    // the duplicate rows.
    const QuickAddResult r
        = entry::parseQuickAddLine(line, [&](const QString &number) { return customers.contains(number); });
    QCOMPARE(int(r.outcome), outcome);
    if (r.outcome == Outcome::NoNumber)
        return;
    QCOMPARE(r.qq, qq);
    if (r.outcome == Outcome::Added) {
        QCOMPARE(r.nickname, nickname);
        QCOMPARE(r.remark, remark);
    }
}

// Records the callback's questions, because the result alone cannot show which numbers were looked
// up on the way.
void TestEntryLogic::quickAdd_checksEveryProvisionalNumber()
{
    // The 3 in the nickname is a customer of its own: the line is refused even
    // though the number it would end with is new.
    QStringList asked;
    const QuickAddResult r = entry::parseQuickAddLine(QStringLiteral("老3号 12345678"), [&](const QString &qq) {
        asked << qq;
        return qq == QLatin1String("3");
    });
    QCOMPARE(int(r.outcome), int(Outcome::Duplicate));
    QCOMPARE(r.qq, QStringLiteral("3"));
    QCOMPARE(asked, QStringList {"3"});

    asked.clear();
    // Each run that beats the best so far is asked about: 5, then 9, then 100. The 3 is smaller
    // than 5 and is never looked up.
    entry::parseQuickAddLine(QStringLiteral("a5b3c9d100"), [&](const QString &qq) {
        asked << qq;
        return false;
    });
    QCOMPARE(asked, (QStringList {"5", "9", "100"}));
}

void TestEntryLogic::quickAdd_runsPastTwentyStayInTheRemark()
{
    // Run 1 is the number; the remark is the rest of the line, however long it goes
    // on (here far past 51 runs): runs past 20 once fell off without a word. They
    // take no part in choosing the number: the larger 100000 in run 23 is remark.
    QString line = QStringLiteral("99999");
    QString rest;
    // One digit per step keeps the other runs far below 99999. Only 100000 is greater, so it would
    // take over as the number if it were considered.
    for (int i = 0; i < 60; ++i)
        rest += i == 11 ? QStringLiteral("x100000") : QStringLiteral("x%1").arg(i % 10);
    line += rest;
    const QuickAddResult r = entry::parseQuickAddLine(line, [](const QString &) { return false; });
    QCOMPARE(r.qq, QStringLiteral("99999"));
    QCOMPARE(r.remark, rest);
    // The line has 121 alternating stretches of digits and other text (1 + 2 * 60), but the
    // splitter must stop at 21 pieces.
    QCOMPARE(entry::quickAddRuns(line).size(), 21);
}

void TestEntryLogic::historyFilter_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("kept");
    QTest::newRow("label and gaps") << "QQ: 12345  678"
                                    << "12345 678";
    QTest::newRow("letters only") << "abc"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
    // A minus survives only when a digit still follows it; the next row shows it dropped at the
    // end.
    QTest::newRow("minus before a digit") << "-12345"
                                          << "-12345";
    QTest::newRow("minus after the last digit") << "12345-"
                                                << "12345";
    QTest::newRow("point kept") << "123.45"
                                << "123.45";
    QTest::newRow("many blanks") << "  1     2  "
                                 << "1 2";
}

void TestEntryLogic::historyFilter()
{
    QFETCH(QString, line);
    QFETCH(QString, kept);
    QCOMPARE(entry::QqHistory::filterLine(line), kept);
}

// Covers a known entry, a new entry in a list of 20 and a new entry in a longer list, then
// completion on the list of 20.
void TestEntryLogic::history_confirmMovesToFrontAndKeepsItsLength()
{
    entry::QqHistory h({"11111", "22222", "33333"});
    h.confirm(QStringLiteral("33333"));
    QCOMPARE(h.entries(), (QStringList {"33333", "11111", "22222"}));

    QStringList twenty;
    for (int i = 0; i < 20; ++i)
        twenty << QString::number(10000 + i);
    entry::QqHistory full(twenty);
    full.confirm(QStringLiteral("99999"));
    QCOMPARE(full.entries().size(), 20);
    QCOMPARE(full.entries().first(), QStringLiteral("99999"));
    QCOMPARE(full.entries().last(), QStringLiteral("10018")); // the oldest went

    QStringList twentyFive;
    for (int i = 0; i < 25; ++i)
        twentyFive << QString::number(20000 + i);
    entry::QqHistory longer(twentyFive);
    longer.confirm(QStringLiteral("88888"));
    QCOMPARE(longer.entries().size(), 25); // one in, the one at position 21 out
    // 20019 was the twentieth entry. The new number in front pushes it to position 21, where it is
    // dropped, while the entries behind it stay.
    QVERIFY(!longer.entries().contains(QStringLiteral("20019")));
    QVERIFY(longer.entries().contains(QStringLiteral("20024")));

    // Completion takes the first entry in list order that begins with the typed text. The list
    // runs 99999, 10000 to 10018, so 1001 gives 10010 and an empty text gives the front entry.
    QCOMPARE(full.completionFor(u"1001"), QStringLiteral("10010"));
    QCOMPARE(full.completionFor(u""), QStringLiteral("99999"));
    QCOMPARE(full.completionFor(u"5"), QString());
}

void TestEntryLogic::history_fileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qqhao.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Mixes CR LF with a bare LF, and adds an empty line and one without digits; neither of those
    // may become an entry.
    f.write("QQ: 12345  678\r\n\r\nabc\r\n55555\n66666\r\n55555\r\n");
    f.close();
    entry::QqHistory h;
    QString error;
    QVERIFY(h.load(path, "GB18030", &error));
    QCOMPARE(h.entries(), (QStringList {"12345 678", "55555", "66666", "55555"})); // equal entries not merged
    QVERIFY(h.save(path, "GB18030", &error));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("12345 678\r\n55555\r\n66666\r\n55555\r\n"));

    entry::QqHistory missing;
    // A history file that does not exist loads successfully as an empty history.
    QVERIFY(missing.load(dir.filePath(QStringLiteral("none.ini")), "GB18030", &error));
    QVERIFY(missing.entries().isEmpty());
}

void TestEntryLogic::history_hugeOrOddFileHoldsNothingUp()
{
    // 51 MB of numbers would fill the drop-down list for tens of seconds: only the
    // beginning is read, and a line no number could be is passed over.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qqhao.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The overlong line stands first, so the check on the first entry below proves that it was
    // skipped and that reading went on.
    f.write(QByteArray(200, '7') + "\r\n");
    // Each line is eight digits plus CR LF, 10 bytes, so the loop alone writes 40,000,000 bytes
    // and the first line lifts the size above the bound checked below.
    for (int i = 0; i < 4'000'000; ++i)
        f.write(QByteArray::number(10000000 + i) + "\r\n");
    f.close();
    QVERIFY(f.size() > 40'000'000);
    entry::QqHistory h;
    QString error;
    QVERIFY(h.load(path, "GB18030", &error));
    QCOMPARE(h.entries().size(), entry::QqHistory::kMaxEntries);
    QCOMPARE(h.entries().first(), QStringLiteral("10000000"));

    // A pipe in its place would wait for a writer for ever.
    const QString pipe = dir.filePath(QStringLiteral("pipe.ini"));
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    entry::QqHistory fromPipe;
    // Unlike a missing file, a pipe is an error and must come with a text.
    QVERIFY(!fromPipe.load(pipe, "GB18030", &error));
    QVERIFY(!error.isEmpty());
}

// Starts only a core application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestEntryLogic)
#include "tst_entrylogic.moc"
