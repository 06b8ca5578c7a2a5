// Status-bar figures: the leading-number rule and the revenue total.
#include "store/CustomerTable.h"
#include "store/Statistics.h"

#include <QTest>

#include <cmath>

// Qt Test calls each private slot in turn and runs a slot once per row of its matching `_data`
// slot. A new row therefore needs no other change, but a renamed slot must keep its `_data`
// partner.
class TestStatistics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leadingNumber_data();
    void leadingNumber();
    void total_data();
    void total();
    void total_sameExactTextInAnyOrder();
    void panelTexts();
};

void TestStatistics::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("unit after number") << "150元" << 150.0;
    QTest::newRow("blank inside") << "1 200" << 1200.0;
    // The comma ends the number, so only the 1 before it counts, while the blank in the row above
    // is skipped and its digits join up to 1200.
    QTest::newRow("comma stops") << "1,200" << 1.0;
    QTest::newRow("currency sign first") << "¥80" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("leading blanks tab lf") << " \t\n42" << 42.0;
    QTest::newRow("sign") << "-5" << -5.0;
    QTest::newRow("plus and point") << "+3.5" << 3.5;
    QTest::newRow("blank after sign") << "- 7" << -7.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    QTest::newRow("point first") << ".5" << 0.5;
    QTest::newRow("exponent E") << "1e3" << 1000.0;
    // D marks an exponent just as E does: 25 times 10 to the power -1 is 2.5.
    QTest::newRow("exponent D with sign") << "25D-1" << 2.5;
    QTest::newRow("exponent without digits") << "7E" << 7.0;
    // After &H the digits are base 16, so FF is 15 * 16 + 15 = 255; after &o they are base 8, so
    // 17 is 8 + 7 = 15.
    QTest::newRow("hexadecimal") << "&HFF" << 255.0;
    QTest::newRow("octal") << "&o17" << 15.0;
    QTest::newRow("hex without digits") << "&H" << 0.0;
    QTest::newRow("full-width digits are not digits") << "１２" << 0.0;
    QTest::newRow("more digits than a mantissa keeps")
        << "0.1234567890123456789012345678901234567891" << 0.12345678901234568;
}

void TestStatistics::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE on doubles allows a relative difference of about one part in 10^12, so the last
    // digits are not pinned. An expected 0.0 is matched by zero alone.
    QCOMPARE(store::leadingNumber(text), value);
}

// Each `panel` is the whole displayed text, label included, so a row checks the summing and the
// formatting together.
void TestStatistics::total_data()
{
    QTest::addColumn<QStringList>("revenues");
    QTest::addColumn<QString>("panel");
    QTest::newRow("whole") << QStringList {"350"} << "总收入：350";
    QTest::newRow("half") << QStringList {"99.5"} << "总收入：99.5";
    QTest::newRow("mixed cells") << QStringList {"100", "50.5元", "abc"} << "总收入：150.5";
    QTest::newRow("past ten million in full") << QStringList {"9999999", "2"} << "总收入：10000001";
    QTest::newRow("eight digits") << QStringList {"12345678"} << "总收入：12345678";
    // In doubles 0.1 + 0.2 gives 0.30000000000000004, which must not reach the panel.
    QTest::newRow("binary noise rounded") << QStringList {"0.1", "0.2"} << "总收入：0.3";
    QTest::newRow("cents on a large total") << QStringList {"123456789.25", "0.5"} << "总收入：123456789.75";
    QTest::newRow("out of range passed over") << QStringList {"1e999", "5"} << "总收入：5";
    // The second 1e308 would take the sum past the largest double, about 1.8e308, so it is left
    // out; the 3 is far too small to show beside the first.
    QTest::newRow("overflowing sum passed over")
        << QStringList {"1e308", "1e308", "3"} << "总收入：1" + QString(308, u'0');
    QTest::newRow("exponent forms exactly") << QStringList {"1.5E+3", "25D-1", "0.1"} << "总收入：1502.6";
    QTest::newRow("hexadecimal and octal exactly") << QStringList {"&H10", "&o17", "0.5"} << "总收入：31.5";
    // The sum has 28 significant digits, far more than a double holds, so it passes only if the
    // decimals are added exactly.
    QTest::newRow("eighteen decimals exactly")
        << QStringList {"0.000000000000000001", "3330206413"} << "总收入：3330206413.000000000000000001";
    QTest::newRow("more decimals: fifteen digits")
        << QStringList {"0.0000000000000000001", "3330206413.2"} << "总收入：3330206413.2";
    QTest::newRow("tiny exponent: fifteen digits") << QStringList {"1e-30", "2"} << "总收入：2";
    QTest::newRow("past 10^20: fifteen digits, no noise")
        << QStringList {"99999999999999999999", "1", "0.5"} << "总收入：100000000000000000000";
    // Fifteen digits are kept, 123456789012346, and nine zeros fill the remaining places.
    QTest::newRow("huge integer rounded, no noise")
        << QStringList {"123456789012345678901234"} << "总收入：123456789012346000000000";
    // The exact sum ends in .90 and the trailing zero is dropped, leaving eighteen significant
    // digits.
    QTest::newRow("exact beyond fifteen digits")
        << QStringList {"12345678901234567.89", "0.01"} << "总收入：12345678901234567.9";
    QTest::newRow("negative") << QStringList {"-5", "2"} << "总收入：-3";
    QTest::newRow("zero") << QStringList {"abc"} << "总收入：0";
}

void TestStatistics::total()
{
    QFETCH(QStringList, revenues);
    QFETCH(QString, panel);
    store::CustomerTable table;
    for (const QString &r : revenues) {
        store::CustomerRow row;
        row.setCell(store::Column::Revenue, r);
        table.appendRow(row);
    }
    QCOMPARE(store::totalRevenueText(store::totalRevenue(table)), panel);
}

void TestStatistics::total_sameExactTextInAnyOrder()
{
    // Cells of cents whose sum, added in double precision, shows rounding noise in
    // its last places, and differently in each order. The true sum is known in
    // cents. Enough rows for the table to be summed in two halves at once.
    store::CustomerTable table;
    // A value stays below about 3 * 10^8 cents, so 60000 of them stay below 1.8 * 10^13: no
    // overflow here, and at most fourteen digits in the total.
    qint64 cents = 0;
    // The fixed seed gives the same cells on each run; the unsigned product wraps modulo 2^32 by
    // definition.
    quint32 seed = 12345;
    for (int i = 0; i < 60000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const qint64 value = qint64(seed % 100000000u) * 3 + (seed >> 28);
        cents += value;
        store::CustomerRow row;
        // Cents are padded to two digits: 12305 becomes 123.05, where unpadded it would read
        // 123.5. Every fourth cell also carries a unit, which the number reading must stop at.
        row.setCell(store::Column::Revenue,
                    QStringLiteral("%1.%2%3")
                        .arg(value / 100)
                        .arg(value % 100, 2, 10, QLatin1Char('0'))
                        .arg(i % 4 == 0 ? QStringLiteral("元") : QString()));
        table.appendRow(row);
    }
    QString exact
        = QString::number(cents / 100) + u'.' + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    // Zeros go first and the point after them: 12.30 becomes 12.3, and 10.00 becomes 10. and then
    // 10. The point halts the loop, so zeros of the whole part survive.
    while (exact.endsWith(u'0'))
        exact.chop(1);
    if (exact.endsWith(u'.'))
        exact.chop(1);
    const QString expected = QStringLiteral("总收入：") + exact;

    QCOMPARE(store::totalRevenueText(store::totalRevenue(table)), expected);
    // Sorting changes the order in which the cells are added, and the text must not change with
    // it.
    table.sortByColumn(store::Column::Revenue, Qt::AscendingOrder);
    QCOMPARE(store::totalRevenueText(store::totalRevenue(table)), expected);
    table.sortByColumn(store::Column::Revenue, Qt::DescendingOrder);
    QCOMPARE(store::totalRevenueText(store::totalRevenue(table)), expected);

    // A cell too small for exact sums: the total is rounded to fifteen digits,
    // which here are the exact ones, in either order.
    store::CustomerRow tiny;
    tiny.setCell(store::Column::Revenue, QStringLiteral("1e-30"));
    table.appendRow(tiny);
    // Confirms that the tiny cell really switched off exact summing; otherwise the comparisons
    // below would not test the rounded path.
    QVERIFY(!store::totalRevenue(table).exact);
    QCOMPARE(store::totalRevenueText(store::totalRevenue(table)), expected);
    table.sortByColumn(store::Column::Revenue, Qt::AscendingOrder);
    QCOMPARE(store::totalRevenueText(store::totalRevenue(table)), expected);
}

void TestStatistics::panelTexts()
{
    QCOMPARE(store::customerCountText(25), QStringLiteral("总客户数：25"));
    // The two counts differ so that swapped arguments would show: handled comes first, waiting
    // second.
    QCOMPARE(store::handledCountsText(7, 18), QStringLiteral("已处理客户数：7；待处理客户数：18"));
    QCOMPARE(store::selectedRecordText(3), QStringLiteral("所选记录：3"));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
