// The main window, headless: loading, panels, views, sorting, the right button,
// the layout rule and saving at exit.
#include "mainwin/CustomerListModel.h"
#include "mainwin/MainWindow.h"
#include "mainwin/WindowLayout.h"
#include "platform/Twips.h"
#include "reportlist/ReportList.h"
#include "reportlist/ViewRowModel.h"
#include "store/CustomerTable.h"
#include "store/DataFile.h"
#include "support/Fakes.h"
#include "support/MainWindowHarness.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <numeric>

#include <sys/stat.h>

using mainwin::MainWindow;
using reportlist::ReportList;
using store::Column;
using namespace testing;

namespace {

// Designed column widths in pixels (twips at 15 to the pixel): the all-customers
// list's are shares of the window's and the list's designed widths.
const QList<int> kDesignedAll {40, 79, 79, 206, 87, 40, 63, 63, 111, 111, 111};
const QList<int> kDesignedTodo {40, 100, 100, 360, 93, 47, 93, 93};
const QList<int> kDesignedFound {40, 100, 100, 360, 93, 93, 93, 93};

// Two customers whose cells are as wide as such cells get.
QByteArray typicalCustomers()
{
    return gbLines({QStringLiteral("√\t小王\t103082462591\t老客户\t北京\t1,200元\t☆☆☆\t⊙⊙⊙\t"
                                   "2015-12-31 23:59:59\t2015-12-31 23:59\t2015-12-31 23:59"),
                    QStringLiteral("\t李四\t987654321098\t\t上海\t12,000元\t☆\t⊙\t2015-12-28 20:58:58\t\t"
                                   "2015-12-28 20:58")});
}

QList<int> widths(const ReportList *list)
{
    QList<int> result;
    for (int c = 0; c < list->horizontalHeader()->count(); ++c)
        result << list->columnWidth(c);
    return result;
}

/// The right edge of the column shown last, in the list's viewport.
int lastColumnEnd(const ReportList *list)
{
    const QHeaderView *header = list->horizontalHeader();
    const int last = header->logicalIndex(header->count() - 1);
    return header->sectionViewportPosition(last) + header->sectionSize(last);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList objectNames(const QMenu *menu)
{
    QStringList names;
    for (const QAction *a : menu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return names;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void load_showsEveryCustomerAndTheFigures();
    void emptyStart_keepsRevenueEmptyAndSavesZeroBytes();
    void windowParts_carryTheirNames();
    void todo_copiesPendingRowsAndHomeComesBack();
    void todo_rowsKeepTheirTextsThroughTableChangesAndOwnEdits();
    void clicks_writeTheSelectedRecord();
    void headerClicks_flipAndSortTheTableAndTheFile();
    void rightButton_selectsAndOpensTheMenu();
    void rightButton_findResultsOpenOnRelease();
    void keyboard_opensTheMenuForTheCurrentRow_data();
    void keyboard_opensTheMenuForTheCurrentRow();
    void layout_followsTheWindowSize();
    void toolbar_neverUnderTheBanner();
    void columns_showTypicalValuesAndTheLastFillsTheList();
    void layout_rememberedAcrossRuns();
    void layout_foreignValuesIgnored_data();
    void layout_foreignValuesIgnored();
    void layout_placeOffTheScreensComesBack_data();
    void layout_placeOffTheScreensComesBack();
    void layout_oddFilesHoldNothingUp_data();
    void layout_oddFilesHoldNothingUp();
    void close_savesAndEndsTheProgram();
    void failedSave_offersRetryAndKeepsTheOldFile();
    void unreadableFile_isNeverOverwrittenUnasked();
    void fileWithBytesThatAreNotText_isKeptAsItWas();
    void sessionEnd_savesWithoutAsking();
    void autosave_writesWithinTwoSecondsAndShowsFailures();
};

void TestMainWindow::load_showsEveryCustomerAndTheFigures()
{
    Harness h(fixture());
    QCOMPARE(h.window->windowTitle(), QStringLiteral("澜栖QQ客户管理系统"));
    QCOMPARE(h.list("ListView1")->model()->rowCount(), 6);
    QCOMPARE(h.column("ListView1", 1), (QStringList {"张三", "李四", "王五", "Tom", "赵六", "钱七"}));
    QCOMPARE(h.list("ListView1")->model()->index(5, 3).data().toString(), QStringLiteral("（全角括号）【备注】"));
    QCOMPARE(h.list("ListView1")->model()->columnCount(), 11);
    QCOMPARE(h.list("ListView1")->model()->headerData(8, Qt::Horizontal).toString(), QStringLiteral("提醒时间"));
    QCOMPARE(h.panel(1), QString());
    QCOMPARE(h.panel(2), QStringLiteral("总客户数：6"));
    QCOMPARE(h.panel(3), QStringLiteral("已处理客户数：1；待处理客户数：5"));
    // 150元 + 99.5 + abc + 1,200 + ￥80 + "1 200"
    QCOMPARE(h.panel(4), QStringLiteral("总收入：1450.5"));
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
}

void TestMainWindow::emptyStart_keepsRevenueEmptyAndSavesZeroBytes()
{
    Harness h({}, false);
    QCOMPARE(h.panel(2), QStringLiteral("总客户数：0"));
    QCOMPARE(h.panel(3), QStringLiteral("已处理客户数：0；待处理客户数：0"));
    QCOMPARE(h.panel(4), QString());
    h.click("cmdhome");
    QCOMPARE(h.panel(4), QString());
    h.window->close();
    QVERIFY(QFile::exists(h.dataPath()));
    QCOMPARE(QFile(h.dataPath()).size(), 0);
}

void TestMainWindow::windowParts_carryTheirNames()
{
    Harness h(fixture());
    const QStringList buttons {"cmdAdd",  "CmdQuickAdd1",  "cmdhome",       "cmdfind",
                               "cmdTodo", "cmduploaddata", "cmddeleteitem", "cmdExit"};
    const QStringList captions {"添加", "添加", "主页", "查找", "待办", "备份", "删除", "退出"};
    for (int i = 0; i < buttons.size(); ++i) {
        auto *b = h.window->findChild<QToolButton *>(buttons[i]);
        QVERIFY2(b, qPrintable(buttons[i]));
        QCOMPARE(b->text(), captions[i]);
        QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    QCOMPARE(h.window->findChild<QLabel *>(QStringLiteral("Image1"))->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(objectNames(h.window->findChild<QMenu *>(QStringLiteral("mnuManage"))),
             (QStringList {"mnuAddQQ", "mnuQuickAdd", "mnuImport", "mnuExportXlsx", "mnuExportCsv", "mnuExportDataFile",
                           "-", "mnuUndo", "mnuRedo", "mnuHistory", "mnuStats", "mnuToday", "-", "mnuTeamConnect",
                           "mnuTeamDisconnect", "-", "mnuAutostart", "-", "mnuExit"}));
    QCOMPARE(objectNames(h.window->findChild<QMenu *>(QStringLiteral("mnuhelpcontent"))),
             (QStringList {"mnuhelp", "-", "mnuwebsite", "-", "mnuabout"}));
    for (QAction *a : h.window->menuBar()->actions())
        QVERIFY(a->menu() != h.window->findChild<QMenu *>(QStringLiteral("mnuPop")));
    auto *timer = h.window->findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(h.window->findChild<QWidget *>(QStringLiteral("StatusBar1")));

    // The banner opens the home page.
    QTest::mouseClick(h.window->findChild<QLabel *>(QStringLiteral("Image1")), Qt::LeftButton);
    QCOMPARE(h.fakes.shell.openedUrls.size(), 1);
    QCOMPARE(h.fakes.shell.openedUrls.at(0), QUrl(store::AppSettings {}.homePage));
}

void TestMainWindow::todo_copiesPendingRowsAndHomeComesBack()
{
    Harness h(fixture());
    h.window->show();
    h.click("cmdTodo");
    QVERIFY(h.list("ListView3")->isVisible());
    QVERIFY(!h.list("ListView1")->isVisible());
    QVERIFY(!h.list("ListView2")->isVisible());
    QCOMPARE(h.window->workspace().visibleList(), h.list("ListView3"));
    QCOMPARE(h.panel(1), QString());
    QCOMPARE(h.panel(4), QString());
    // Statuses "", " " and "" pass; "√" and "x" do not.
    QCOMPARE(h.column("ListView3", 1), (QStringList {"李四", "王五", "Tom", "钱七"}));
    QCOMPARE(h.column("ListView3", 0), (QStringList {"", " ", "", ""}));
    QCOMPARE(h.column("ListView3", 5), (QStringList {"99.5", "abc", "1,200", "1 200"}));
    QCOMPARE(h.column("ListView3", 6), (QStringList {"", "", "", ""}));
    QCOMPARE(h.column("ListView3", 7), (QStringList {"", "", "", ""}));
    QCOMPARE(h.window->windowTitle(), MainWindow::title());

    // A snapshot: a row handled later stays in the list until the next "待办".
    h.table.setCell(1, Column::Status, u"√");
    QCOMPARE(h.list("ListView3")->model()->rowCount(), 4);
    h.click("cmdTodo");
    QCOMPARE(h.list("ListView3")->model()->rowCount(), 3);

    // "主页" clears ticks and red rows and writes the revenue again.
    h.window->workspace().customerModel()->setTicked(0, true);
    h.window->workspace().customerModel()->setRed(2, true);
    h.window->setWindowTitle(QStringLiteral("查找结果-") + MainWindow::title());
    h.click("cmdhome");
    QVERIFY(h.list("ListView1")->isVisible());
    QCOMPARE(h.window->windowTitle(), MainWindow::title());
    QVERIFY(!h.window->workspace().customerModel()->isTicked(0));
    QVERIFY(!h.window->workspace().customerModel()->isRed(2));
    QCOMPARE(h.panel(4), QStringLiteral("总收入：1450.5"));
}

void TestMainWindow::todo_rowsKeepTheirTextsThroughTableChangesAndOwnEdits()
{
    Harness h(fixture());
    h.click("cmdTodo");
    reportlist::ViewRowModel &todo = *h.window->workspace().todoModel();
    auto shown = [&h] {
        QList<QStringList> columns;
        for (int c = 0; c < 8; ++c)
            columns << h.column("ListView3", c);
        return columns;
    };
    const QList<QStringList> before = shown();

    // The rows are the customers as they were at "待办": an edit, a delete and a
    // sort of the table, which moves all its text elsewhere, leave them alone.
    h.table.setCell(h.table.rowsWithIds({todo.customerId(0)}).front(), Column::Nickname, u"改过");
    h.table.removeRow(h.table.rowsWithIds({todo.customerId(1)}).front());
    h.table.sortByColumn(Column::Qq, Qt::DescendingOrder);
    QCOMPARE(shown(), before);

    // A row edited in the list takes a cell past those it was taken with; the
    // others keep theirs.
    todo.setCell(2, 6, u"2024-01-01 10:00");
    todo.setCell(2, 0, u"√");
    QList<QStringList> expected = before;
    expected[6][2] = QStringLiteral("2024-01-01 10:00");
    expected[0][2] = QStringLiteral("√");
    QCOMPARE(shown(), expected);

    // Many edits later the edited rows move to fresh memory, each with its texts;
    // a removed row's text goes with them.
    const QString remark(300, u'注');
    const int edits = 400;
    for (int i = 0; i < edits; ++i)
        todo.setCell(i % 4, 3, QString(remark + QString::number(i)));
    QVERIFY(todo.ownChars() < edits * remark.size() / 2);
    for (int r = 0; r < 4; ++r)
        expected[3][r] = remark + QString::number(edits - 4 + r);
    QCOMPARE(shown(), expected);
    todo.removeRows({0, 3});
    for (QStringList &column : expected) {
        column.removeAt(3);
        column.removeAt(0);
    }
    QCOMPARE(shown(), expected);
    QCOMPARE(todo.ownChars() - todo.staleChars(), todo.line(0).size() + todo.line(1).size());
}

void TestMainWindow::clicks_writeTheSelectedRecord()
{
    Harness h(fixture());
    h.window->show();
    ReportList *all = h.list("ListView1");
    // Without a current row a click in empty space changes nothing.
    QTest::mouseClick(all->viewport(), Qt::LeftButton, {}, QPoint(10, all->viewport()->height() - 5));
    QCOMPARE(h.panel(1), QString());

    h.table.setCell(0, Column::Status, u" "); // panel 3 is written again by the click
    QTest::mouseClick(all->viewport(), Qt::LeftButton, {}, h.rowPoint(all, 3));
    QCOMPARE(h.panel(1), QStringLiteral("所选记录：4"));
    QCOMPARE(h.panel(3), QStringLiteral("已处理客户数：0；待处理客户数：6"));

    h.click("cmdTodo");
    ReportList *todo = h.list("ListView3");
    QTest::mouseClick(todo->viewport(), Qt::LeftButton, {}, h.rowPoint(todo, 1));
    QCOMPARE(h.panel(1), QStringLiteral("所选记录：2"));
}

void TestMainWindow::headerClicks_flipAndSortTheTableAndTheFile()
{
    Harness h(gbLines({QStringLiteral("\t甲\t300\t\t\t9"), QStringLiteral("\t乙\t100\t\t\t10"),
                       QStringLiteral("\t丙\t200\t\t\t100")}));
    h.window->show();
    ReportList *all = h.list("ListView1");
    h.clickHeader(all, 5); // 收入: descending as text first
    QCOMPARE(h.column("ListView1", 5), (QStringList {"9", "100", "10"}));
    h.clickHeader(all, 5); // then ascending: 10 before 9
    QCOMPARE(h.column("ListView1", 5), (QStringList {"10", "100", "9"}));
    QCOMPARE(all->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

    h.clickHeader(all, 1); // 昵称 descending (pinyin: bing, jia, yi)
    QCOMPARE(h.column("ListView1", 1), (QStringList {"乙", "甲", "丙"}));
    h.clickHeader(all, 2); // QQ号码 ascending
    QCOMPARE(h.column("ListView1", 2), (QStringList {"100", "200", "300"}));

    // The to-do list cannot be sorted.
    h.click("cmdTodo");
    h.clickHeader(h.list("ListView3"), 2);
    QCOMPARE(h.column("ListView3", 2), (QStringList {"100", "200", "300"}));
    h.clickHeader(h.list("ListView3"), 2);
    QCOMPARE(h.column("ListView3", 2), (QStringList {"100", "200", "300"}));

    // The find-results list sorts its own rows, flipping on every click.
    h.window->workspace().foundModel()->appendRow({QString(), QStringLiteral("b")});
    h.window->workspace().foundModel()->appendRow({QString(), QStringLiteral("a")});
    h.window->workspace().showView(MainWindow::View::Found);
    h.clickHeader(h.list("ListView2"), 1);
    QCOMPARE(h.column("ListView2", 1), (QStringList {"b", "a"}));
    h.clickHeader(h.list("ListView2"), 1);
    QCOMPARE(h.column("ListView2", 1), (QStringList {"a", "b"}));
    // Rows added later to the sorted results go after the rows that sort equal to them.
    h.window->workspace().foundModel()->appendRows(
        {QStringLiteral("\tb\tnew"), QStringLiteral("\ta\tnew"), QStringLiteral("\tc")});
    QCOMPARE(h.column("ListView2", 1), (QStringList {"a", "a", "b", "b", "c"}));
    QCOMPARE(h.column("ListView2", 2), (QStringList {"", "new", "", "new", ""}));

    // A row added later goes to its sorted place, and the file keeps the order.
    h.table.appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("丁"), QStringLiteral("150")}));
    QCOMPARE(h.column("ListView1", 2), (QStringList {"100", "150", "200", "300"}));
    h.window->close();
    const QString saved = decodeGb(readAll(h.dataPath()));
    const QStringList lines = saved.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith(QStringLiteral("\t乙\t100")));
    QVERIFY(lines[1].startsWith(QStringLiteral("\t丁\t150")));
    QVERIFY(lines[3].startsWith(QStringLiteral("\t甲\t300")));
}

void TestMainWindow::rightButton_selectsAndOpensTheMenu()
{
    Harness h(fixture());
    h.window->show();
    ReportList *all = h.list("ListView1");
    QMenu *menu = h.window->findChild<QMenu *>(QStringLiteral("mnuPop"));
    QCOMPARE(menu->objectName(), QStringLiteral("mnuPop"));
    QCOMPARE(objectNames(menu),
             (QStringList {"mnuDetail", "-", "mnuEdit", "-", "MnuMark", "mnuImportance", "mnuPotential", "-", "mnuchat",
                           "mnusendmail", "-", "mnuseletedelete"}));
    QCOMPARE(objectNames(menu->findChild<QMenu *>(QStringLiteral("mnuEdit"))),
             (QStringList {"mnuEditBeizhu", "mnuEditfenzu", "mnuEditRemind", "mnuEditRevenue"}));
    QCOMPARE(objectNames(menu->findChild<QMenu *>(QStringLiteral("MnuMark"))),
             (QStringList {"MnuHavedone", "MnuNotdone"}));
    QCOMPARE(objectNames(menu->findChild<QMenu *>(QStringLiteral("mnuImportance"))),
             (QStringList {"mnu1star", "mnu2star", "mnu3star", "mnuCancleStar"}));
    QCOMPARE(objectNames(menu->findChild<QMenu *>(QStringLiteral("mnuPotential"))),
             (QStringList {"mnuOne", "mnuTwo", "mnuThree", "mnuCanclePotential"}));

    // No current row: a right press over empty space opens nothing.
    const QPoint empty(10, all->viewport()->height() - 5);
    QTest::mousePress(all->viewport(), Qt::RightButton, {}, empty);
    QVERIFY(!menu->isVisible());

    // An unselected row becomes current and the only selected row.
    QTest::mousePress(all->viewport(), Qt::RightButton, {}, h.rowPoint(all, 2));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(all->currentRow(), 2);
    QCOMPARE(all->selectedRowNumbers(), QList<int> {2});
    menu->hide();

    // A row of a larger selection keeps the whole selection for the menu's commands.
    all->selectionModel()->select(QItemSelection(all->model()->index(0, 0), all->model()->index(3, 10)),
                                  QItemSelectionModel::ClearAndSelect);
    QTest::mousePress(all->viewport(), Qt::RightButton, {}, h.rowPoint(all, 1));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(all->currentRow(), 1);
    QCOMPARE(all->selectedRowNumbers(), (QList<int> {0, 1, 2, 3}));
    menu->hide();

    // Empty space after a row was current opens the menu for that row.
    QTest::mousePress(all->viewport(), Qt::RightButton, {}, empty);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(all->currentRow(), 1);
    menu->hide();

    // The to-do list with one row, and with none.
    h.table.setCell(1, Column::Status, u"√");
    h.table.setCell(2, Column::Status, u"√");
    h.table.setCell(3, Column::Status, u"√");
    h.table.setCell(5, Column::Status, u"√");
    h.click("cmdTodo");
    ReportList *todo = h.list("ListView3");
    QCOMPARE(todo->model()->rowCount(), 0);
    QTest::mousePress(todo->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    QVERIFY(!menu->isVisible());
    h.table.setCell(1, Column::Status, QString());
    h.click("cmdTodo");
    QCOMPARE(todo->model()->rowCount(), 1);
    QTest::mousePress(todo->viewport(), Qt::RightButton, {}, h.rowPoint(todo, 0));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(todo->currentRow(), 0);
    menu->hide();
}

void TestMainWindow::rightButton_findResultsOpenOnRelease()
{
    Harness h(fixture());
    for (const char *name : {"a", "b", "c"})
        h.window->workspace().foundModel()->appendRow({QString(), QString::fromLatin1(name)});
    h.window->workspace().showView(MainWindow::View::Found);
    h.window->show();
    ReportList *found = h.list("ListView2");
    QMenu *menu = h.window->findChild<QMenu *>(QStringLiteral("mnuPop"));

    QTest::mousePress(found->viewport(), Qt::RightButton, {}, h.rowPoint(found, 1));
    QCOMPARE(found->currentRow(), 1);
    QVERIFY(!menu->isVisible());
    QTest::mouseRelease(found->viewport(), Qt::RightButton, {}, h.rowPoint(found, 2));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(found->currentRow(), 2);
    menu->hide();

    // Pressing over empty space leaves no current row, so the release opens nothing.
    const QPoint empty(10, found->viewport()->height() - 5);
    QTest::mousePress(found->viewport(), Qt::RightButton, {}, empty);
    QCOMPARE(found->currentRow(), -1);
    QTest::mouseRelease(found->viewport(), Qt::RightButton, {}, empty);
    QVERIFY(!menu->isVisible());
}

void TestMainWindow::keyboard_opensTheMenuForTheCurrentRow_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("all customers") << "ListView1";
    QTest::newRow("to-do") << "ListView3";
    QTest::newRow("find results") << "ListView2";
}

void TestMainWindow::keyboard_opensTheMenuForTheCurrentRow()
{
    QFETCH(QString, list);
    Harness h(fixture());
    QVERIFY(showActive(h.window.get())); // F10 is the window's own key
    if (list == QLatin1String("ListView3"))
        h.click("cmdTodo");
    else if (list == QLatin1String("ListView2"))
        h.window->workspace().runFind(QStringLiteral("1"));
    ReportList *view = h.list(list.toLatin1().constData());
    QCOMPARE(h.window->workspace().visibleList(), view);
    QMenu *menu = h.window->findChild<QMenu *>(QStringLiteral("mnuPop"));
    view->setFocus();

    // Without a current row no key opens it.
    view->selectionModel()->clearCurrentIndex();
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(!menu->isVisible());

    view->makeCurrent(1);
    QTest::keyClick(view, Qt::Key_F10); // F10 alone is the menu bar's key, not this menu's
    QVERIFY(!menu->isVisible());
    QVERIFY(h.window->menuBar()->activeAction());
    h.window->menuBar()->setActiveAction(nullptr);
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(view->currentRow(), 1);
    menu->hide();

    // The Menu key, which the window system hands over as a context-menu event.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(1, 1), view->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(view, &menuKey);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
}

/// Shows `window` at its designed size (994 x 525), which it takes on a screen
/// that has room for it: offscreen the screen is narrower, and the window opens
/// fitted to it.
void showAsDesigned(MainWindow *window)
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QSize designed(platform::twips(14910), platform::twips(7875));
    window->resize(designed);
    QTRY_COMPARE(window->size(), designed);
}

void TestMainWindow::layout_followsTheWindowSize()
{
    Harness h(fixture());
    showAsDesigned(h.window.get());
    auto *stack = h.window->findChild<QStackedWidget *>(QStringLiteral("listStack"));
    auto *banner = h.window->findChild<QLabel *>(QStringLiteral("Image1"));
    QWidget *area = h.window->centralWidget();
    const QRect designedList = stack->geometry();
    const int designedBannerLeft = banner->x();
    QCOMPARE(banner->geometry().right(), area->width() - 1);
    // The filter bar lies where the lists began; they start below it.
    auto *filterBar = h.window->findChild<QWidget *>(QStringLiteral("filterBar"));
    QCOMPARE(filterBar->mapTo(area, QPoint()).y(), 56);
    QCOMPARE(filterBar->width(), area->width());
    QCOMPARE(stack->mapTo(area, QPoint()).y(), 56 + filterBar->height());

    h.window->resize(h.window->width() + 300, h.window->height() + 200);
    QTRY_COMPARE(stack->width(), designedList.width() + 300);
    QCOMPARE(stack->height(), designedList.height() + 200);
    QCOMPARE(banner->x(), designedBannerLeft + 300);
    QCOMPARE(h.window->statusPanels().panel(3)->width() > 2 * h.window->statusPanels().panel(1)->width(), true);

    h.window->resize(h.window->width() - 300, h.window->height() - 200);
    QTRY_COMPARE(stack->geometry(), designedList);
    QCOMPARE(banner->x(), designedBannerLeft);
}

void TestMainWindow::toolbar_neverUnderTheBanner()
{
    Harness h(fixture());
    MainWindow *window = h.window.get();
    showAsDesigned(window);
    QWidget *area = window->centralWidget();
    auto *banner = window->findChild<QLabel *>(QStringLiteral("Image1"));
    const QList<QToolButton *> buttons = area->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(buttons.size(), 8);
    QCOMPARE(banner->size(), QSize(468, 60)); // whole at the designed size
    QCOMPARE(banner->geometry().right(), area->width() - 1);

    // Every button takes a press on its centre, through the window as a user's
    // click comes; the banner, where it shows, keeps to the room beside them.
    auto check = [&](int width) {
        const QByteArray at = "at width " + QByteArray::number(width);
        if (banner->isVisible())
            QVERIFY2(banner->geometry().right() == area->width() - 1, at);
        for (QToolButton *button : buttons) {
            const QByteArray what = button->objectName().toLatin1() + ' ' + at;
            QVERIFY2(!banner->isVisible() || !banner->geometry().intersects(button->geometry()), what);
            QSignalSpy pressed(button, &QToolButton::pressed);
            QTest::mousePress(window->windowHandle(), Qt::LeftButton, {},
                              button->mapTo(window, button->rect().center()));
            // Released away from the button: a press, not a click.
            QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {},
                                area->mapTo(window, QPoint(5, area->height() - 5)));
            QVERIFY2(pressed.count() == 1, what);
        }
        QVERIFY2(h.fakes.shell.openedUrls.isEmpty(), at);
    };
    const int designed = window->width();
    for (const int width :
         {window->minimumWidth(), window->minimumWidth() + 40, 760, 840, 900, 930, designed, designed + 400}) {
        window->resize(width, window->height());
        QTRY_COMPARE(window->width(), width);
        check(width);
    }
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    check(window->width());
    window->showNormal();
    QTRY_VERIFY(!window->isMaximized());
    window->resize(window->minimumWidth(), window->height());
    QTRY_COMPARE(window->width(), window->minimumWidth());
    check(window->width());
}

void TestMainWindow::columns_showTypicalValuesAndTheLastFillsTheList()
{
    Harness h(typicalCustomers());
    MainWindow *window = h.window.get();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    h.window->workspace().runFind(QStringLiteral("0")); // both customers
    h.click("cmdTodo"); // the second one
    h.click("cmdhome");

    // Every column at least as designed; those whose cells have a typical form
    // show the widest of these rows whole, as the list itself measures them; free
    // text keeps its design.
    struct Case {
        const char *list;
        QList<int> designed;
        QList<int> fitted;
        QList<int> asDesigned;
    };
    const Case cases[] = {
        {"ListView1", kDesignedAll, {0, 2, 5, 6, 7, 8, 9, 10}, {3, 4}},
        {"ListView3", kDesignedTodo, {0, 2, 5}, {1, 3, 4}},
        {"ListView2", kDesignedFound, {0, 2, 5, 6}, {1, 3, 4}},
    };
    for (const Case &c : cases) {
        ReportList *list = h.list(c.list);
        QVERIFY(list->model()->rowCount() > 0);
        const QList<int> own = list->ownColumnWidths();
        for (int column = 0; column < c.designed.size(); ++column) {
            const QByteArray what = QByteArray(c.list) + " column " + QByteArray::number(column);
            QVERIFY2(own.at(column) >= c.designed.at(column), what);
            if (c.fitted.contains(column))
                QVERIFY2(own.at(column) >= static_cast<QAbstractItemView *>(list)->sizeHintForColumn(column), what);
            if (c.asDesigned.contains(column))
                QVERIFY2(own.at(column) == c.designed.at(column), what);
        }
    }
    // QTableView hides its measure of the rows; QAbstractItemView's is public.
    // The fitted QQ column, as a user sees it: the number whole, not "1030824…".
    ReportList *all = h.list("ListView1");
    QVERIFY(all->columnWidth(2) > kDesignedAll.at(2));

    // Wider than its columns, the list's last column fills what the others leave,
    // and gives it back; the other columns keep their widths.
    const QList<int> before = widths(all);
    const QSize designedSize = window->size();
    window->resize(std::accumulate(before.begin(), before.end(), 0) + 200, designedSize.height());
    QTRY_COMPARE(lastColumnEnd(all), all->viewport()->width());
    QVERIFY(all->columnWidth(10) > before.at(10));
    QCOMPARE(widths(all).mid(0, 10), before.mid(0, 10));
    QCOMPARE(all->ownColumnWidths(), before);
    // Dragged elsewhere, the former last column takes its own width again.
    all->horizontalHeader()->moveSection(10, 0);
    QTRY_COMPARE(lastColumnEnd(all), all->viewport()->width());
    QCOMPARE(all->columnWidth(10), before.at(10));
    QVERIFY(all->columnWidth(9) > before.at(9));
    // A width the user drags is the column's own, also for the last one.
    all->horizontalHeader()->resizeSection(9, 500);
    QCOMPARE(all->ownColumnWidths().at(9), 500);
    all->horizontalHeader()->moveSection(0, 10);
    window->resize(designedSize);
    const QList<int> dragged = before.mid(0, 9) + QList<int> {500, before.at(10)};
    QTRY_COMPARE(widths(all), dragged);

    // Maximised too (on a screen wider than the columns; offscreen's is not).
    auto fills = [](const ReportList *list) {
        const QList<int> own = list->ownColumnWidths();
        return lastColumnEnd(list) == std::max(list->viewport()->width(), std::accumulate(own.begin(), own.end(), 0));
    };
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    QTRY_VERIFY(fills(all));
    h.click("cmdTodo");
    QTRY_VERIFY(fills(h.list("ListView3")));
}

void TestMainWindow::layout_rememberedAcrossRuns()
{
    // Sorted by QQ number, descending, as the first window leaves the file.
    Harness h(typicalCustomers());
    const QString path = h.dir.filePath(QStringLiteral("config/window.ini"));
    MainWindow *first = h.window.get();
    first->rememberLayoutIn(path); // nothing yet: all as designed
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    // A place and size that fit every test screen (offscreen's is 800 x 800).
    first->resize(700, 450);
    first->move(40, 60);
    QTRY_COMPARE(first->size(), QSize(700, 450));
    ReportList *all = h.list("ListView1");
    all->horizontalHeader()->resizeSection(3, 150);
    all->horizontalHeader()->moveSection(10, 0);
    h.clickHeader(all, 2); // descending
    h.list("ListView3")->horizontalHeader()->resizeSection(1, 130);
    h.window->workspace().runFind(QStringLiteral("0"));
    h.clickHeader(h.list("ListView2"), 1); // descending by 昵称
    const QRect place = first->geometry();
    const QList<QList<int>> own {all->ownColumnWidths(), h.list("ListView2")->ownColumnWidths(),
                                 h.list("ListView3")->ownColumnWidths()};
    h.click("cmdExit");
    QVERIFY(QFileInfo(path).isFile());

    // The next run on the same data directory finds it all as it was left.
    store::CustomerTable table;
    MainWindow second(table, localSettings(), h.dir.path(), h.fakes.platform);
    second.rememberLayoutIn(path);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    QTRY_COMPARE(second.geometry(), place);
    auto list = [&second](const char *name) { return second.findChild<ReportList *>(QLatin1String(name)); };
    QCOMPARE(list("ListView1")->ownColumnWidths(), own.at(0));
    QCOMPARE(list("ListView2")->ownColumnWidths(), own.at(1));
    QCOMPARE(list("ListView3")->ownColumnWidths(), own.at(2));
    QCOMPARE(list("ListView1")->columnOrder(), (QList<int> {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    QCOMPARE(list("ListView1")->sortIndicator(), (std::pair {2, Qt::DescendingOrder}));
    QCOMPARE(list("ListView2")->sortIndicator(), (std::pair {1, Qt::DescendingOrder}));
    QVERIFY(!list("ListView3")->sortIndicator());
    // The order is the file's, untouched; a new customer goes to its sorted place.
    QCOMPARE(table.cell(0, Column::Qq), u"987654321098");
    table.appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("新"), QStringLiteral("99")}));
    QCOMPARE(table.cell(0, Column::Qq), u"99");
    // The next header click flips from the remembered direction; find results come sorted.
    second.workspace().runFind(QStringLiteral("0"));
    QCOMPARE(table.rowCount(), 3);
    QStringList nicknames;
    for (int r = 0; r < second.workspace().foundModel()->rowCount(); ++r)
        nicknames << second.workspace().foundModel()->cellText(r, 1).toString();
    QCOMPARE(nicknames, (QStringList {"小王", "李四"})); // pinyin: xiao before li, descending
    second.workspace().showView(MainWindow::View::All);
    h.clickHeader(list("ListView1"), 1);
    QCOMPARE(list("ListView1")->sortIndicator(), (std::pair {1, Qt::AscendingOrder}));

    // Maximised: the next run opens maximised, and comes back to the size before.
    second.showMaximized();
    QTRY_VERIFY(second.isMaximized());
    second.close();
    store::CustomerTable thirdTable;
    MainWindow third(thirdTable, localSettings(), h.dir.path(), h.fakes.platform);
    third.rememberLayoutIn(path);
    third.show();
    QTRY_VERIFY(third.isMaximized());
    third.showNormal();
    QTRY_COMPARE(third.geometry(), place);
    third.close();
}

void TestMainWindow::layout_foreignValuesIgnored_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("data"); // the data file, when not the typical customers

    auto row = [](const char *name, const QByteArray &group, const QByteArray &data = {}) {
        QTest::newRow(name) << QByteArray("[window]\n" + group + '\n') << data;
    };
    row("geometry of text", "geometry=850x600+10+10");
    row("geometry of another form", "geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3\\0\\0\\xff\\xff)");
    row("geometry cut short", "geometry=AdnQywADAAD//w=="); // Qt's own start, then nothing
    QWidget fullScreen;
    fullScreen.setWindowState(Qt::WindowFullScreen);
    row("geometry of a full screen", "geometry=" + fullScreen.saveGeometry().toBase64());
    row("widths of zero", "ListView1\\widths=0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0");
    row("widths far too wide",
        "ListView1\\widths=100000, 100000, 100000, 100000, 100000, 100000, 100000, "
        "100000, 100000, 100000, 100000");
    row("negative widths", "ListView2\\widths=-5, -5, -5, -5, -5, -5, -5, -5");
    row("too few widths", "ListView1\\widths=300, 300");
    row("widths that are not numbers", "ListView3\\widths=a, b, c, d, e, f, g, h");
    row("an order with a column twice", "ListView1\\order=0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9");
    row("an order past the last column", "ListView1\\order=1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11");
    row("an order of another list", "ListView2\\order=10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0");
    row("sort column out of range", "ListView1\\sortColumn=11\nListView1\\sortOrder=ascending");
    row("sort column negative", "ListView2\\sortColumn=-1\nListView2\\sortOrder=descending");
    row("sort direction unknown", "ListView1\\sortColumn=2\nListView1\\sortOrder=sideways");
    row("to-do list sorted", "ListView3\\sortColumn=1\nListView3\\sortOrder=ascending");
    row("a list of another program", "frmOther\\widths=10\nfrmOther\\sortColumn=0\nfrmOther\\sortOrder=ascending");
    // Remembered sorted by QQ number, but another program reordered the file: its
    // order stays, and no sort is claimed.
    row("rows no longer in the sorted order", "ListView1\\sortColumn=2\nListView1\\sortOrder=ascending",
        gbLines({QStringLiteral("\t乙\t300"), QStringLiteral("\t甲\t100"), QStringLiteral("\t丙\t200")}));
    QTest::newRow("not text at all") << QByteArray("\x00\xff\xfe[window\n==\x01\n[", 16) << QByteArray();
}

void TestMainWindow::layout_foreignValuesIgnored()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, data);
    const QByteArray customers = data.isEmpty() ? typicalCustomers() : data;
    Harness designed(customers);
    Harness h(customers);
    const QString path = h.dir.filePath(QStringLiteral("window.ini"));
    writeFile(path, file);
    h.window->rememberLayoutIn(path);

    // Everything as at a first start.
    QCOMPARE(h.window->size(), designed.window->size());
    QCOMPARE(h.window->windowState(), Qt::WindowNoState);
    for (const char *name : {"ListView1", "ListView2", "ListView3"}) {
        QCOMPARE(h.list(name)->ownColumnWidths(), designed.list(name)->ownColumnWidths());
        QCOMPARE(h.list(name)->columnOrder(), designed.list(name)->columnOrder());
        QVERIFY(!h.list(name)->sortIndicator());
    }
    QCOMPARE(h.column("ListView1", 2), designed.column("ListView1", 2));
    QVERIFY(!h.table.sortState());
    // Rows added later go to the end, and the first header click sorts descending.
    h.table.appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("新"), QStringLiteral("150")}));
    QCOMPARE(h.table.cell(h.table.rowCount() - 1, Column::Qq), u"150");
    h.window->show();
    h.clickHeader(h.list("ListView1"), 2);
    QCOMPARE(h.list("ListView1")->sortIndicator(), (std::pair {2, Qt::DescendingOrder}));
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
}

void TestMainWindow::layout_placeOffTheScreensComesBack_data()
{
    QTest::addColumn<QRect>("remembered");
    QTest::addColumn<bool>("fitted"); // made as big as the screen, else only brought back onto it
    QTest::newRow("off every screen") << QRect(-5000, 4000, 700, 450) << false;
    QTest::newRow("larger than the screen") << QRect(0, 0, 100000, 100000) << true;
}

void TestMainWindow::layout_placeOffTheScreensComesBack()
{
    QFETCH(QRect, remembered);
    QFETCH(bool, fitted);
    Harness h(fixture());
    const QSize designed = h.window->size();
    h.window->setGeometry(remembered); // a desktop that is gone
    mainwin::WindowLayout layout;
    layout.geometry = h.window->saveGeometry();
    const QString path = h.dir.filePath(QStringLiteral("window.ini"));
    QVERIFY(layout.write(path));

    Harness next(fixture());
    next.window->rememberLayoutIn(path);
    next.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(next.window.get()));
    const QRect screen = next.window->screen()->availableGeometry();
    if (fitted) {
        // Fitted into the screen, not the designed size of a first start.
        QVERIFY(next.window->size() != designed);
        QTRY_VERIFY2(screen.contains(next.window->frameGeometry()),
                     qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                    .arg(next.window->width())
                                    .arg(next.window->height())
                                    .arg(screen.width())
                                    .arg(screen.height())));
        QVERIFY(next.window->width() >= std::min(designed.width(), screen.width() - 40));
    } else {
        QCOMPARE(next.window->size(), remembered.size());
        // Whole on the screen, its title bar within reach.
        QTRY_VERIFY2(screen.contains(next.window->geometry()) && next.window->frameGeometry().top() >= screen.top(),
                     qPrintable(QStringLiteral("%1,%2 on %3x%4")
                                    .arg(next.window->x())
                                    .arg(next.window->y())
                                    .arg(screen.width())
                                    .arg(screen.height())));
    }
}

void TestMainWindow::layout_oddFilesHoldNothingUp_data()
{
    QTest::addColumn<QString>("problem");
    QTest::newRow("the file is a directory") << "directory";
    QTest::newRow("its folder is a file") << "folder";
    QTest::newRow("a directory where a lock would go") << "lock"; // QSettings would wait on it for ever
    QTest::newRow("a pipe") << "pipe"; // reading would wait for a writer for ever
    QTest::newRow("a huge file") << "huge";
}

void TestMainWindow::layout_oddFilesHoldNothingUp()
{
    QFETCH(QString, problem);
    Harness h(fixture());
    const bool directory = problem == QLatin1String("directory");
    const QString path = h.dir.filePath(directory ? QStringLiteral("window.ini") : QStringLiteral("config/window.ini"));
    if (directory) {
        QVERIFY(QDir().mkpath(path));
    } else if (problem == QLatin1String("lock")) {
        QVERIFY(QDir().mkpath(path + QStringLiteral(".lock")));
    } else if (problem == QLatin1String("pipe")) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (problem == QLatin1String("huge")) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64(4) << 30)); // sparse: four gigabytes that take no room
    } else {
        writeFile(h.dir.filePath(QStringLiteral("config")), "not a folder");
    }
    const QList<int> designed = h.list("ListView1")->ownColumnWidths();
    h.window->rememberLayoutIn(path); // returns at once, and changes nothing
    QCOMPARE(h.list("ListView1")->ownColumnWidths(), designed);
    QSignalSpy ending(h.window.get(), &MainWindow::programEnding);
    h.table.setCell(0, Column::Remark, u"退出前改的");
    h.window->close();
    QCOMPARE(ending.size(), 1);
    QVERIFY(decodeGb(readAll(h.dataPath())).contains(QStringLiteral("退出前改的")));
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
    if (directory)
        QVERIFY(QFileInfo(path).isDir());
    else if (problem == QLatin1String("lock") || problem == QLatin1String("pipe") || problem == QLatin1String("huge"))
        QVERIFY(QFileInfo(path).isFile() && QFileInfo(path).size() < 4096); // replaced whole, atomically
    else
        QCOMPARE(readAll(h.dir.filePath(QStringLiteral("config"))), QByteArray("not a folder"));
}

void TestMainWindow::close_savesAndEndsTheProgram()
{
    const QByteArray original = fixture();
    Harness h(original);
    QSignalSpy ending(h.window.get(), &MainWindow::programEnding);
    h.window->show();
    h.window->findChild<QToolButton *>(QStringLiteral("cmdExit"))->click();
    QCOMPARE(ending.size(), 1);
    QCOMPARE(readAll(h.dataPath()), original); // an unchanged table writes the same bytes

    Harness edited(original);
    edited.table.setCell(3, Column::Remark, u"改过的备注");
    edited.window->findChild<QAction *>(QStringLiteral("mnuExit"))->trigger();
    const QString saved = decodeGb(readAll(edited.dataPath()));
    QCOMPARE(saved.split(QStringLiteral("\r\n")).at(3).section(QLatin1Char('\t'), 3, 3), QStringLiteral("改过的备注"));
}

void TestMainWindow::failedSave_offersRetryAndKeepsTheOldFile()
{
    const QByteArray original = fixture();
    Harness h(original);
    h.table.setCell(0, Column::Remark, u"新备注");
    // The data directory is swapped for a file, so the save cannot create its
    // temporary file there; the user fixes it while the box is up, then retries.
    const QString dir = h.dir.path();
    const QString moved = dir + QStringLiteral(".away");
    QVERIFY(QDir().rename(dir, moved));
    QFile blocker(dir);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    h.fakes.messageBoxes.onShow = [&](const testing::FakeMessageBoxes::Box &) {
        QFile::remove(dir);
        QDir().rename(moved, dir);
    };
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::Retry);
    h.window->close();
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    const auto box = h.fakes.messageBoxes.boxes.at(0);
    QCOMPARE(box.title, MainWindow::title());
    QVERIFY(box.text.contains(QStringLiteral("data.xls")));
    QCOMPARE(box.buttons, QMessageBox::Retry | QMessageBox::Discard);
    QVERIFY(decodeGb(readAll(h.dataPath())).contains(QStringLiteral("新备注")));

    // Giving up leaves the old file as it was.
    Harness g(original);
    g.table.setCell(0, Column::Remark, u"丢弃");
    const QString gdir = g.dir.path();
    QVERIFY(QDir().rename(gdir, gdir + QStringLiteral(".away")));
    QFile gblocker(gdir);
    QVERIFY(gblocker.open(QIODevice::WriteOnly));
    gblocker.close();
    g.fakes.messageBoxes.setNextAnswer(QMessageBox::Discard);
    QSignalSpy ending(g.window.get(), &MainWindow::programEnding);
    g.window->close();
    QCOMPARE(g.fakes.messageBoxes.boxes.size(), 1);
    QCOMPARE(ending.size(), 1);
    QCOMPARE(readAll(gdir + QStringLiteral(".away/data.xls")), original);
    QFile::remove(gdir);
    QDir().rename(gdir + QStringLiteral(".away"), gdir);
}

void TestMainWindow::unreadableFile_isNeverOverwrittenUnasked()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("data.xls")))); // exists, cannot be read
    store::CustomerTable table;
    testing::FakePlatform fakes;
    MainWindow window(table, localSettings(), dir.path(), fakes.platform);
    QCOMPARE(fakes.messageBoxes.boxes.size(), 1);
    QVERIFY(fakes.messageBoxes.boxes.at(0).text.contains(QStringLiteral("无法读取")));
    QCOMPARE(table.rowCount(), 0);
    table.appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("新客户"), QStringLiteral("10001")}));
    fakes.messageBoxes.setNextAnswer(QMessageBox::No);
    window.close();
    QCOMPARE(fakes.messageBoxes.boxes.size(), 2);
    QCOMPARE(fakes.messageBoxes.boxes.at(1).title, QStringLiteral("提示"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("data.xls"))).isDir());
}

void TestMainWindow::fileWithBytesThatAreNotText_isKeptAsItWas()
{
    const QByteArray damaged = fixture() + QByteArray("\t\xff\xfe\r\n\t\x81");
    Harness h(damaged);
    QCOMPARE(h.table.rowCount(), 8);
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    const QString copy = h.dir.filePath(QStringLiteral("data-原文件-20140301-090507.xls"));
    QVERIFY(h.fakes.messageBoxes.boxes.at(0).text.contains(QDir::toNativeSeparators(copy)));
    QCOMPARE(readAll(copy), damaged);
    h.window->close();
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1); // the copy is made: saving needs no question
    QCOMPARE(readAll(copy), damaged);
    QVERIFY(decodeGb(readAll(h.dataPath())).contains(QStringLiteral("\uFFFD\uFFFD")));
}

void TestMainWindow::sessionEnd_savesWithoutAsking()
{
    Harness h(fixture());
    h.table.setCell(2, Column::Remark, u"注销前改的");
    QVERIFY(h.window->saveQuietly());
    QVERIFY(decodeGb(readAll(h.dataPath())).contains(QStringLiteral("注销前改的")));
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
}

void TestMainWindow::autosave_writesWithinTwoSecondsAndShowsFailures()
{
    Harness h(fixture());
    QTimer *timer = h.window->autosaveTimer();
    QVERIFY(!timer->isActive());
    h.table.setCell(1, Column::Remark, u"自动保存的");
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 2000);
    h.window->runAutosave(); // what the timer does when its two seconds are up
    h.window->waitForAutosave();
    QVERIFY(decodeGb(readAll(h.dataPath())).contains(QStringLiteral("自动保存的")));
    auto *state = h.window->findChild<QLabel *>(QStringLiteral("autosaveState"));
    QTRY_VERIFY(!state->isVisible());

    // A failed autosave says so in the status bar, never in a box; the old file stays.
    h.window->show();
    const QByteArray before = readAll(h.dataPath());
    const QString dir = h.dir.path();
    QVERIFY(QDir().rename(dir, dir + QStringLiteral(".away")));
    QFile blocker(dir);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    h.table.setCell(1, Column::Remark, u"存不下");
    h.window->runAutosave();
    h.window->waitForAutosave();
    QTRY_VERIFY(state->isVisible());
    QVERIFY(state->text().startsWith(QStringLiteral("自动保存失败")));
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
    QFile::remove(dir);
    QDir().rename(dir + QStringLiteral(".away"), dir);
    QCOMPARE(readAll(h.dataPath()), before);

    // Switched off in the settings, nothing is saved before exit.
    QTemporaryDir other;
    store::AppSettings settings = localSettings();
    settings.autosave = false;
    store::CustomerTable table;
    FakePlatform fakes;
    MainWindow window(table, settings, other.path(), fakes.platform);
    table.appendRow(store::CustomerRow());
    QVERIFY(!window.autosaveTimer()->isActive());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
