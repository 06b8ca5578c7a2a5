// Finding customers: the keyword rule, the marks in the all-customers list, the
// results view and its figures.
#include "find/FindDialog.h"
#include "find/Finder.h"
#include "support/MainWindowHarness.h"

#include <QLineEdit>
#include <QPushButton>

using namespace testing;
using store::Column;

namespace {

// Drives the main window through a harness and checks what a customer search changes: caption,
// visible view, results list, ticks, red rows and status panels. The search helper goes through
// the hub to the dialog and presses its button, and the tests then read the outcome from the
// window and the customer model. Ticked customers are gathered as QQ numbers in table order, so
// they compare directly with the results list. Each test builds its own harness, so no ticks,
// colours or sort order pass from one to the next.
QStringList tickedQq(const Harness &h)
{
    QStringList numbers;
    for (qsizetype r = 0; r < h.table.rowCount(); ++r)
        if (h.window->workspace().customerModel()->isTicked(r))
            numbers << h.table.cell(r, Column::Qq).toString();
    return numbers;
}

// Goes through the dialog's own controls, found by object name, so renaming Text1 or Command1
// there breaks the tests at run time, not at compile time. It opens the dialog on every call, so
// whatever opening does to the ticks is part of each search.
void search(Harness &h, const QString &keyword)
{
    find::FindDialog *dialog = h.window->hub().openFind();
    dialog->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(keyword);
    dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
}

} // namespace

class TestFind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyword_data();
    void keyword();
    void emptyKeyword_onlyChangesTheCaption();
    void emptyTable_givesNoResults();
    void results_followTheTableOrderAndKeepTheirSort();
    void enterInTheBox_searchesLikeTheButton();
    void opening_clearsTicksAndHomeClearsColours();
};

// Qt Test runs this before keyword() and then calls keyword() once for each row. The column names
// and types must match the QFETCH lines there. The numbers in found must stand in table order,
// because whole lists are compared: 87654321 comes before 5566778 for 海.
void TestFind::keyword_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("found");
    // Fixture: 张三 12345 老客户 北京 150元 ☆ ⊙ | 李四 87654321 询价，要发票 上海 99.5 | 王五 10001 广州 abc ☆☆☆ 已提醒
    // | Tom 5566778 英文名客户 海外 1,200 ⊙⊙ | 赵六 223344 状态不明 深圳 ￥80 | 钱七 99887766 （全角括号）【备注】 杭州
    // "1 200" ☆☆ ⊙⊙⊙
    QTest::newRow("case matters") << "tom" << QStringList {};
    QTest::newRow("same case") << "Tom" << QStringList {"5566778"};
    QTest::newRow("one blank") << " "
                               << QStringList {"99887766"}; // only the revenue "1 200"; a status blank is not searched
    QTest::newRow("remark only") << "发票" << QStringList {"87654321"};
    QTest::newRow("part of a number") << "5566" << QStringList {"5566778"};
    QTest::newRow("group") << "海" << QStringList {"87654321", "5566778"}; // 上海, 海外
    QTest::newRow("revenue") << "元" << QStringList {"12345"};
    QTest::newRow("stars not searched") << "☆" << QStringList {};
    QTest::newRow("potential not searched") << "⊙" << QStringList {};
    QTest::newRow("reminder not searched") << "已提醒" << QStringList {};
    QTest::newRow("times not searched") << "2014" << QStringList {};
    QTest::newRow("full-width differs") << "（全角" << QStringList {"99887766"};
    QTest::newRow("no match") << "不存在" << QStringList {};
    // Rows are held as tab-separated text, so matching against the whole line instead of its cells
    // would find every customer here.
    QTest::newRow("tab matches nothing") << "\t" << QStringList {};
}

void TestFind::keyword()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, found);
    Harness h(fixture());
    h.click("cmdTodo"); // a search from the to-do view replaces it
    search(h, keyword);

    QCOMPARE(h.window->windowTitle(), QStringLiteral("查找结果-澜栖QQ客户管理系统"));
    QCOMPARE(h.window->workspace().visibleView(), MainWindow::View::Found);
    QCOMPARE(h.column("ListView2", 2), found);
    QCOMPARE(tickedQq(h), found);
    // Checks both directions: a found row must be red, and a row that was not found must not be.
    for (qsizetype r = 0; r < h.table.rowCount(); ++r)
        QCOMPARE(h.window->workspace().customerModel()->isRed(r),
                 found.contains(h.table.cell(r, Column::Qq).toString()));
    QCOMPARE(h.panel(4), QStringLiteral("查找到记录：%1").arg(found.size()));
    QCOMPARE(h.panel(1), QString());
    // A search without a match is no error: it shows an empty list and a count of 0, with no
    // message box.
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
    QVERIFY(testing::latestWindow<find::FindDialog>(*h.window, "frmFind")->isVisible());
}

void TestFind::emptyKeyword_onlyChangesTheCaption()
{
    Harness h(fixture());
    h.window->workspace().customerModel()->setTicked(2, true);
    h.window->hub().openFind();
    // This tick is set after the dialog was opened, so the empty list below shows that the search
    // call itself clears ticks, not just the first opening.
    h.window->workspace().customerModel()->setTicked(3, true);
    search(h, QString());
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    QCOMPARE(h.fakes.messageBoxes.boxes.at(0).text, QStringLiteral("请输入关键词！"));
    QCOMPARE(h.fakes.messageBoxes.boxes.at(0).title, MainWindow::title());
    QCOMPARE(h.window->windowTitle(), QStringLiteral("查找结果-澜栖QQ客户管理系统"));
    QCOMPARE(h.window->workspace().visibleView(), MainWindow::View::All);
    QCOMPARE(tickedQq(h), QStringList {});
    // The panel still shows the revenue total, not a count of records found. 150 and 99.5 leave
    // 1201 to come from the other rows.
    QCOMPARE(h.panel(4), QStringLiteral("总收入：1450.5"));
}

void TestFind::emptyTable_givesNoResults()
{
    Harness h({}, false);
    search(h, QStringLiteral("张"));
    QCOMPARE(h.window->workspace().visibleView(), MainWindow::View::Found);
    QCOMPARE(h.list("ListView2")->model()->rowCount(), 0);
    QCOMPARE(h.panel(4), QStringLiteral("查找到记录：0"));
}

void TestFind::results_followTheTableOrderAndKeepTheirSort()
{
    Harness h(
        gbLines({QStringLiteral("√\t乙客户\t200\t备注\t北京\t5\t☆\t⊙\t\t2014-3-1 9:05\t2014-3-1 9:05"),
                 QStringLiteral("\t甲客户\t300"), QStringLiteral("\t丙客户\t100"), QStringLiteral("\t无关\t400")}));
    h.window->show();
    // The table now reads 400, 300, 200, 100. The customer with 400 has no 客户 in any cell, so the
    // results start at 300.
    h.clickHeader(h.list("ListView1"), 2); // QQ number, descending
    search(h, QStringLiteral("客户"));
    QCOMPARE(h.column("ListView2", 2), (QStringList {"300", "200", "100"}));
    // Status and cells 1 to 6 are copied, the last column stays empty.
    QCOMPARE(h.column("ListView2", 0), (QStringList {"", "√", ""}));
    QCOMPARE(h.column("ListView2", 5), (QStringList {"", "5", ""}));
    QCOMPARE(h.column("ListView2", 6), (QStringList {"", "☆", ""}));
    // 乙客户 has ⊙ in this cell of the table, so the blank in the middle shows that the copy stops
    // before it.
    QCOMPARE(h.column("ListView2", 7), (QStringList {"", "", ""}));

    // A sort chosen for the results stays in force for the next search.
    h.clickHeader(h.list("ListView2"), 1); // nickname, descending: yi, jia, bing
    QCOMPARE(h.column("ListView2", 1), (QStringList {"乙客户", "甲客户", "丙客户"}));
    // The table itself is still in the order 甲, 乙, 丙, so results that lost their own sort would
    // come back that way.
    search(h, QStringLiteral("客户"));
    QCOMPARE(h.column("ListView2", 1), (QStringList {"乙客户", "甲客户", "丙客户"}));
}

void TestFind::enterInTheBox_searchesLikeTheButton()
{
    Harness h(fixture());
    find::FindDialog *dialog = h.window->hub().openFind();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("查找"));
    QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->font().pointSize(), 9);
    auto *box = dialog->findChild<QLineEdit *>(QStringLiteral("Text1"));
    QTest::keyClicks(box, QStringLiteral("Tom"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(h.column("ListView2", 2), QStringList {"5566778"});
    QCOMPARE(dialog->keyword(), QStringLiteral("Tom")); // the box keeps its keyword
    // Opening again hands back the same dialog object, which is why the keyword is still in its
    // box.
    QCOMPARE(h.window->hub().openFind(), dialog);
    QCOMPARE(dialog->keyword(), QStringLiteral("Tom"));
}

void TestFind::opening_clearsTicksAndHomeClearsColours()
{
    Harness h(fixture());
    search(h, QStringLiteral("Tom"));
    h.window->workspace().showView(MainWindow::View::All);
    h.window->workspace().customerModel()->setTicked(0, true); // by hand
    // Two ticks are set by now, row 3 from the search and row 0 by hand, and opening must clear
    // both.
    h.click("cmdfind");
    QCOMPARE(tickedQq(h), QStringList {});
    QVERIFY(h.window->workspace().customerModel()->isRed(3)); // colours stay until "主页"
    h.click("cmdhome");
    QCOMPARE(h.window->windowTitle(), MainWindow::title());
    QVERIFY(!h.window->workspace().customerModel()->isRed(3));
    QCOMPARE(h.panel(4), QStringLiteral("总收入：1450.5"));

    // The finder itself: the keyword rule on the table.
    QCOMPARE(find::findRows(h.table, u"王五"), std::vector<qsizetype> {2});
    QCOMPARE(find::findRows(h.table, u""), std::vector<qsizetype> {});
}

// The tests create real widgets, so they need the application object this macro sets up. The moc
// file is included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFind)
#include "tst_find.moc"
