// Status-bar figures: the leading-number rule and the revenue total.
#include "store/CustomerTable.h"
#include "store/Statistics.h"

#include <QTest>

#include <cmath>

class TestStatistics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leadingNumber_data();
    void leadingNumber();
    void total_data();
    void total();
    void panelTexts();
};

void TestStatistics::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("unit after number") << "150元" << 150.0;
    QTest::newRow("blank inside") << "1 200" << 1200.0;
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
    QTest::newRow("exponent D with sign") << "25D-1" << 2.5;
    QTest::newRow("exponent without digits") << "7E" << 7.0;
    QTest::newRow("hexadecimal") << "&HFF" << 255.0;
    QTest::newRow("octal") << "&o17" << 15.0;
    QTest::newRow("hex without digits") << "&H" << 0.0;
    QTest::newRow("full-width digits are not digits") << "１２" << 0.0;
}

void TestStatistics::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(store::leadingNumber(text), value);
}

void TestStatistics::total_data()
{
    QTest::addColumn<QStringList>("revenues");
    QTest::addColumn<QString>("panel");
    QTest::newRow("whole") << QStringList {"350"} << "总收入：350";
    QTest::newRow("half") << QStringList {"99.5"} << "总收入：99.5";
    QTest::newRow("mixed cells") << QStringList {"100", "50.5元", "abc"} << "总收入：150.5";
    QTest::newRow("past ten million in full") << QStringList {"9999999", "2"} << "总收入：10000001";
    QTest::newRow("eight digits") << QStringList {"12345678"} << "总收入：12345678";
    QTest::newRow("binary noise rounded") << QStringList {"0.1", "0.2"} << "总收入：0.3";
    QTest::newRow("cents on a large total") << QStringList {"123456789.25", "0.5"} << "总收入：123456789.75";
    QTest::newRow("out of range passed over") << QStringList {"1e999", "5"} << "总收入：5";
    QTest::newRow("overflowing sum passed over")
        << QStringList {"1e308", "1e308", "3"} << "总收入：" + QString::number(1e308 + 3, 'f', 0);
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

void TestStatistics::panelTexts()
{
    QCOMPARE(store::customerCountText(25), QStringLiteral("总客户数：25"));
    QCOMPARE(store::handledCountsText(7, 18), QStringLiteral("已处理客户数：7；待处理客户数：18"));
    QCOMPARE(store::selectedRecordText(3), QStringLiteral("所选记录：3"));
}

QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
