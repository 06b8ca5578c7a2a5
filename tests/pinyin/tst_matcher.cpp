// The matcher: queries of characters, full pinyin, initials and mixes against
// names and numbers, the rank of a match and the characters it covers.
#include "pinyin/Matcher.h"
#include "pinyin/Readings.h"

#include <QTest>

using pinyin::Match;
using pinyin::Query;
using pinyin::Rank;
using pinyin::TextKind;

// Checks how typed text finds a name or number. Rows of query, text and expected result feed one
// test function, which matches each pair in full and then again with each of the five ranks as the
// bar to beat, so both entry points of the matcher have to agree. Two smaller tests cover the
// table of readings and the relation between a query and a longer one. The declaration below lets
// Rank travel through a QVariant, which the column of expected ranks needs.
Q_DECLARE_METATYPE(pinyin::Rank)

class TestMatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queries_data();
    void queries();
    void readingsCoverTheWholeTable();
    void narrowing();
};

// Start and length count characters of the text, not letters typed. In rows that expect None,
// queries() does not compare them.
void TestMatcher::queries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("nickname");
    QTest::addColumn<Rank>("rank");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    const Rank whole = Rank::Whole, prefix = Rank::Prefix, initials = Rank::Initials;
    const Rank elsewhere = Rank::Elsewhere, none = Rank::None;
    // clang-format off
    QTest::newRow("zs")         << u"zs"_qs       << u"张三"_qs   << true << whole    << 0 << 2;
    QTest::newRow("zhangs")     << u"zhangs"_qs   << u"张三"_qs   << true << whole    << 0 << 2;
    QTest::newRow("zsan")       << u"zsan"_qs     << u"张三"_qs   << true << whole    << 0 << 2;
    QTest::newRow("zhangsan")   << u"zhangsan"_qs << u"张三"_qs   << true << whole    << 0 << 2;
    // A syllable may stop partway: zha begins zhang, s then begins san, and so both characters are
    // covered.
    QTest::newRow("part of a syllable") << u"zhas"_qs << u"张三"_qs << true << whole  << 0 << 2;
    QTest::newRow("capitals")   << u"ZhangSan"_qs << u"张三"_qs   << true << whole    << 0 << 2;
    QTest::newRow("full width") << u"ＺＳ"_qs     << u"张三"_qs   << true << whole    << 0 << 2;
    QTest::newRow("traditional text") << u"zs"_qs << u"張三"_qs   << true << whole    << 0 << 2;
    // The query is folded to simplified characters as well as the text. It covers one of two
    // characters from the start, which makes the match Prefix and not Whole.
    QTest::newRow("traditional query") << u"張"_qs << u"张三"_qs  << true << prefix   << 0 << 1;
    QTest::newRow("chinese")    << u"三"_qs       << u"张三"_qs   << true << elsewhere << 1 << 1;
    QTest::newRow("lml")        << u"lml"_qs      << u"李明朗"_qs << true << whole    << 0 << 3;
    // 重 is read both chong and zhong, so c here and z in the next row must both find it.
    QTest::newRow("cq")         << u"cq"_qs       << u"重庆"_qs   << false << whole   << 0 << 2;
    QTest::newRow("zq")         << u"zq"_qs       << u"重庆"_qs   << false << whole   << 0 << 2;
    QTest::newRow("stf")        << u"stf"_qs      << u"单田芳"_qs << true << whole    << 0 << 3;
    QTest::newRow("dtf")        << u"dtf"_qs      << u"单田芳"_qs << true << whole    << 0 << 3;
    QTest::newRow("zx")         << u"zx"_qs       << u"曾小贤"_qs << true << prefix   << 0 << 2;
    QTest::newRow("yuchi")      << u"yuchig"_qs   << u"尉迟恭"_qs << true << whole    << 0 << 3;
    QTest::newRow("ouyang")     << u"oyx"_qs      << u"区阳雪"_qs << true << whole    << 0 << 3;
    QTest::newRow("digits")     << u"12"_qs       << u"3451278"_qs << false << elsewhere << 3 << 2;
    // Latin letters match whatever their case, and k then begins 客 (ke). Four of the five
    // characters are covered, so the rank is Prefix.
    QTest::newRow("mixed")      << u"vipk"_qs     << u"VIP客户"_qs << false << prefix << 0 << 4;
    QTest::newRow("initials")   << u"zs"_qs       << u"老张三"_qs << true << initials << 1 << 2;
    // The same characters as in the row above, but past the start of the text spelled-out
    // syllables rank Elsewhere, where bare initials rank Initials.
    QTest::newRow("full pinyin elsewhere") << u"zhangsan"_qs << u"老张三"_qs << true << elsewhere << 1 << 2;
    QTest::newRow("sz")         << u"sz"_qs       << u"张三"_qs   << true << none     << 0 << 0;
    QTest::newRow("g")          << u"g"_qs        << u"张三"_qs   << true << none     << 0 << 0;
    // Pinyin has to be typed from the start of a syllable: ang lies inside zhang and does not
    // count.
    QTest::newRow("mid-syllable") << u"angs"_qs   << u"张三"_qs   << true << none     << 0 << 0;
    // The two characters use up zhangsan, and the a left over makes the whole query fail.
    QTest::newRow("too long")   << u"zhangsana"_qs << u"张三"_qs  << true << none     << 0 << 0;
    QTest::newRow("empty query") << QString()     << u"张三"_qs   << true << none     << 0 << 0;
    QTest::newRow("empty text") << u"z"_qs        << QString()    << true << none     << 0 << 0;
    // One key typed: the first character it begins.
    QTest::newRow("one letter, first")  << u"z"_qs << u"张三"_qs    << true << prefix   << 0 << 1;
    QTest::newRow("one letter, later")  << u"s"_qs << u"张三"_qs    << true << initials << 1 << 1;
    QTest::newRow("one letter, latin")  << u"I"_qs << u"VIP客户"_qs << false << elsewhere << 1 << 1;
    QTest::newRow("one letter, reading after latin") << u"k"_qs << u"VIP客户"_qs << false << initials << 3 << 1;
    QTest::newRow("one character, whole") << u"张"_qs << u"張"_qs   << true << whole    << 0 << 1;
    QTest::newRow("one digit")          << u"7"_qs << u"3451278"_qs << false << elsewhere << 5 << 1;
    QTest::newRow("one letter, surname") << u"q"_qs << u"覃美"_qs   << true << prefix   << 0 << 1;
    QTest::newRow("one letter, surname in a remark") << u"q"_qs << u"覃美"_qs << false << none << 0 << 0;
    // A surname reading counts only at the start of a nickname.
    // 覃 reads qin only as a surname, which the dictionary lacks.
    QTest::newRow("surname")    << u"qm"_qs       << u"覃美"_qs   << true << whole    << 0 << 2;
    QTest::newRow("surname inside") << u"xq"_qs   << u"小覃"_qs   << true << none     << 0 << 0;
    QTest::newRow("surname in a remark") << u"qm"_qs << u"覃美"_qs << false << none   << 0 << 0;
    // clang-format on
}

void TestMatcher::queries()
{
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(bool, nickname);
    QFETCH(Rank, rank);
    const Match m = pinyin::match(Query(query), text, nickname ? TextKind::Nickname : TextKind::Plain);
    QCOMPARE(m.rank, rank);
    // A row without a match has no position to compare, so only its rank is checked.
    if (rank != Rank::None) {
        QFETCH(int, start);
        QFETCH(int, length);
        QCOMPARE(m.start, qsizetype(start));
        QCOMPARE(m.length, qsizetype(length));
    }
    // Asked only for a better match than one held, the matcher finds this same
    // match when it is better, and nothing when it is not.
    for (const Rank than : {Rank::Whole, Rank::Prefix, Rank::Initials, Rank::Elsewhere, Rank::None}) {
        const Match better
            = pinyin::matchBetter(Query(query), text, nickname ? TextKind::Nickname : TextKind::Plain, than);
        // Better ranks compare as smaller. The comparison is strict: a Prefix match asked to beat
        // Prefix must come back as None.
        const bool beats = m.rank < than;
        QCOMPARE(better.rank, beats ? m.rank : Rank::None);
        if (beats)
            QCOMPARE(std::pair(better.start, better.length), std::pair(m.start, m.length));
    }
}

void TestMatcher::readingsCoverTheWholeTable()
{
    // The first and last characters of both blocks, and characters with several readings.
    QVERIFY(pinyin::readingCount(u'\u3400') > 0); // Extension A
    QVERIFY(pinyin::readingCount(u'\u4E00') > 0);
    QCOMPARE(pinyin::readingCount(u'a'), 0);
    QStringList chong;
    for (int i = 0; i < pinyin::readingCount(u'重'); ++i)
        chong << pinyin::reading(u'重', i);
    // Only membership is checked, so the order of the readings in the table does not matter here.
    QVERIFY2(chong.contains(u"zhong"_qs) && chong.contains(u"chong"_qs), qPrintable(chong.join(u' ')));
    QStringList lv;
    for (int i = 0; i < pinyin::readingCount(u'吕'); ++i)
        lv << pinyin::reading(u'吕', i);
    // The ü of 吕 is typed as v, and plain u has to work too.
    QVERIFY2(lv.contains(u"lv"_qs) && lv.contains(u"lu"_qs), qPrintable(lv.join(u' ')));
    QCOMPARE(pinyin::simplified(u'張'), u'张');
}

void TestMatcher::narrowing()
{
    // A query narrows another when it continues it, whatever the case of the letters; the shorter
    // query does not narrow the longer one.
    QVERIFY(Query(u"zsa").narrows(Query(u"zs")));
    QVERIFY(Query(u"ZSA").narrows(Query(u"zs")));
    QVERIFY(!Query(u"zs").narrows(Query(u"zsa")));
    QVERIFY(!Query(u"sa").narrows(Query(u"zs")));
    // zs continues the empty string too, yet must not narrow it: an empty query matches nothing,
    // so its results could not hold the matches of zs.
    QVERIFY(!Query(u"zs").narrows(Query()));
}

QTEST_GUILESS_MAIN(TestMatcher)
#include "tst_matcher.moc"
