// The statistics window's figures over small tables: revenue by group, statuses,
// ratings and months, each checked against the status bar's own rules.
#include "statsfigures/Figures.h"
#include "store/CustomerTable.h"
#include "store/Statistics.h"

#include <QTest>

#include <numeric>

using stats::Figures;
using stats::Scope;

namespace {

// Handed to computeFigures as the present day, so the expected months don't depend on the clock of
// the machine. With it, months[0] is 2012-4 and months[23] is 2014-3, the last of the 24; the
// indexes 0 and 23 in the tests below rest on this date.
const QDate kToday(2014, 3, 15); // the months shown: 2012-4 to 2014-3

/// A row with the cells that matter here; the others are filled in.
QString row(const QString &status, const QString &group, const QString &revenue, const QString &stars = {},
            const QString &potential = {}, const QString &handledAt = {}, const QString &modifiedAt = {})
{
    // The eleven cells stand in column order and are joined by ten tabs. An empty string still
    // gets its tab, so a left-out argument makes an empty cell and doesn't shift the later ones.
    // Nickname and number are the same in each row.
    return QStringList {status,
                        QStringLiteral("客"),
                        QStringLiteral("10001"),
                        QString(),
                        group,
                        revenue,
                        stars,
                        potential,
                        QString(),
                        handledAt,
                        modifiedAt}
        .join(u'\t');
}

void load(store::CustomerTable &table, const QStringList &lines)
{
    // Lines are separated by CR LF, with none after the last one. An empty list gives an empty
    // text, which must load as a table without customers.
    table.loadLines(lines.join(QStringLiteral("\r\n")));
}

qsizetype sum(const stats::MonthCounts &m)
{
    // A month cell belongs in exactly one place: one of the shown months, earlier, later, not a
    // date, or empty. The start value is a qsizetype because std::accumulate adds in the type of
    // that value.
    return std::accumulate(m.months.begin(), m.months.end(), qsizetype(0)) + m.earlier + m.later + m.noDate + m.empty;
}

qsizetype sum(const stats::RatingCounts &r)
{
    // One to three marks sit at index 0 to 2; none is for empty cells and other for any text that
    // is not such a rating.
    return r.marks[0] + r.marks[1] + r.marks[2] + r.none + r.other;
}

/// Every count adds up to the customers in scope, and the revenue total is the
/// status bar's for those rows.
void checkWhole(const Figures &f, const store::RevenueTotal &statusBarTotal)
{
    // Compared as formatted text, which is what a user would see, so two totals count as equal
    // when they are shown alike.
    QCOMPARE(store::formatRevenue(f.revenue), store::formatRevenue(statusBarTotal));
    // Pending is whatever is not handled, so a status such as "x" counts here too, although
    // store::isPending takes just an empty cell or one blank.
    QCOMPARE(f.handled + f.pending, f.customers);
    // The entry for the remaining groups carries its customers as well, so the sum must reach the
    // full count even when there are more groups than are listed.
    qsizetype inGroups = 0;
    for (const stats::GroupRevenue &g : f.groups)
        inGroups += g.customers;
    QCOMPARE(inGroups, f.customers);
    QCOMPARE(sum(f.stars), f.customers);
    QCOMPARE(sum(f.potential), f.customers);
    QCOMPARE(sum(f.added), f.customers);
    QCOMPARE(sum(f.handledIn), f.customers);
}

// Writes a group as name=total/customers, in the order of f.groups, so comparing the list checks
// the ranking too. The asterisk marks the collected rest and keeps it apart from a customer group
// that is itself called 其他; a group without a name starts with the equals sign, as in "=996/3".
QStringList groupTexts(const Figures &f)
{
    QStringList texts;
    for (const stats::GroupRevenue &g : f.groups)
        texts << (g.isOthers ? QStringLiteral("*其他") : g.group) + u'=' + store::formatRevenue(g.total) + u'/'
                + QString::number(g.customers);
    return texts;
}

} // namespace

// The tests share a pattern: build lines with row(), load them into a table, wrap the table in a
// Scope, compute, then let checkWhole() confirm that nothing was counted twice or dropped before
// the exact numbers are compared. A failed check inside checkWhole() leaves that helper, and the
// calling test continues.
class tst_Figures final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void figures_revenueAndStatus_data();
    void figures_revenueAndStatus();
    void figures_ratings();
    void figures_months();
    void figures_dateOfCell_data();
    void figures_dateOfCell();
    void figures_scopes();
    void figures_twoHalvesAsOne();
};

// clang-format off: the rows line up as a table
void tst_Figures::figures_revenueAndStatus_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("total");
    // In the row of leading numbers, 甲 is 100 + 50.5 + 0.1 + 0.2 = 150.8, 乙 is 0 + 1200 + 1 = 1201
    // and the empty group is 16 - 20 + 1000 = 996. Together they make the expected 2347.8.
    QTest::addColumn<QStringList>("groups"); // largest first: group=total/customers
    QTest::addColumn<qsizetype>("handled");

    // 乙 is U+4E59 and 甲 is U+7532, so 乙 comes first by code point while 甲 would come first by
    // pinyin. The row with equal totals expects 乙 first.
    const QString a = QStringLiteral("甲"), b = QStringLiteral("乙");
    QTest::newRow("empty table") << QStringList() << QStringLiteral("0") << QStringList() << qsizetype(0);
    // The status must match as a whole: a tick followed by a blank is not handled, so one of the
    // five customers counts. Empty revenue cells add 0 and still leave the group in the list with
    // its customers.
    QTest::newRow("only √ is handled") << QStringList {row(QStringLiteral("√"), a, {}), row({}, a, {}),
                                                       row(QStringLiteral(" "), a, {}), row(QStringLiteral("x"), a, {}),
                                                       row(QStringLiteral("√ "), a, {})}
                                       << QStringLiteral("0") << QStringList {QStringLiteral("甲=0/5")} << qsizetype(1);
    // The leading-number rule's odd cells: units, blanks inside, a comma, hex,
    // an exponent, a sign, no number at all.
    QTest::newRow("leading numbers")
        << QStringList {row({}, a, QStringLiteral("100")),   row({}, a, QStringLiteral("50.5元")),
                        row({}, b, QStringLiteral("abc")),   row({}, b, QStringLiteral("1 200")),
                        row({}, b, QStringLiteral("1,200")), row({}, {}, QStringLiteral("&H10")),
                        row({}, {}, QStringLiteral("-20")),  row({}, {}, QStringLiteral("1E3")),
                        row({}, a, QStringLiteral("0.1")),   row({}, a, QStringLiteral("0.2"))}
        << QStringLiteral("2347.8")
        << QStringList {QStringLiteral("乙=1201/3"), QStringLiteral("=996/3"), QStringLiteral("甲=150.8/4")}
        << qsizetype(0);
    // Fourteen groups earn 1 to 14, together 105. Twelve are listed, 14 down to 3, and the two
    // smallest are merged into one entry worth 1 + 2 = 3 with two customers.
    QStringList many;
    for (int g = 1; g <= 14; ++g)
        many << row({}, QStringLiteral("组%1").arg(g), QString::number(g));
    QStringList top;
    for (int g = 14; g >= 3; --g)
        top << QStringLiteral("组%1=%1/1").arg(g);
    // The merged entry comes last, after the twelve named groups.
    top << QStringLiteral("*其他=3/2");
    QTest::newRow("top twelve and the others") << many << QStringLiteral("105") << top << qsizetype(0);
    // Equal totals rank by the group's text.
    QTest::newRow("ties") << QStringList {row({}, b, QStringLiteral("5")), row({}, a, QStringLiteral("5"))}
                          << QStringLiteral("10") << QStringList {QStringLiteral("乙=5/1"), QStringLiteral("甲=5/1")}
                          << qsizetype(0);
    // Past the exact sums' limit the total is the status bar's double sum.
    QTest::newRow("beyond exact sums") << QStringList {row({}, a, QStringLiteral("6E19")),
                                                       row({}, b, QStringLiteral("6E19")),
                                                       row({}, a, QStringLiteral("1.5"))}
                                       << QStringLiteral("120000000000000000000")
                                       << QStringList {QStringLiteral("甲=60000000000000000001.5/2"),
                                                       QStringLiteral("乙=60000000000000000000/1")}
                                       << qsizetype(0);
}
// clang-format on

void tst_Figures::figures_revenueAndStatus()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, total);
    QFETCH(QStringList, groups);
    QFETCH(qsizetype, handled);
    store::CustomerTable table;
    load(table, lines);
    // The empty last argument is a default date format. These rows have no dates, so it has no
    // bearing on the result here.
    const Figures f = stats::computeFigures(Scope::wholeTable(table), kToday, {});
    checkWhole(f, store::totalRevenue(table));
    // In the row beyond exact sums, 6E19 + 6E19 + 1.5 is expected as 120000000000000000000:
    // neighbouring doubles of that size are 16384 apart, so the 1.5 is lost. The total of 甲 alone,
    // 6E19 + 1.5, is still expected exactly.
    QCOMPARE(store::formatRevenue(f.revenue), total);
    QCOMPARE(groupTexts(f), groups);
    QCOMPARE(f.handled, handled);
    QCOMPARE(f.handled, table.handledCount()); // the status bar's count
}

void tst_Figures::figures_ratings()
{
    store::CustomerTable table;
    // Both rating lists are matched by index, so they need the same length, seven here. The stars
    // hold one single, two doubles and one triple, which gives {1, 2, 1}, plus one empty cell and
    // two texts that are no rating.
    const QStringList stars {QStringLiteral("☆"), QStringLiteral("☆☆"),   QStringLiteral("☆☆☆"), QString(),
                             QStringLiteral("★"), QStringLiteral("☆☆☆☆"), QStringLiteral("☆☆")};
    const QStringList potential {QStringLiteral("⊙⊙⊙"), QString(),           QString(),
                                 QStringLiteral("⊙"),   QStringLiteral("☆"), QStringLiteral(" "),
                                 QStringLiteral("⊙⊙⊙")};
    QStringList lines;
    for (int i = 0; i < stars.size(); ++i)
        lines << row({}, {}, {}, stars[i], potential[i]);
    load(table, lines);
    const Figures f = stats::computeFigures(Scope::wholeTable(table), kToday, {});
    checkWhole(f, store::totalRevenue(table));
    QCOMPARE(f.stars.marks, (std::array<qsizetype, 3> {1, 2, 1}));
    QCOMPARE(f.stars.none, 1);
    QCOMPARE(f.stars.other, 2); // a filled star and four marks are no rating of ours
    QCOMPARE(f.potential.marks, (std::array<qsizetype, 3> {1, 0, 2}));
    QCOMPARE(f.potential.none, 2);
    // The two others are a ☆ in the ⊙ column and a single blank. Each column knows just its own
    // mark, and a blank is not the same as an empty cell.
    QCOMPARE(f.potential.other, 2);
}

void tst_Figures::figures_months()
{
    // modified time, handled time
    const QList<std::pair<QString, QString>> cells {
        {QStringLiteral("2014-3-1 9:05"), QStringLiteral("2014-3-15 23:59:59")}, // the present month
        {QStringLiteral("2014-3-1"), QString()}, // a date alone: midnight
        {QStringLiteral("2012-4-1 0:00"), QStringLiteral("2012-4-30 1:02")}, // the first month shown
        {QStringLiteral("2012-3-31 23:59"), QStringLiteral("2001-1-1 1:00")}, // earlier
        {QStringLiteral("2014-4-1 0:00"), QStringLiteral("2099-1-1 1:00")}, // later
        {QStringLiteral("2014-2-30 1:00"), QStringLiteral("已处理")}, // no such day; no date at all
        {QStringLiteral("3/1/2014"), QStringLiteral("2014-3-1 25:00")}, // another form; no such hour
        {QString(), QStringLiteral("2014-03-02 8:00")}, // empty; two-digit month
        {QStringLiteral(" 2014-3-1 9:05"), QStringLiteral("2014-3-1 9:5")}, // leading blank; one-digit minute
    };
    // The pairs name the modified time first, while row() takes the handled time before it, so the
    // two change places in the call.
    QStringList lines;
    for (const auto &[modified, handled] : cells)
        lines << row({}, {}, {}, {}, {}, handled, modified);
    store::CustomerTable table;
    load(table, lines);
    const Figures f = stats::computeFigures(Scope::wholeTable(table), kToday, {});
    checkWhole(f, store::totalRevenue(table));
    QCOMPARE(f.firstMonth, QDate(2012, 4, 1));
    // Counted in the present month are "2014-3-1 9:05" and the bare date "2014-3-1".
    QCOMPARE(f.added.months[23], 2);
    QCOMPARE(f.added.months[0], 1);
    QCOMPARE(f.added.earlier, 1);
    QCOMPARE(f.added.later, 1);
    // Without a date are February 30, the form 3/1/2014 and the text with a leading blank. With 2
    // + 1 + 1 + 1 + 3 + 1 the nine rows are complete.
    QCOMPARE(f.added.noDate, 3);
    QCOMPARE(f.added.empty, 1);
    // One of the two is the 15th at 23:59:59, the other "2014-03-02 8:00": a padded month is
    // accepted by the default format, while the one-digit minute in "9:5" is not and counts among
    // the three without a date.
    QCOMPARE(f.handledIn.months[23], 2);
    QCOMPARE(f.handledIn.months[0], 1);
    QCOMPARE(f.handledIn.earlier, 1);
    QCOMPARE(f.handledIn.later, 1);
    QCOMPARE(f.handledIn.noDate, 3);
    QCOMPARE(f.handledIn.empty, 1);
}

void tst_Figures::figures_dateOfCell_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QDate>("date");
    const QString standard = QStringLiteral("yyyy-M-d");
    const QString slashes = QStringLiteral("yyyy/MM/dd");
    QTest::newRow("general text") << QStringLiteral("2014-3-1 9:05:07") << standard << QDate(2014, 3, 1);
    QTest::newRow("minute stamp") << QStringLiteral("2016-2-29 23:59") << standard << QDate(2016, 2, 29);
    QTest::newRow("not a leap year") << QStringLiteral("2015-2-29 23:59") << standard << QDate();
    // The cell has to match to its end; a good date in front doesn't save it when text follows the
    // time.
    QTest::newRow("trailing text") << QStringLiteral("2014-3-1 9:05 下午") << standard << QDate();
    QTest::newRow("two blanks") << QStringLiteral("2014-3-1  9:05") << standard << QDate();
    QTest::newRow("seconds cut short") << QStringLiteral("2014-3-1 9:05:7") << standard << QDate();
    QTest::newRow("short year") << QStringLiteral("14-3-1") << standard << QDate();
    // Full-width digits are digits to Unicode, yet they must not be read as a year.
    QTest::newRow("full-width digits") << QStringLiteral("２０１４-3-1") << standard << QDate();
    QTest::newRow("other form, read") << QStringLiteral("2014/03/01 9:05") << slashes << QDate(2014, 3, 1);
    QTest::newRow("other form, date alone") << QStringLiteral("2014/03/01") << slashes << QDate(2014, 3, 1);
    // The configured form replaces the standard one. There is no falling back, so a standard text
    // is no date once the format has slashes.
    QTest::newRow("other form, standard text") << QStringLiteral("2014-3-1 9:05") << slashes << QDate();
}

void tst_Figures::figures_dateOfCell()
{
    QFETCH(QString, cell);
    QFETCH(QString, dateFormat);
    QFETCH(QDate, date);
    store::DateTimeFormat format;
    // The time pattern keeps its default, so the rows vary the date part alone.
    format.date = dateFormat;
    QCOMPARE(stats::dateOfCell(cell, format), date);
    // The same through a whole computation (which keeps what it read).
    store::CustomerTable table;
    // The cell stands in two rows so that the second meets what was kept from the first; an
    // invalid text must stay invalid the second time as well.
    load(table, {row({}, {}, {}, {}, {}, {}, cell), row({}, {}, {}, {}, {}, {}, cell)});
    // Taking the tested date as the present day puts its month at index 23 whatever the year, for
    // example 2016-2 for the leap day. An invalid date can't serve as a day, so kToday steps in.
    const Figures f = stats::computeFigures(Scope::wholeTable(table), date.isValid() ? date : kToday, format);
    QCOMPARE(f.added.months[23], date.isValid() ? 2 : 0);
    QCOMPARE(f.added.noDate, date.isValid() ? 0 : 2);
}

void tst_Figures::figures_scopes()
{
    store::CustomerTable table;
    load(table,
         {row(QStringLiteral("√"), QStringLiteral("甲"), QStringLiteral("10"), QStringLiteral("☆"), {}, {},
              QStringLiteral("2014-3-1 8:00")),
          row({}, QStringLiteral("乙"), QStringLiteral("20"), QStringLiteral("☆☆")),
          row({}, QStringLiteral("丙"), QStringLiteral("40"), QStringLiteral("☆☆☆"))});
    // A list of some of the table's rows.
    Figures f = stats::computeFigures(Scope::tableRows(table, {0, 2}), kToday, {});
    // Rows 0 and 2 are taken: 10 + 40 = 50, with one single and one triple star. The 20 and the
    // double star of row 1 must not appear.
    QCOMPARE(f.customers, 2);
    QCOMPARE(store::formatRevenue(f.revenue), QStringLiteral("50"));
    QCOMPARE(f.stars.marks, (std::array<qsizetype, 3> {1, 0, 1}));

    // A view's rows: cells 0 to 5 are the view's own copies, the rest its
    // customer's; a row whose customer is gone has no rating and no date.
    const std::vector<QString> lines {QStringLiteral("\t客\t10001\t\t丁\t7\t1\t2"),
                                      QStringLiteral("√\t客\t10001\t\t甲\t10")};
    // The id has to be fetched before the row is removed, since afterwards row 1 is another
    // customer.
    const store::RowId gone = table.rowId(1);
    table.removeRow(1);
    // Lines and ids go together by position: the first line belongs to the removed customer, the
    // second to row 0, whose position the removal didn't change.
    f = stats::computeFigures(Scope::viewRows(table, lines, {gone, table.rowId(0)}), kToday, {});
    checkWhole(f, store::totalRevenue(std::vector<QStringView> {QStringView(u"7"), QStringView(u"10")}));
    // The view lists 丁 first, but 10 ranks above 7.
    QCOMPARE(groupTexts(f), (QStringList {QStringLiteral("甲=10/1"), QStringLiteral("丁=7/1")}));
    QCOMPARE(f.handled, 1);
    QCOMPARE(f.stars.marks, (std::array<qsizetype, 3> {1, 0, 0}));
    // The first line carries "1" and "2" in the rating cells. They would count as other if they
    // were read; with the customer gone the row counts as unrated.
    QCOMPARE(f.stars.none, 1);
    QCOMPARE(f.added.months[23], 1);
    QCOMPARE(f.added.empty, 1);
}

void tst_Figures::figures_twoHalvesAsOne()
{
    // Every kind of cell, mixed, so that each half meets groups, ratings and
    // months the other has and has not.
    const QStringList statuses {QStringLiteral("√"), QString(), QStringLiteral(" ")};
    // 1E25 is far larger than the 6E19 amounts used above for leaving the exact sums, so the
    // comparison includes that case as well; the negative amount and the empty cell go through the
    // same addition.
    const QStringList revenues {QStringLiteral("12.5"), QStringLiteral("3元"), QString(), QStringLiteral("1E25"),
                                QStringLiteral("-7.25")};
    const QStringList stars {QStringLiteral("☆"), QString(), QStringLiteral("☆☆☆"), QStringLiteral("?")};
    const QStringList dates {QStringLiteral("2014-3-1 8:00"), QStringLiteral("2013-1-9"), QString(),
                             QStringLiteral("2099-1-1 1:00"), QStringLiteral("无")};
    QStringList lines;
    // The cells repeat with different periods, so the combinations vary along the table. Seventeen
    // groups are more than the twelve listed, which means the merged entry has to agree too.
    // Potential ratings are star texts with the mark exchanged.
    for (int i = 0; i < 997; ++i)
        lines << row(statuses[i % 3], QStringLiteral("组%1").arg(i % 17), revenues[(i / 3) % 5], stars[i % 4],
                     QString(stars[(i / 7) % 4]).replace(u'☆', u'⊙'), dates[(i / 2) % 5], dates[i % 5]);
    store::CustomerTable table;
    load(table, lines);
    // Step 1 covers the whole table, step 3 the rows 0, 3 up to 996. The latter are the 333 ticked
    // ones, since the status repeats every three rows.
    for (const int step : {1, 3}) {
        std::vector<qsizetype> rows;
        std::vector<QStringView> revenue;
        for (qsizetype r = 0; r < table.rowCount(); r += step) {
            rows.push_back(r);
            revenue.push_back(table.cell(r, store::Column::Revenue));
        }
        const Scope scope = step == 1 ? Scope::wholeTable(table) : Scope::tableRows(table, rows);
        // The two computations differ in the last argument alone: 1 << 30 lies far above the 997
        // rows and 2 far below. The figures must not depend on it.
        const Figures one = stats::computeFigures(scope, kToday, {}, 1 << 30);
        const Figures two = stats::computeFigures(scope, kToday, {}, 2);
        // Checking one of the results against the status bar's sum is enough for revenue, as the
        // formatted totals of both are compared below.
        checkWhole(two, store::totalRevenue(revenue));
        QCOMPARE(groupTexts(two), groupTexts(one));
        QCOMPARE(store::formatRevenue(two.revenue), store::formatRevenue(one.revenue));
        QCOMPARE(two.handled, one.handled);
        QCOMPARE(two.stars.marks, one.stars.marks);
        QCOMPARE(two.potential.other, one.potential.other);
        QCOMPARE(two.added.months, one.added.months);
        QCOMPARE(two.handledIn.noDate, one.handledIn.noDate);
        QCOMPARE(two.added.later, one.added.later);
    }
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(tst_Figures)
#include "tst_figures.moc"
