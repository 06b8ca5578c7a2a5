// The customer table: cell writes, handled count, removals, sorting, date texts,
// settings and the data directory rule.
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DateTimeText.h"
#include "store/ReadCheck.h"
#include "store/Settings.h"
#include "store/Status.h"
#include "store/TextCollator.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <numeric>

#include <sys/stat.h>

using store::Column;
using store::CustomerRow;
using store::CustomerTable;

namespace {

// Adds one row per text with the given column filled. The number column gets the row count before
// the row is added, so on an empty, unsorted table it records the original position 0, 1, 2 and so
// on; the sorting tests read it to see where each row came from.
void fill(CustomerTable &table, Column column, const QStringList &texts)
{
    for (const QString &t : texts) {
        CustomerRow row;
        row.setCell(column, t);
        row.setCell(Column::Qq, QString::number(table.rowCount()));
        table.appendRow(row);
    }
}

// Copies the texts, so the list stays valid when the table changes afterwards.
QStringList columnTexts(const CustomerTable &table, Column column)
{
    QStringList texts;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        texts << table.cell(r, column).toString();
    return texts;
}

} // namespace

// Each test builds its own CustomerTable, mostly through fill() or loadLines(), changes it through
// the public calls and reads the cells, counts or signals back. The settings and folder tests at
// the end work on temporary directories instead.
class TestCustomerTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cellWriter_replacesTabCrLfByBlank();
    void rowIds_followTheirRowsAndAreNeverGivenAgain();
    void snapshot_keepsItsRowsWhileTheTableChanges();
    void statusRule_data();
    void statusRule();
    void handledCount_followsEveryChange();
    void rowsWithQq_data();
    void rowsWithQq();
    void removeRows_scatteredKeepsOrderAndReportsMapping();
    void manyRewrites_keepEveryRow();
    void cellWriters_makeNoChangeThatChangesNothing_data();
    void cellWriters_makeNoChangeThatChangesNothing();
    void readCheck_holdsBackRowsChangedSinceTheyWereRead_data();
    void readCheck_holdsBackRowsChangedSinceTheyWereRead();
    void sort_data();
    void sort();
    void sort_isStableInBothDirections();
    void sort_longColumnsAsOneByOneComparisons();
    void appendAfterSort_goesToSortedPlace();
    void resumeSort_onlyWhereTheRowsStandInOrder_data();
    void resumeSort_onlyWhereTheRowsStandInOrder();
    void dateTimeText_data();
    void dateTimeText();
    void settings_defaultsAndOverrides();
    void dataDirectory_rule();
    void documentsOrDataFolder_data();
    void documentsOrDataFolder();
};

void TestCustomerTable::cellWriter_replacesTabCrLfByBlank()
{
    CustomerTable table;
    table.appendRow(CustomerRow::fromCells({QStringLiteral("a\tb"), QStringLiteral("c\r\nd")}));
    QCOMPARE(table.cell(0, Column::Status), QStringLiteral("a b"));
    // CR and LF are replaced one for one, which leaves two blanks between c and d, not one.
    QCOMPARE(table.cell(0, Column::Nickname), QStringLiteral("c  d"));
    table.setCell(0, Column::ModifiedAt, u"x\ny\tz");
    QCOMPARE(table.cell(0, Column::ModifiedAt), QStringLiteral("x y z"));
    // Ten tabs separate eleven cells. A tab kept inside a cell would raise this number and shift
    // the cells after it.
    QCOMPARE(table.rowText(0).count(u'\t'), 10);
}

void TestCustomerTable::rowIds_followTheirRowsAndAreNeverGivenAgain()
{
    CustomerTable table;
    table.loadLines(u"\ta\r\n\tb\r\n\tc\r\n");
    const store::RowId a = table.rowId(0), b = table.rowId(1), c = table.rowId(2);
    // kNoRowId stands for no row, so no loaded row may carry it.
    QVERIFY(a != store::kNoRowId && a != b && b != c && a != c);
    table.setCell(1, Column::Remark, u"改过"); // an edit keeps the id
    QCOMPARE(table.rowId(1), b);
    table.sortByColumn(Column::Nickname, Qt::DescendingOrder); // c b a
    // After the sort c is at row 0 and a at row 2. The ids are asked for as a, c and the answer is
    // {0, 2}: row numbers come in table order, not in the order of the question.
    QCOMPARE(table.rowsWithIds({a, c}), (std::vector<qsizetype> {0, 2}));
    table.removeRows({0, 2});
    // Ids whose rows are gone are left out of the answer without an error.
    QCOMPARE(table.rowsWithIds({a, c}), std::vector<qsizetype> {});
    QCOMPARE(table.rowsWithIds({b}), std::vector<qsizetype> {0});
    // Ids of rows that are gone are not given again, not even by a new load.
    table.appendRow(CustomerRow());
    table.loadLines(u"\td\r\n");
    // An id kept from before the load must not point at a new customer by accident; whoever holds
    // on to an old id finds nothing.
    QVERIFY(table.rowId(0) != a && table.rowId(0) != b && table.rowId(0) != c);
}

void TestCustomerTable::snapshot_keepsItsRowsWhileTheTableChanges()
{
    // Autosave writes a snapshot on another thread while the user goes on.
    CustomerTable table;
    // Three rows are enough, because the loop below rewrites the same ones over and over to fill
    // the storage.
    fill(table, Column::Nickname, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
    const store::TableSnapshot before = table.snapshot();
    // The expected texts are copied out now, before the changes, so the comparison at the end
    // doesn't lean on the snapshot's or the table's memory.
    QStringList lines;
    for (qsizetype r = 0; r < before.rowCount(); ++r)
        lines << before.rowText(r).toString();
    for (int i = 0; i < 3000; ++i) // enough rewriting to compact the text blocks
        table.setCell(i % 3, Column::Remark, QString(QString(500, QLatin1Char('x')) + QString::number(i)));
    // Reordering, removing and clearing come after the rewrites, so the snapshot has to outlast
    // moved rows as well as replaced text.
    table.sortByColumn(Column::Remark, Qt::AscendingOrder);
    table.removeRow(0);
    table.clear();
    QCOMPARE(before.rowCount(), 3);
    for (qsizetype r = 0; r < before.rowCount(); ++r)
        QCOMPARE(before.rowText(r), lines.at(r));
}

void TestCustomerTable::statusRule_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("handled");
    // Handled and pending are not opposites. Pending means empty or exactly one blank; texts such
    // as two blanks or "√ " are neither, which is why both columns are needed.
    QTest::addColumn<bool>("pending");
    QTest::newRow("tick") << QStringLiteral("√") << true << false;
    QTest::newRow("empty") << QString() << false << true;
    QTest::newRow("one blank") << QStringLiteral(" ") << false << true;
    QTest::newRow("two blanks") << QStringLiteral("  ") << false << false;
    QTest::newRow("tick and blank") << QStringLiteral("√ ") << false << false;
    QTest::newRow("blank and tick") << QStringLiteral(" √") << false << false;
    QTest::newRow("two ticks") << QStringLiteral("√√") << false << false;
    QTest::newRow("check mark") << QStringLiteral("✓") << false << false;
    QTest::newRow("other text") << QStringLiteral("已处理") << false << false;
}

void TestCustomerTable::statusRule()
{
    QFETCH(QString, status);
    QFETCH(bool, handled);
    QFETCH(bool, pending);
    QCOMPARE(store::isHandled(status), handled);
    QCOMPARE(store::isPending(status), pending);
    // The status followed by ten tabs makes a full line of eleven cells. The line functions must
    // reach the same verdict from this text as the cell functions do from the status alone.
    const QString line = status + QStringLiteral("\t昵称\t10001\t\t\t\t\t\t\t\t");
    QCOMPARE(store::isHandledLine(line), handled);
    QCOMPARE(store::isPendingLine(line), pending);
    // The table counts by the same rule, whether a row is loaded, added or rewritten.
    CustomerTable table;
    // This line has three cells instead of eleven, so the count is also checked for a short line.
    table.loadLines(QString(status + QStringLiteral("\t昵称\t10001\r\n")));
    QCOMPARE(table.handledCount(), qsizetype(handled));
    // fill() appends a second row with the same status, so the count is 2 for a tick and 0
    // otherwise.
    fill(table, Column::Status, {status});
    QCOMPARE(table.handledCount(), 2 * qsizetype(handled));
    // Emptying and refilling takes the row out of the count and puts it back. A writer that just
    // added on a tick would end at 3 instead of 2.
    table.setCell(0, Column::Status, u"");
    table.setCell(0, Column::Status, status);
    QCOMPARE(table.handledCount(), 2 * qsizetype(handled));
}

void TestCustomerTable::handledCount_followsEveryChange()
{
    CustomerTable table;
    fill(table, Column::Status,
         {QStringLiteral("√"), QString(), QStringLiteral(" "), QStringLiteral("x"), QStringLiteral("√√")});
    QCOMPARE(table.handledCount(), 1);
    table.setCell(1, Column::Status, u"√");
    QCOMPARE(table.handledCount(), 2);
    table.setCell(0, Column::Status, u" ");
    QCOMPARE(table.handledCount(), 1);
    // Writing another cell of a ticked row must leave the count alone, neither adding the row
    // again nor dropping it.
    table.setCell(1, Column::Remark, u"still handled");
    QCOMPARE(table.handledCount(), 1);
    // Row 1 holds the one tick left at this point, so removing it brings the count to 0.
    table.removeRow(1);
    QCOMPARE(table.handledCount(), 0);
    // The count starts afresh with a load. The first line has no tab at all and is read as a
    // status by itself, so two of the three lines are handled.
    table.loadLines(QStringLiteral("√\r\n√\t\r\nx\r\n"));
    QCOMPARE(table.handledCount(), 2);
}

void TestCustomerTable::rowsWithQq_data()
{
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<std::vector<qsizetype>>("rows");
    QTest::newRow("none asked") << QStringList() << std::vector<qsizetype> {};
    QTest::newRow("one number, every row of it")
        << QStringList {QStringLiteral("10001")} << std::vector<qsizetype> {0, 2, 5};
    // Numbers that are not found add nothing; the result is an empty list.
    QTest::newRow("unknown") << QStringList {QStringLiteral("99")} << std::vector<qsizetype> {};
    QTest::newRow("a number's start is not the number")
        << QStringList {QStringLiteral("1000")} << std::vector<qsizetype> {};
    QTest::newRow("empty finds those without one") << QStringList {QString()} << std::vector<qsizetype> {3};
    QTest::newRow("several, in table order")
        << QStringList {QStringLiteral("10002"), QStringLiteral("10001")} << std::vector<qsizetype> {0, 1, 2, 5};
    QTest::newRow("repeated, each row once")
        << QStringList {QStringLiteral("10002"), QStringLiteral("10002"), QStringLiteral("10003")}
        << std::vector<qsizetype> {1, 4};
}

void TestCustomerTable::rowsWithQq()
{
    QFETCH(QStringList, numbers);
    QFETCH(std::vector<qsizetype>, rows);
    CustomerTable table;
    // Row 6 holds 100010, which begins with 10001. It must be missing from the answer for 10001,
    // just as asking for 1000 must find nothing: the whole cell is compared.
    table.loadLines(QStringLiteral("\ta\t10001\r\n\tb\t10002\r\n\tc\t10001\r\n\td\t\r\n"
                                   "\te\t10003\r\n\tf\t10001\r\n\tg\t100010\r\n"));
    // The answer follows the table and not the question: asking for 10002 and then 10001 gives 0,
    // 1, 2, 5.
    QCOMPARE(table.rowsWithQq(std::vector<QString>(numbers.begin(), numbers.end())), rows);
}

void TestCustomerTable::removeRows_scatteredKeepsOrderAndReportsMapping()
{
    CustomerTable table;
    fill(table, Column::Nickname,
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")});
    QSignalSpy layout(&table, &CustomerTable::layoutChanged);
    // The rows are given out of order and with 3 named twice. Each number means the row as it
    // stood before the call, so a and d go and nothing else.
    table.removeRows({3, 0, 3});
    QCOMPARE(columnTexts(table, Column::Nickname), (QStringList {"b", "c", "e"}));
    QCOMPARE(layout.size(), 1);
    // The mapping is indexed by the old row and gives the new one, with -1 for a removed row: a is
    // gone, b moves to 0, c to 1, d is gone, e moves to 2.
    QCOMPARE(layout.at(0).at(0).value<store::RowMapping>(), (store::RowMapping {-1, 0, 1, -1, 2}));

    // Neighbouring rows are reported as one block through rowsRemoved, unlike the scattered ones
    // above, which need a mapping.
    QSignalSpy removed(&table, &CustomerTable::rowsRemoved);
    table.removeRows({0, 1});
    QCOMPARE(removed.size(), 1);
    QCOMPARE(columnTexts(table, Column::Nickname), QStringList {"e"});
}

void TestCustomerTable::manyRewrites_keepEveryRow()
{
    // Enough rewrites to make the table compact its storage several times.
    CustomerTable table;
    // The nicknames are written once and not touched again, so they show whether a row's other
    // cells are carried along each time its remark is rewritten.
    for (int i = 0; i < 2000; ++i)
        table.appendRow(CustomerRow::fromCells({QString(), QStringLiteral("客户%1").arg(i)}));
    // 40 rounds over 2000 rows make 80000 rewrites. Rounds count from 0, so each remark must start
    // with 第39轮 at the end; an earlier number would mean a row still pointing at old text.
    for (int round = 0; round < 40; ++round)
        for (int i = 0; i < 2000; ++i)
            table.setCell(i, Column::Remark,
                          QStringLiteral("第%1轮的备注，足够长以便很快写满存储块……………………").arg(round));
    QVERIFY(table.staleChars() < table.storedChars());
    for (int i = 0; i < 2000; ++i) {
        QCOMPARE(table.cell(i, Column::Nickname), QStringLiteral("客户%1").arg(i));
        QVERIFY(table.cell(i, Column::Remark).startsWith(u"第39轮"));
    }
}

void TestCustomerTable::cellWriters_makeNoChangeThatChangesNothing_data()
{
    QTest::addColumn<int>("writer"); // 0 setCell, 1 setCells, 2 setCellTexts
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text"); // written into rows 0, 1 and 2
    QTest::addColumn<QList<int>>("changed"); // the rows a record names
    // The rows' remarks are "旧", "新", "新"; each group is "a b".
    const int remark = store::columnIndex(Column::Remark);
    const int group = store::columnIndex(Column::Group);
    // Indexed by the writer number, so the names must keep the order of the switch in the test
    // below.
    const char *names[] = {"setCell", "setCells", "setCellTexts"};
    for (int writer = 0; writer < 3; ++writer) {
        // The remarks are 旧, 新, 新. Writing 新 to the three rows changes row 0 alone, writing 旧
        // changes rows 1 and 2.
        QTest::addRow("%s, the first row changes", names[writer]) << writer << remark << "新" << QList<int> {0};
        QTest::addRow("%s, the others change", names[writer]) << writer << remark << "旧" << QList<int> {1, 2};
        QTest::addRow("%s, every row holds it", names[writer]) << writer << group << "a b" << QList<int> {};
        // The tab is replaced by a blank when stored, so the text equals what the rows hold. The
        // comparison has to use the cleaned text, otherwise this would count as a change.
        QTest::addRow("%s, a tab stored as the blank each holds", names[writer])
            << writer << group << "a\tb" << QList<int> {};
    }
}

void TestCustomerTable::cellWriters_makeNoChangeThatChangesNothing()
{
    // A change record is what the history keeps and what goes to the team's
    // server: one that changes nothing would write a history row of nothing.
    QFETCH(int, writer);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QList<int>, changed);
    CustomerTable table;
    // The table is prepared before anything is connected, so the records and spies below see just
    // the writes under test.
    fill(table, Column::Remark, {QStringLiteral("旧"), QStringLiteral("新"), QStringLiteral("新")});
    for (qsizetype r = 0; r < 3; ++r)
        table.setCell(r, Column::Group, u"a b");
    QList<store::TableChange> records;
    connect(&table, &CustomerTable::changed, this, [&records](const store::TableChange &c) { records.append(c); });
    QSignalSpy cells(&table, &CustomerTable::cellChanged);
    QSignalSpy rows(&table, &CustomerTable::rowsChanged);
    // staleChars() tells how much replaced text lies in storage. If it stays the same, no row was
    // rewritten.
    const qsizetype stale = table.staleChars();
    const Column c = store::columnAt(column);
    switch (writer) {
    case 0:
        // setCell handles one row at a time, so it can report up to one record per row, while the
        // two other writers take the rows in one call.
        for (qsizetype r = 0; r < 3; ++r)
            table.setCell(r, c, text);
        break;
    case 1:
        table.setCells({0, 1, 2}, {{c, text}});
        break;
    case 2:
        table.setCellTexts({{0, c, text}, {1, c, text}, {2, c, text}});
        break;
    }
    // The rows of the records are put into one list, so the same expectation fits one record with
    // two rows and two records with one row each.
    QList<int> named;
    for (const store::TableChange &record : std::as_const(records))
        for (const qsizetype r : record.rows)
            named.append(int(r));
    QCOMPARE(named, changed);
    // setCell signals once per changed row, the batch writers once for the whole call, and no
    // signal comes when nothing changed. For 旧 that is two signals from setCell and one from the
    // others.
    QCOMPARE(cells.size() + rows.size(), changed.isEmpty() ? 0 : writer == 0 ? changed.size() : 1);
    // The batch signal carries the first and last changed row: (0, 0) when row 0 changes, (1, 2)
    // when the others do.
    if (writer > 0 && !changed.isEmpty())
        QCOMPARE(rows.at(0), (QList<QVariant> {qsizetype(changed.first()), qsizetype(changed.last())}));
    if (changed.isEmpty())
        QCOMPARE(table.staleChars(), stale); // no row was written anew
}

void TestCustomerTable::readCheck_holdsBackRowsChangedSinceTheyWereRead_data()
{
    QTest::addColumn<int>("readColumn");
    QTest::addColumn<QString>("read"); // what the command read there
    QTest::addColumn<QString>("since"); // what another change wrote there before the command writes
    QTest::addColumn<QString>("mine"); // what the command writes there (and the stamp)
    QTest::addColumn<bool>("heldBack");
    const int remark = store::columnIndex(Column::Remark);
    const int remind = store::columnIndex(Column::RemindAt);
    QTest::newRow("nobody changed it") << remark << "起始"
                                       << "起始"
                                       << "我的" << false;
    QTest::newRow("a colleague changed it") << remark << "起始"
                                            << "同事的"
                                            << "我的" << true;
    // The other change already wrote the text this command wants, so there is nothing to lose and
    // the write goes through.
    QTest::newRow("the colleague wrote what I write") << remark << "起始"
                                                      << "我的"
                                                      << "我的" << false;
    // Writing back the text that was read would silently undo the colleague's change, so it is
    // held back although the command meant to change nothing.
    QTest::newRow("confirmed unchanged over a colleague's text") << remark << "起始"
                                                                 << "同事的"
                                                                 << "起始" << true;
    // A reminder that went off replaces its time by 已提醒. That doesn't count as a colleague's
    // change, so a new time may still be set; a different time in the cell does count.
    QTest::newRow("the reminder rang meanwhile") << remind << "2014-3-1 10:00:00"
                                                 << "已提醒"
                                                 << "2014-3-2 8:00:00" << false;
    QTest::newRow("a colleague set another reminder") << remind << "2014-3-1 10:00:00"
                                                      << "2014-3-1 11:00:00"
                                                      << "2014-3-2 8:00:00" << true;
    // The -1 means that no cell is recorded as read. The other change then goes to the group and
    // the command writes the remark, so the two don't meet.
    QTest::newRow("a cell it did not read changed") << -1 << ""
                                                    << "同事的分组"
                                                    << "我的" << false;
}

void TestCustomerTable::readCheck_holdsBackRowsChangedSinceTheyWereRead()
{
    QFETCH(int, readColumn);
    QFETCH(QString, read);
    QFETCH(QString, since);
    QFETCH(QString, mine);
    QFETCH(bool, heldBack);
    const Column column = readColumn < 0 ? Column::Remark : store::columnAt(readColumn);
    const Column changedColumn = readColumn < 0 ? Column::Group : column;
    CustomerTable table;
    fill(table, Column::Nickname, {QStringLiteral("甲"), QStringLiteral("乙")});
    // Both rows start alike. Row 0 gets the other change, row 1 stays as read and shows that
    // holding back one row doesn't stop the next.
    table.setCell(0, column, readColumn < 0 ? QStringLiteral("起始") : read);
    table.setCell(1, column, readColumn < 0 ? QStringLiteral("起始") : read);
    store::ReadCells cells;
    // addNow() notes what the cells hold at this moment, so it must run before the other change is
    // written; after it there would be no difference to find.
    if (readColumn >= 0)
        for (qsizetype r = 0; r < 2; ++r)
            cells.addNow(table, r, {column});
    table.setCell(0, changedColumn, since); // the other change, between reading and writing
    // Taken after the other change and before the command, this is the row as it must still be
    // once the command has been held back.
    const QString theirs = table.rowText(0).toString();

    QList<std::vector<store::HeldBackRow>> told;
    connect(&table, &CustomerTable::changesHeldBack, this,
            [&told](const std::vector<store::HeldBackRow> &rows) { told.append(rows); });
    // Connected after the preparation and the other change, so the records can come from the
    // command's own writes alone.
    QList<store::TableChange> records;
    connect(&table, &CustomerTable::changed, this, [&records](const store::TableChange &c) { records.append(c); });
    {
        // While this object exists the writes to the table are compared with the cells that were
        // read. The report of held-back rows comes when it is destroyed, so the braces matter:
        // inside them nothing has been told yet, after them the list is complete.
        store::ReadCheck check(table, cells);
        // Two writes of one command to each row, as the field editors make them.
        for (qsizetype r = 0; r < 2; ++r) {
            table.setCell(r, column, mine);
            // The time stamp was not among the cells read, yet it must be held back along with the
            // first write to the same row. Otherwise the row would show a new time for a change
            // that didn't happen.
            table.setCell(r, Column::ModifiedAt, u"2014-3-1 9:05");
        }
        QCOMPARE(check.isHeldBack(table.rowId(0)), heldBack);
        QVERIFY(told.isEmpty()); // told once the command is through
    }
    // The other row, unchanged since it was read, is written either way.
    QCOMPARE(table.cell(1, column), mine);
    QCOMPARE(table.cell(1, Column::ModifiedAt), QStringLiteral("2014-3-1 9:05"));
    if (!heldBack) {
        QVERIFY(told.isEmpty());
        QCOMPARE(table.cell(0, column), mine);
        QCOMPARE(table.cell(0, Column::ModifiedAt), QStringLiteral("2014-3-1 9:05"));
        return;
    }
    QCOMPARE(table.rowText(0), theirs); // not a cell of it written, the stamp neither
    // The change records must not name the held-back row either, since they would pass on a change
    // the table doesn't contain.
    for (const store::TableChange &c : std::as_const(records))
        QVERIFY(std::find(c.ids.begin(), c.ids.end(), table.rowId(0)) == c.ids.end());
    // The two refused writes to row 0 are reported together, as one report with one row.
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).size(), std::size_t(1));
    const store::HeldBackRow &row = told.at(0).front();
    QCOMPARE(row.id, table.rowId(0));
    QCOMPARE(row.theirs, theirs);
    // The report keeps the row as the command would have left it: both refused cells are in it,
    // and the nickname, which the command didn't touch, is there too.
    QCOMPARE(CustomerRow::cellOfLine(row.mine, column), mine);
    QCOMPARE(CustomerRow::cellOfLine(row.mine, Column::ModifiedAt), QStringLiteral("2014-3-1 9:05"));
    QCOMPARE(CustomerRow::cellOfLine(row.mine, Column::Nickname), QStringLiteral("甲"));
}

void TestCustomerTable::sort_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("ascending");

    // Text is compared character by character, so 100 comes before 2 because 1 comes before 2.
    QTest::newRow("digits as characters") << QStringList {"9", "10", "100", "2"} << QStringList {"10", "100", "2", "9"};
    // The order follows the pronunciation: a, li, wang, zhang.
    QTest::newRow("pinyin order") << QStringList {"张三", "李四", "王五", "阿明"}
                                  << QStringList {"阿明", "李四", "王五", "张三"};
    // bob and Bob count as equal, and so keep the order in which they were added, with Alice
    // before them regardless of the capital.
    QTest::newRow("latin without case") << QStringList {"bob", "Alice", "carol", "Bob"}
                                        << QStringList {"Alice", "bob", "Bob", "carol"};
    QTest::newRow("empty first") << QStringList {"b", "", "a"} << QStringList {"", "a", "b"};
}

void TestCustomerTable::sort()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, ascending);
    CustomerTable table;
    // The revenue column is used on purpose with numbers as well: it sorts as text like the other
    // columns, not by value.
    fill(table, Column::Revenue, texts);
    table.sortByColumn(Column::Revenue, Qt::AscendingOrder);
    QCOMPARE(columnTexts(table, Column::Revenue), ascending);
}

void TestCustomerTable::sort_isStableInBothDirections()
{
    CustomerTable table;
    fill(table, Column::Nickname, {"tom", "b", "Tom", "a", "TOM"});
    table.sortByColumn(Column::Nickname, Qt::DescendingOrder);
    // Descending is not the ascending list turned round. The three spellings of tom are equal and
    // stay in their original order 0, 2, 4; a reversed list would give 4, 2, 0.
    QCOMPARE(columnTexts(table, Column::Nickname), (QStringList {"tom", "Tom", "TOM", "b", "a"}));
    QCOMPARE(columnTexts(table, Column::Qq), (QStringList {"0", "2", "4", "1", "3"}));
    table.sortByColumn(Column::Nickname, Qt::AscendingOrder);
    QCOMPARE(columnTexts(table, Column::Qq), (QStringList {"3", "1", "0", "2", "4"}));
}

void TestCustomerTable::sort_longColumnsAsOneByOneComparisons()
{
    // A long column of few texts is keyed once per text and placed by rank; one
    // of many texts is keyed in two halves at once; one of numbers, sums in 元,
    // dates and times alone is ordered by its characters' ranks, with no key (texts longer
    // than the sixteen characters a prefix holds, texts that begin others, equal
    // texts). Each way the order is the one a stable sort comparing cell by cell
    // gives, in both directions.
    const QStringList few {"tom", "Tom", "b", "", "张三", "阿明", "10", "9", "TOM"};
    // Digits, blanks, the signs of dates and times, and 元. One other character in the column would
    // take it out of the case that is ordered without keys.
    const QString plainCharacters = QStringLiteral(" -./:0123456789元");
    QStringList repeated, distinct, plain;
    // The seed is fixed, so each run sorts the same texts and a failure can be repeated.
    QRandomGenerator random(42);
    for (int i = 0; i < 60000; ++i) {
        // 7 and 9 share no factor, so the nine texts keep coming round, each several thousand
        // times in 60000 rows.
        repeated << few[(i * 7) % few.size()];
        // 100003 is prime and larger than the row count, so the numbers differ from row to row.
        // One row in ten takes a text from the short list instead, which mixes in letters, Chinese
        // and equal entries. The product stays below 2^31.
        distinct << (i % 10 ? QString::number(i * 7919 % 100003) : few[i % few.size()]);
        // Two rows in three begin with a time of exactly sixteen characters, for example
        // "2014-12-11 11:01" for i = 1. Whatever is appended then lies beyond the prefix, so such
        // rows differ only after it.
        QString text = i % 3 ? QStringLiteral("2014-12-1%1 1%2:0%3").arg(i % 4).arg(i % 7).arg(i % 5) : QString();
        // bounded() excludes its limit: odd rows get up to 3 extra characters and even rows up to
        // 11. Getting none is possible, which yields empty and equal texts.
        for (int k = int(random.bounded(i % 2 ? 4 : 12)); k > 0; --k)
            text += plainCharacters.at(random.bounded(int(plainCharacters.size())));
        plain << text;
    }
    const store::TextCollator collator;
    for (const QStringList *texts : {&repeated, &distinct, &plain}) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // The expected result is a list of original row numbers, put in order by a plain
            // stable sort that asks the collator for each pair.
            std::vector<int> want(std::size_t(texts->size()));
            std::iota(want.begin(), want.end(), 0);
            std::stable_sort(want.begin(), want.end(), [&](int a, int b) {
                const int c = collator.compare(texts->at(a), texts->at(b));
                // For descending order the comparison is turned round, not the finished list, so
                // equal texts still keep their original order.
                return order == Qt::AscendingOrder ? c < 0 : c > 0;
            });
            // A fresh table for each pass starts in the original order. Sorting the previous one
            // again would begin from rearranged rows, and equal texts would then follow that
            // arrangement.
            CustomerTable table;
            QStringList lines;
            // The number column carries the original row number, which is read back after the sort
            // and compared with the expected list. Ten tabs make it a full line.
            for (qsizetype i = 0; i < texts->size(); ++i)
                lines << QStringLiteral("\t%1\t%2\t\t\t\t\t\t\t\t").arg(texts->at(i)).arg(i);
            table.loadLines(lines.join(u"\r\n"_qs));
            table.sortByColumn(Column::Nickname, order);
            const QStringList got = columnTexts(table, Column::Qq);
            for (std::size_t r = 0; r < want.size(); ++r)
                QCOMPARE(got.at(qsizetype(r)).toInt(), want[r]);
        }
    }
}

void TestCustomerTable::appendAfterSort_goesToSortedPlace()
{
    CustomerTable table;
    fill(table, Column::Nickname, {"c", "a", "e"});
    // The table is not sorted yet, so the new row goes to the end, index 3, and the call returns
    // that index.
    QCOMPARE(table.appendRow(CustomerRow::fromCells({QString(), QStringLiteral("b")})), 3);
    table.sortByColumn(Column::Nickname, Qt::DescendingOrder);
    QCOMPARE(columnTexts(table, Column::Nickname), (QStringList {"e", "c", "b", "a"}));
    // Once sorted, the table keeps its order: d belongs between e and c in the descending list and
    // lands at 1.
    QCOMPARE(table.appendRow(CustomerRow::fromCells({QString(), QStringLiteral("d")})), 1);
    // With rows e, d, c, b, a, the second c is placed after the equal one already there, so it
    // gets 3 and not 2.
    QCOMPARE(table.appendRow(CustomerRow::fromCells({QString(), QStringLiteral("c")})), 3);
    QCOMPARE(table.appendRow(CustomerRow::fromCells({QString(), QStringLiteral("z")})), 0);
    QCOMPARE(columnTexts(table, Column::Nickname), (QStringList {"z", "e", "d", "c", "c", "b", "a"}));
}

void TestCustomerTable::resumeSort_onlyWhereTheRowsStandInOrder_data()
{
    QTest::addColumn<QStringList>("nicknames");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<bool>("resumed");
    QTest::newRow("ascending") << QStringList {"a", "b", "c"} << false << true;
    QTest::newRow("descending") << QStringList {"c", "b", "a"} << true << true;
    QTest::newRow("equal neighbours") << QStringList {"b", "b", "a", "a"} << true << true;
    // B and b are equal to the collator, so either order of the two counts as sorted.
    QTest::newRow("case and accents are no order") << QStringList {"B", "b", "c"} << false << true;
    QTest::newRow("digits as characters") << QStringList {"10", "100", "9"} << false << true;
    // By pinyin this is bing, jia, yi, which is ascending. By code point 乙 would come before 甲, so
    // a check on raw characters would refuse to resume.
    QTest::newRow("pinyin") << QStringList {"丙", "甲", "乙"} << false << true;
    // An empty table has nothing out of place, so the order can be resumed, and the first row
    // added is then already under it.
    QTest::newRow("empty") << QStringList {} << false << true;
    QTest::newRow("one out of place") << QStringList {"a", "c", "b"} << false << false;
    QTest::newRow("ascending, remembered descending") << QStringList {"a", "b"} << true << false;
    // The fault sits in the last pair, so the check has to go through to the end of the rows.
    QTest::newRow("out of place at the end") << QStringList {"c", "b", "a", "b"} << true << false;
}

void TestCustomerTable::resumeSort_onlyWhereTheRowsStandInOrder()
{
    QFETCH(QStringList, nicknames);
    QFETCH(bool, descending);
    QFETCH(bool, resumed);
    CustomerTable table;
    fill(table, Column::Nickname, nicknames);
    // Created after the rows are in, the spy would catch any rearrangement made by resumeSort()
    // itself.
    QSignalSpy moved(&table, &CustomerTable::layoutChanged);
    const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    QCOMPARE(table.resumeSort(Column::Nickname, order), resumed);
    QCOMPARE(columnTexts(table, Column::Nickname), nicknames); // no row moves either way
    QCOMPARE(moved.size(), 0);
    // Resumed, a new row takes its sorted place; otherwise it goes to the end.
    const qsizetype at = table.appendRow(CustomerRow::fromCells({QString(), QStringLiteral("bb")}));
    if (resumed) {
        QCOMPARE(table.sortState()->column, Column::Nickname);
        QCOMPARE(table.sortState()->order, order);
        // Sorting in full must leave the new row where it was put. If bb is still at that index,
        // the place found on appending was the sorted one.
        table.sortByColumn(Column::Nickname, order);
        QCOMPARE(table.cell(at, Column::Nickname), u"bb");
    } else {
        // A refused order leaves no sort state behind; if one stayed, the new row would be placed
        // among rows that don't follow it.
        QVERIFY(!table.sortState());
        QCOMPARE(at, nicknames.size());
    }
}

void TestCustomerTable::dateTimeText_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("general");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("morning") << QDateTime(QDate(2014, 3, 1), QTime(9, 5, 7)) << "2014-3-1 9:05:07"
                             << "2014-3-1 9:05";
    // The stamp cuts the seconds off and doesn't round: 23:59:59 stays in the same minute and the
    // same year.
    QTest::newRow("evening") << QDateTime(QDate(2014, 12, 31), QTime(23, 59, 59)) << "2014-12-31 23:59:59"
                             << "2014-12-31 23:59";
    // Exactly at midnight both texts leave out the time and give the bare date.
    QTest::newRow("midnight") << QDateTime(QDate(2015, 1, 2), QTime(0, 0, 0)) << "2015-1-2"
                              << "2015-1-2";
    // One second later the time is shown again. The stamp reads 0:00, so leaving the time out is
    // decided by the full time and not by the minutes that are printed.
    QTest::newRow("one second past") << QDateTime(QDate(2015, 1, 2), QTime(0, 0, 1)) << "2015-1-2 0:00:01"
                                     << "2015-1-2 0:00";
}

void TestCustomerTable::dateTimeText()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, general);
    QFETCH(QString, stamp);
    QCOMPARE(store::generalDateTimeText(moment), general);
    QCOMPARE(store::minuteStamp(moment), stamp);
}

void TestCustomerTable::settings_defaultsAndOverrides()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    // The file doesn't exist at this point, so what comes back are the built-in values, which are
    // also compared with the later load.
    const store::AppSettings defaults = store::AppSettings::load(ini);
    QCOMPARE(defaults.encoding, QByteArray("GB18030"));
    QCOMPARE(defaults.dateTime.date, QStringLiteral("yyyy-M-d"));
    QCOMPARE(defaults.chatLinkHost, QStringLiteral("http://wpa.qq.com"));

    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[data]\nencoding=UTF-8\ntimeFormat=HH:mm:ss\n[services]\nmailDomain=example.org\n"
            "[history]\nmaxMegabytes=50\n[remind]\nkeepRunningInTray=true\n");
    f.close();
    const store::AppSettings s = store::AppSettings::load(ini);
    QCOMPARE(s.encoding, QByteArray("UTF-8"));
    QCOMPARE(s.dateTime.time, QStringLiteral("HH:mm:ss"));
    // The file sets a time format and no date format. A missing key keeps its default even when
    // its neighbours in the same section are set.
    QCOMPARE(s.dateTime.date, QStringLiteral("yyyy-M-d"));
    QCOMPARE(s.mailDomain, QStringLiteral("example.org"));
    QCOMPARE(s.historyMaxMegabytes, qint64(50));
    QCOMPARE(defaults.historyMaxMegabytes, qint64(500));
    QVERIFY(s.keepRunningInTray);
    QVERIFY(!defaults.keepRunningInTray);
    // Zero, a negative number, a word and a number far too large are each turned down, and the
    // limit falls back to 500 instead of being clipped to the nearest allowed value.
    for (const char *slip : {"0", "-5", "lots", "99999999999"}) {
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[history]\nmaxMegabytes=") + slip + '\n');
        f.close();
        QCOMPARE(store::AppSettings::load(ini).historyMaxMegabytes, qint64(500));
    }

    // What is no settings file gives the built-in values, without waiting on it.
    QTemporaryDir odd;
    // Opening a named pipe for reading normally blocks until someone writes to it, and nobody does
    // here. If load() opened it like a plain file, the test would hang at this path.
    const QString pipe = odd.filePath(QStringLiteral("pipe.ini"));
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString folder = odd.filePath(QStringLiteral("folder.ini"));
    QVERIFY(QDir().mkpath(folder));
    const QString huge = odd.filePath(QStringLiteral("huge.ini"));
    QFile big(huge);
    QVERIFY(big.open(QIODevice::WriteOnly));
    // One byte above the limit is the smallest size that must be refused. resize() sets the length
    // without the test having to write the content.
    QVERIFY(big.resize(store::AppSettings::kMaxFileBytes + 1));
    big.close();
    for (const QString &path : {pipe, folder, huge})
        QCOMPARE(store::AppSettings::load(path).encoding, QByteArray("GB18030"));
}

void TestCustomerTable::dataDirectory_rule()
{
    using store::Layout;
    QTemporaryDir exeDir;
    QTemporaryDir userDir;
    // A directory named explicitly wins in both layouts and is returned as given, whatever the two
    // other folders are.
    QCOMPARE(
        store::resolveDataDirectory(QStringLiteral("/some/where"), exeDir.path(), Layout::Portable, userDir.path()),
        QStringLiteral("/some/where"));
    QCOMPARE(
        store::resolveDataDirectory(QStringLiteral("/some/where"), exeDir.path(), Layout::Installed, userDir.path()),
        QStringLiteral("/some/where"));
    // Without a named directory the portable layout uses the folder of the executable, provided
    // files can be created there.
    QCOMPARE(store::resolveDataDirectory({}, exeDir.path(), Layout::Portable, userDir.path()), exeDir.path());
    // Not a directory one can create files in (a file here; a read-only install alike).
    const QString notADir = exeDir.filePath(QStringLiteral("file"));
    QFile(notADir).open(QIODevice::WriteOnly);
    // The path is a file, so nothing can be created below it and the portable layout turns to the
    // user's directory.
    QCOMPARE(store::resolveDataDirectory({}, notADir, Layout::Portable, userDir.path()), userDir.path());
    // An installed program keeps its data in the user's directory even where it could
    // write beside itself (root, with the executable in /usr/bin).
    QCOMPARE(store::resolveDataDirectory({}, exeDir.path(), Layout::Installed, userDir.path()), userDir.path());
}

void TestCustomerTable::documentsOrDataFolder_data()
{
    QTest::addColumn<QString>("documents"); // below a fresh folder; "-" for none known
    QTest::addColumn<bool>("taken");
    QTest::newRow("a folder") << QStringLiteral("文档") << true;
    // A link is followed: what counts is that it leads to a folder, and the path returned is that
    // of the link, not of its target.
    QTest::newRow("a link to a folder") << QStringLiteral("link") << true;
    QTest::newRow("none known") << QStringLiteral("-") << false;
    QTest::newRow("not there") << QStringLiteral("missing") << false;
    QTest::newRow("a file") << QStringLiteral("file") << false;
}

void TestCustomerTable::documentsOrDataFolder()
{
    QFETCH(QString, documents);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("文档")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("文档")), dir.filePath(QStringLiteral("link"))));
    QFile(dir.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly);
    const QString data = QStringLiteral("/data/dir");
    // The dash becomes an empty string, meaning that the system names no such folder. For
    // "missing" a path is passed that nothing was created at.
    const QString given = documents == u"-" ? QString() : dir.filePath(documents);
    // A usable folder is returned unchanged; in the other cases the data folder takes its place.
    QCOMPARE(store::documentsOrDataFolder(data, given), taken ? given : data);

    // The user's own Documents folder: ~/Documents where no user-dirs file names another.
    const QByteArray home = qgetenv("HOME");
    // qgetenv() gives a null array for a variable that isn't set, which differs from one set to
    // nothing. The check on isNull() below depends on that to restore the right state.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(dir.path()));
    // This points into the temporary directory at a folder that was not created, so no user-dirs
    // file of the person running the test can name another place.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    // The folder, link or file under test is renamed to Documents, so the lookup finds that same
    // kind of entry in the new home. For the two other cases there is nothing to rename and no
    // such entry exists.
    if (!given.isEmpty() && documents != u"missing")
        QVERIFY(QFile::rename(given, dir.filePath(QStringLiteral("Documents"))));
    // With one argument the function finds the Documents folder by itself, from the environment
    // set just above.
    const QString found = store::documentsOrDataFolder(data);
    // The environment is put back before the comparison, because a failing QCOMPARE returns at
    // once and would leave the changed home to the following tests.
    qputenv("HOME", home);
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
    QCOMPARE(found, taken ? dir.filePath(QStringLiteral("Documents")) : data);
}

// No test here needs a window, so a QCoreApplication is enough and no display is required.
QTEST_GUILESS_MAIN(TestCustomerTable)
#include "tst_customertable.moc"
