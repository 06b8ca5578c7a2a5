// The list filter: rows in rank order, narrowing on a longer query, and the
// customer index following every kind of change to the table.
#include "find/CustomerIndex.h"
#include "find/ListFilter.h"
#include "find/RowKey.h"
#include "store/CustomerTable.h"

#include <QTest>

using find::CustomerIndex;
using find::ListFilter;
using store::Column;
using store::CustomerRow;
using store::CustomerTable;

namespace {

// status, nickname, QQ number, remark, group, revenue
const QString kRows = QStringLiteral("\t老张三\t10001\t\t\t\r\n"
                                     "\t张三丰\t10002\t\t\t\r\n"
                                     "\t李明朗\t51234\t\t\t\r\n"
                                     "\t王五\t10003\t找张三\t\t\r\n"
                                     "\t张三\t10004\t\t\t\r\n"
                                     "\t重庆客户\t10005\t\t\t\r\n");

QStringList nicknames(const CustomerTable &table, const std::vector<qsizetype> &rows)
{
    QStringList out;
    for (const qsizetype r : rows)
        out << table.cell(r, Column::Nickname).toString();
    return out;
}

std::vector<qsizetype> filter(ListFilter &f, const CustomerTable &table, const QString &query,
                              const CustomerIndex *index = nullptr)
{
    return f.apply(
        query, table.rowCount(), [&](qsizetype r) { return table.rowText(r); }, index);
}

store::TextList oneLine(QStringView line)
{
    store::TextList lines;
    lines.append(line);
    return lines;
}

void waitReady(CustomerIndex &index)
{
    QVERIFY(QTest::qWaitFor([&] { return index.isReady(); }, 10000));
}

// Every key the index holds is the key its row has now.
void verifyKeys(const CustomerIndex &index, const CustomerTable &table)
{
    QVERIFY(index.isReady());
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        const find::RowKey want = find::RowKey::ofLine(table.rowText(r));
        const find::RowKey got = index.key(r);
        QVERIFY2(got == want, qPrintable(QStringLiteral("row %1").arg(r)));
    }
}

// Lines that take every path of the matcher and of the filter's own reading.
QStringList trickyLines()
{
    return {
        u"\t曾小贤\t12345\t找张三\t重庆\t12.5"_qs,
        u"\t单田芳\t10086\t说书\t\t"_qs,
        u"\t尉迟恭\t8\t张\tzs\tzh"_qs,
        u"\t張三\t223\tＺＳ老客户\t北京\t"_qs,
        u"\t老张三丰\t31415\t售后问题待跟进处理\t上海\t3141"_qs,
        u"\tzhang\t1\tz h\tZH\t"_qs,
        u"\t李明朗\t51234\t朗明李\tlml\tlm"_qs,
        u"\t查理\t77\t检查\t区\t仇"_qs,
        // 覃 reads qin only as a surname, at the start of a nickname.
        u"\t覃美\t5\t覃美\t\t"_qs,
        u"\t王五\t\t\t\t"_qs,
        // A better match in a later cell: initials after elsewhere, prefix after
        // initials, whole after prefix.
        u"\txzs\t1\t老张三\t\t"_qs,
        u"\t王\t1\t老张三\t张三丰\t"_qs,
        u"\t张三丰\t1\t\tzs\t"_qs,
        u"\t张三丰\t1\t\t张三\t"_qs,
        // Long runs of ASCII before a match, which the filter passes eight
        // units at a time: upper case, a digit query, a tab inside a run.
        u"\t王\t123456789012345\tabcdefghijklmnopZS张三\tqrstuvwxyz12\t31415926"_qs,
        u"\t王\t123456789012345\tabcdefghijklmnopqrstuvwxZSabcdefgh\t\t"_qs,
        u"\t王\t1234567\t89012zh\t3141592653589793\tabcdefgh"_qs,
        // A start whose walk ends early before a match in the same cell; a
        // match elsewhere before one by initials.
        u"\t王\t1\t张x张三\t\t"_qs,
        u"\t王\t1\tzs老张x三张三\t\t"_qs,
        // A match only in the cells after the searched ones.
        u"\t王\t1\t\t\t\t张三\tzs\t"_qs,
        u"\t\t1\t\t\t\tzs"_qs,
        // Lines that end early.
        u"\t老张三"_qs,
        u"√\t王\t3141"_qs,
        u"张三"_qs,
        // Tabs on either side of sixteen units, where the first look finds the cells.
        u"\t王王王王王王王王王王王王王王王\t123456789012345\t\t张三丰\tzs"_qs,
        u"\t王王王王王王王王王王王王王王王王\t1234567890123456\tzs"_qs,
    };
}

// The tricky lines over and over: a list long enough for many slices and shares.
QString trickyText(int rows)
{
    const QStringList lines = trickyLines();
    QString text;
    for (int i = 0; i < rows; ++i)
        text += lines[i % lines.size()] + u"\r\n"_qs;
    return text;
}

} // namespace

class TestListFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsComeBestFirst_data();
    void rowsComeBestFirst();
    void longerQuery_readsOnlyTheLastResult();
    void oneKey_rankedByTheIndexAsByTheMatcher();
    void longerQuery_sameWithTheIndex();
    void longList_rowsInRankThenListOrder();
    void rememberedSteps_rankAsTheMatcher();
    void nextRanks_asTheMatcherGivesThem();
    void nextKey_takesWhatThePauseWorkedOut();
    void manyRowsToRead_bestFirstThenTheRest();
    void searchedCells_splitAsTheLineSays();
    void index_followsEveryChange();
    void index_takesChangesMadeWhileItBuilds();
};

void TestListFilter::rowsComeBestFirst_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("initials") << u"zs"_qs << QStringList {u"张三"_qs, u"张三丰"_qs, u"老张三"_qs, u"王五"_qs};
    QTest::newRow("characters") << u"张三"_qs << QStringList {u"张三"_qs, u"张三丰"_qs, u"老张三"_qs, u"王五"_qs};
    QTest::newRow("qq part") << u"123"_qs << QStringList {u"李明朗"_qs};
    QTest::newRow("either reading") << u"cqkh"_qs << QStringList {u"重庆客户"_qs};
    QTest::newRow("none") << u"sz"_qs << QStringList {};
    QTest::newRow("empty") << QString() << QStringList {};
}

void TestListFilter::rowsComeBestFirst()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    CustomerTable table;
    table.loadLines(kRows);
    ListFilter f;
    QCOMPARE(nicknames(table, filter(f, table, query)), found);
}

void TestListFilter::longerQuery_readsOnlyTheLastResult()
{
    CustomerTable table;
    table.loadLines(kRows);
    ListFilter f;
    QCOMPARE(filter(f, table, u"z"_qs).size(), std::size_t(5)); // 重 reads zhong too
    QCOMPARE(f.rowsRead(), table.rowCount());
    QCOMPARE(nicknames(table, filter(f, table, u"zs"_qs)).size(), 4);
    QCOMPARE(f.rowsRead(), 5);
    // Taking a character off reads the whole list again.
    QCOMPARE(filter(f, table, u"z"_qs).size(), std::size_t(5));
    QCOMPARE(f.rowsRead(), table.rowCount());
}

void TestListFilter::oneKey_rankedByTheIndexAsByTheMatcher()
{
    // Letters and digits at the start of a cell, later in it, as readings, as a
    // surname's, and in cells of one character, which only the matcher ranks.
    CustomerTable table;
    CustomerIndex index(table);
    const QString lines = kRows
        + QStringLiteral("\t覃美\t77\tVIP客户\t\t\r\n"
                         "\t尉迟恭\t8\t\t\t１２元\r\n"
                         "\tA\t90\t\t张\t\r\n"
                         "\tkevin\t12\t老K\t\t\r\n");
    table.loadLines(lines);
    waitReady(index);
    for (const QString &key : {u"z"_qs, u"q"_qs, u"c"_qs, u"k"_qs, u"v"_qs, u"a"_qs, u"y"_qs, u"1"_qs, u"2"_qs, u"7"_qs,
                               u"9"_qs, u"Ｋ"_qs, u"x"_qs}) {
        ListFilter keyed, read;
        const auto byKeys = filter(keyed, table, key, &index);
        QCOMPARE(nicknames(table, byKeys), nicknames(table, filter(read, table, key)));
        QVERIFY2(keyed.rowsRead() <= 2, qPrintable(key)); // the two rows with a cell of one character
    }
}

void TestListFilter::longerQuery_sameWithTheIndex()
{
    // The keys let pass only rows with the query's digit pairs side by side and
    // its other characters, and must never drop one the matcher finds.
    CustomerTable table;
    CustomerIndex index(table);
    const QString lines = kRows
        + QStringLiteral("\t丁一\t３１４１５\t老朋友\t\t12.5\r\n"
                         "\t丁二\t3 1\t朋 友\t\t\r\n"
                         "\t丁三\t13\t友朋\t\t1.23\r\n");
    table.loadLines(lines);
    waitReady(index);
    for (const QString &query : {u"31"_qs, u"314"_qs, u"１２"_qs, u"12.5"_qs, u"3 1"_qs, u"朋友"_qs, u"朋 友"_qs,
                                 u"張三"_qs, u"zs1"_qs, u"23"_qs, u"5123"_qs}) {
        ListFilter keyed, read;
        QCOMPARE(nicknames(table, filter(keyed, table, query, &index)), nicknames(table, filter(read, table, query)));
    }
    // Of the nine rows, only 丁一 holds a 3 before a 1.
    ListFilter keyed;
    QCOMPARE(nicknames(table, filter(keyed, table, u"31"_qs, &index)), QStringList {u"丁一"_qs});
    QCOMPARE(keyed.rowsRead(), 1);
}

void TestListFilter::longList_rowsInRankThenListOrder()
{
    // Long enough for two threads and many slices: the rows come best rank first
    // and in list order within a rank, as the matcher ranks each row alone.
    const QStringList nicknames {u"张三"_qs, u"老张三"_qs, u"张三丰"_qs, u"王五"_qs, u"xzs"_qs, u"周"_qs};
    QString lines;
    for (int i = 0; i < 50000; ++i)
        lines += QStringLiteral("\t%1\t%2\t%3\t\t\r\n")
                     .arg(nicknames[(i * 7) % nicknames.size()])
                     .arg(100000 + i)
                     .arg(i % 11 == 0 ? u"找张三"_qs : QString());
    CustomerTable table;
    CustomerIndex index(table);
    table.loadLines(lines);
    waitReady(index);
    for (const QString &typed : {u"zs"_qs, u"z"_qs, u"10"_qs, u"张"_qs}) {
        const pinyin::Query query(typed);
        std::vector<std::pair<int, qsizetype>> ranked;
        for (qsizetype r = 0; r < table.rowCount(); ++r) {
            const pinyin::Rank rank = find::matchLine(query, table.rowText(r)).rank;
            if (rank != pinyin::Rank::None)
                ranked.emplace_back(int(rank), r);
        }
        std::stable_sort(ranked.begin(), ranked.end(), [](auto &a, auto &b) { return a.first < b.first; });
        std::vector<qsizetype> want;
        for (const auto &[rank, row] : ranked)
            want.push_back(row);
        ListFilter keyed, read;
        QVERIFY2(filter(keyed, table, typed, &index) == want, qPrintable(typed));
        QVERIFY2(filter(read, table, typed) == want, qPrintable(typed));
    }
}

void TestListFilter::rememberedSteps_rankAsTheMatcher()
{
    // The filter remembers each character's steps for one query and looks for a
    // start before it walks a cell: every line and query must rank as the
    // matcher alone says, surnames, traditional and full-width forms included;
    // and the first look at the cells' starts must find its whole and prefix matches.
    const QStringList lines = trickyLines();
    const QStringList queries {
        u"zs"_qs,  u"zh"_qs, u"zha"_qs, u"zhangs"_qs, u"zx"_qs,   u"cx"_qs,   u"stf"_qs, u"dtf"_qs,
        u"ycg"_qs, u"31"_qs, u"314"_qs, u"12"_qs,     u"cq"_qs,   u"zq"_qs,   u"lml"_qs, u"lm"_qs,
        u"zl"_qs,  u"jc"_qs, u"ou"_qs,  u"qiu"_qs,    u"张三"_qs, u"ｚｓ"_qs, u"z h"_qs, u"zhangsanfengxyzabc"_qs,
        u"z"_qs,   u"3"_qs,  u"张"_qs,  u"Ｋ"_qs,     u"s"_qs,    u"y"_qs,    u"l"_qs,   u"z\th"_qs};
    for (const QString &typed : queries) {
        const pinyin::Query query(typed);
        pinyin::StartSteps steps; // one for every line, as the filter keeps it
        steps.reset(query);
        for (const QString &line : lines) {
            const pinyin::Rank want = find::matchLine(query, line).rank;
            const QByteArray what = (typed + u" / "_qs + line).toUtf8();
            QVERIFY2(find::rankLine(query, line, steps) == want, what.constData());
            // The first look, at the cells' starts only: whole and prefix matches.
            const qsizetype tab = line.indexOf(u'\t');
            if (!steps.serves(query.units()))
                continue;
            const pinyin::Rank atStarts = tab < 0
                ? pinyin::Rank::None
                : steps.startRank(QStringView(line).sliced(tab + 1), 5, pinyin::TextKind::Nickname);
            QVERIFY2(atStarts == (want <= pinyin::Rank::Prefix ? want : pinyin::Rank::None), what.constData());
        }
    }
}

void TestListFilter::nextRanks_asTheMatcherGivesThem()
{
    // While the user pauses, the filter works out for each row found the rank
    // of every query one letter or digit longer: each must be the matcher's.
    const QStringList lines = trickyLines();
    const QStringList queries {u"z"_qs,
                               u"zh"_qs,
                               u"zha"_qs,
                               u"zhang"_qs,
                               u"zs"_qs,
                               u"zhangs"_qs,
                               u"c"_qs,
                               u"cx"_qs,
                               u"s"_qs,
                               u"st"_qs,
                               u"d"_qs,
                               u"y"_qs,
                               u"yc"_qs,
                               u"yuch"_qs,
                               u"q"_qs,
                               u"qi"_qs,
                               u"o"_qs,
                               u"qin"_qs,
                               u"l"_qs,
                               u"lm"_qs,
                               u"j"_qs,
                               u"3"_qs,
                               u"31"_qs,
                               u"1"_qs,
                               u"12"_qs,
                               u"12."_qs,
                               u"张"_qs,
                               u"张三"_qs,
                               u"z "_qs,
                               u"ａｂ"_qs,
                               u"abcdefghijklmn"_qs};
    const QString units = u"abcdefghijklmnopqrstuvwxyz0123456789"_qs;
    for (const QString &typed : queries) {
        const pinyin::Query query(typed);
        QVERIFY(pinyin::NextSteps::serves(query));
        pinyin::NextSteps steps;
        steps.reset(query);
        for (const QString &line : lines) {
            pinyin::NextRanks::Found found;
            steps.add(find::searchedCells(line), found);
            const pinyin::NextRanks ranks = pinyin::NextRanks::of(found);
            for (const QChar unit : units) {
                const pinyin::Query longer(QString(typed + unit));
                const pinyin::Rank want = find::matchLine(longer, line).rank;
                const pinyin::Rank got = ranks.rankOf(pinyin::NextRanks::bitOf(unit.unicode()));
                QVERIFY2(got == want, qPrintable(typed + unit + u" / "_qs + line));
            }
        }
    }
}

void TestListFilter::nextKey_takesWhatThePauseWorkedOut()
{
    // A list long enough for many shares: the next key after a pause, a short
    // one or a long one, finds the rows a filter that reads them finds.
    CustomerTable table;
    CustomerIndex index(table);
    table.loadLines(trickyText(30000));
    waitReady(index);
    auto lineAt = [&](qsizetype r) { return table.rowText(r); };
    const QList<QStringList> typings {
        {u"z"_qs, u"zh"_qs, u"zha"_qs, u"zhan"_qs, u"zhang"_qs},
        {u"3"_qs, u"31"_qs, u"314"_qs},
        {u"s"_qs, u"st"_qs, u"stf"_qs},
        // Not one letter or digit more: a character, two letters at once.
        {u"z"_qs, u"zs"_qs, u"zs张"_qs, u"zs张三"_qs},
        {u"l"_qs, u"lml"_qs, u"lmlx"_qs},
    };
    for (const QStringList &typing : typings) {
        for (const int shares : {1, 3, 1000}) {
            ListFilter paused;
            QString last;
            for (const QString &typed : typing) {
                ListFilter reading;
                const std::vector<qsizetype> want = filter(reading, table, typed);
                const QByteArray what = (typed + u" after "_qs + QString::number(shares)).toUtf8();
                QVERIFY2(filter(paused, table, typed, &index) == want, what.constData());
                const bool oneMore = typed.size() == last.size() + 1 && typed.back().isLetterOrNumber()
                    && typed.back().unicode() < 0x80;
                if (shares == 1000 && !last.isEmpty() && oneMore)
                    QVERIFY2(paused.rowsRead() == 0, what.constData());
                for (int n = 0; n < shares && paused.prepareNext(lineAt); ++n) { }
                last = typed;
            }
        }
    }
}

void TestListFilter::manyRowsToRead_bestFirstThenTheRest()
{
    // A key that must read many rows shows first the rows it matches from a
    // cell's first character, then the rest below them a share at a time; a key
    // typed before the rest are read reads them as well.
    CustomerTable table;
    CustomerIndex index(table);
    table.loadLines(trickyText(30000));
    waitReady(index);
    auto lineAt = [&](qsizetype r) { return table.rowText(r); };
    const QList<QStringList> typings {
        {u"z"_qs, u"zh"_qs, u"zha"_qs, u"zhang"_qs},
        {u"3"_qs, u"31"_qs, u"314"_qs},
        {u"l"_qs, u"lm"_qs, u"lml"_qs},
        {u"s"_qs, u"st"_qs, u"stf"_qs},
        {u"zs"_qs, u"zs张"_qs, u"z"_qs},
    };
    bool someFirst = false;
    for (const QStringList &typing : typings) {
        for (const int shares : {0, 2, 1000}) {
            ListFilter f;
            f.setShowBestFirstFrom(1);
            for (const QString &typed : typing) {
                ListFilter reading;
                const std::vector<qsizetype> want = filter(reading, table, typed);
                const pinyin::Query query(typed);
                const auto best = std::find_if(want.begin(), want.end(), [&](qsizetype r) {
                    return find::matchLine(query, table.rowText(r)).rank > pinyin::Rank::Prefix;
                });
                const QByteArray what = (typed + u" after "_qs + QString::number(shares)).toUtf8();
                const std::vector<qsizetype> got = filter(f, table, typed, &index);
                if (f.isComplete()) {
                    QVERIFY2(got == want, what.constData());
                } else {
                    // Enough rows for a screen, each where it stays.
                    someFirst = true;
                    QVERIFY2(got == std::vector<qsizetype>(want.begin(), best), what.constData());
                    QVERIFY2(got.size() >= 128, what.constData());
                }
                for (int n = 0; n < shares && f.resolveMore(lineAt); ++n) { }
                if (shares == 1000)
                    QVERIFY2(f.isComplete() && f.shown() == want, what.constData());
            }
            ListFilter reading;
            QVERIFY(f.finish(lineAt) == filter(reading, table, typing.back()));
        }
    }
    QVERIFY(someFirst);
}

void TestListFilter::searchedCells_splitAsTheLineSays()
{
    // Lines short and long, with tabs on either side of each eight units.
    QStringList lines {QString(), u"√"_qs, u"\t"_qs, u"√\t张三"_qs, u"\t张三\t"_qs, u"\t\t\t\t\t\t\t\t\t\t"_qs};
    for (int width : {1, 6, 7, 8, 9, 15, 16, 17})
        lines << QStringList({u"√"_qs, QString(width, u'a'), QString(width + 1, u'1'), QString(width, u'字'), u""_qs,
                              u"9.5"_qs, u"x"_qs})
                     .join(u'\t');
    for (const QString &line : std::as_const(lines)) {
        const QList<QStringView> parts = QStringView(line).split(u'\t');
        const auto cells = find::searchedCells(line);
        for (int n = 0; n < 5; ++n) {
            const QStringView want = n + 1 < parts.size() ? parts[n + 1] : QStringView();
            QVERIFY2(cells[std::size_t(n)] == want, qPrintable(line));
        }
    }
}

void TestListFilter::index_followsEveryChange()
{
    CustomerTable table;
    CustomerIndex index(table);
    table.loadLines(kRows); // a load rebuilds the index on its thread
    waitReady(index);
    verifyKeys(index, table);

    ListFilter f;
    table.setCell(2, Column::Nickname, u"赵六"); // 李明朗 → 赵六
    verifyKeys(index, table);
    QCOMPARE(nicknames(table, filter(f, table, u"zl"_qs, &index)), QStringList {u"赵六"_qs});
    QVERIFY(filter(f, table, u"lml"_qs, &index).empty());

    table.appendRow(CustomerRow::fromCells({QString(), u"孙七"_qs, u"20001"_qs}));
    table.insertRows({1}, oneLine(u"\t周八\t20002\t\t\t\t\t\t\t\t"), {store::kNoRowId});
    verifyKeys(index, table);
    table.removeRows({0, 3});
    verifyKeys(index, table);
    // Scattered rows at once, as an undone delete puts them back.
    store::TextList two;
    two.append(u"\t吴九\t20003\t\t\t\t\t\t\t\t");
    two.append(u"\t郑十\t20004\t\t\t\t\t\t\t\t");
    table.insertRows({0, 2}, two, {store::kNoRowId, store::kNoRowId});
    verifyKeys(index, table);
    QCOMPARE(nicknames(table, filter(f, table, u"wuj"_qs, &index)), QStringList {u"吴九"_qs});
    table.sortByColumn(Column::Qq, Qt::DescendingOrder);
    verifyKeys(index, table);
    QCOMPARE(nicknames(table, filter(f, table, u"sq"_qs, &index)), QStringList {u"孙七"_qs});
    table.clear();
    waitReady(index);
    QCOMPARE(index.bytes(), qsizetype(0));
}

void TestListFilter::index_takesChangesMadeWhileItBuilds()
{
    CustomerTable table;
    QString lines;
    for (int i = 0; i < 20000; ++i)
        lines += QStringLiteral("\t客户%1\t%2\t\t\t\r\n").arg(i).arg(100000 + i);
    CustomerIndex index(table);
    table.loadLines(lines);
    // The build runs on its thread; these come before its result is taken up.
    table.setCell(5, Column::Nickname, u"张三");
    table.removeRows({0, 1});
    table.insertRows({0}, oneLine(u"\t李四\t1\t\t\t\t\t\t\t\t"), {store::kNoRowId});
    table.sortByColumn(Column::Nickname, Qt::AscendingOrder);
    waitReady(index);
    verifyKeys(index, table);
}

QTEST_GUILESS_MAIN(TestListFilter)
#include "tst_listfilter.moc"
