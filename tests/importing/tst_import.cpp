// The import's rules without a window: column titles to fields, the merge by QQ
// number and what it counts, and applying it as one step.
#include "history/UndoStack.h"
#include "importing/ColumnMapping.h"
#include "importing/ImportPlan.h"
#include "importing/MemorySheet.h"
#include "store/CustomerTable.h"
#include "store/UserStep.h"

#include <QSignalSpy>
#include <QTest>

using importing::ColumnMapping;
using importing::ImportPlan;
using importing::MergeChoice;
using importing::ReadOutcome;
using store::Column;
using testing::MemorySheet;

// The test tables below carry an optional Column and a MergeChoice besides plain QStrings. QTest
// stores its data cells by metatype, so addColumn and QFETCH work with these types as declared
// here, outside any namespace as the macro wants.
Q_DECLARE_METATYPE(std::optional<store::Column>)
Q_DECLARE_METATYPE(importing::MergeChoice)

namespace {

using Rows = QList<QStringList>;
// Handed to every plan as the time of the import. Being fixed, it can stand in expected rows, and
// it differs from the 2010 stamp of the customer in the merge test, so a renewed stamp shows.
const QString kStamp = QStringLiteral("2014-3-1 9:05");

/// A table of customers, each given by its first cells.
void fill(store::CustomerTable &table, const Rows &rows)
{
    // Cells go by the table's column order, so {{}, "甲", "10001"} leaves the state empty and puts
    // the number third. Columns past the end of a short list, such as the modified time, stay
    // empty.
    for (const QStringList &cells : rows)
        table.appendRow(store::CustomerRow::fromCells(cells));
}

// Whole rows as text, top to bottom: comparing two of these lists checks cells, stamps and the
// order of the rows at once.
QStringList lines(const store::CustomerTable &table)
{
    QStringList out;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        out << table.rowText(r).toString();
    return out;
}

// An expected row, put through the same fromCells and text as a stored one, so that it compares
// with lines() without the tests knowing how a line is laid out.
QString line(const QStringList &cells)
{
    return store::CustomerRow::fromCells(cells).text();
}

// What one reading leaves behind. The plan is not applied yet: a test looks at its counts first
// and then applies it, often after changing the table in between.
struct Run {
    std::unique_ptr<ImportPlan> plan;
    ReadOutcome outcome = ReadOutcome::Done;
    QString error;
};

/// The plan for `rows` (titles first) against `table`, as the window works it out.
Run plan(const store::CustomerTable &table, const Rows &rows, MergeChoice choice = MergeChoice::Skip,
         const std::atomic<bool> *cancel = nullptr)
{
    // Lives only as long as this function. The plan is applied after the sheet is gone, so it must
    // not need its source once the rows are read.
    MemorySheet sheet(rows);
    Run run;
    // The snapshot is taken before any row is read, and what the table goes through afterwards
    // meets the plan only in apply(). value(0) gives an empty first row when there are no rows,
    // where rows[0] would assert.
    run.plan
        = std::make_unique<ImportPlan>(table.snapshot(), ColumnMapping::fromFirstRow(rows.value(0)), choice, kStamp);
    // Sheet 0 is the single sheet that MemorySheet makes of a plain list of rows. A null `cancel`
    // lets the reading run to its end.
    run.outcome = importing::readSheet(sheet, 0, *run.plan, cancel, {}, &run.error);
    return run;
}

// Texts of the listed problems only. The list stops at ImportPlan::kListedProblems, so use
// problemCount() where the number matters.
QStringList problemTexts(const ImportPlan &plan)
{
    QStringList texts;
    for (const importing::ImportProblem &p : plan.problems())
        texts << p.text;
    return texts;
}

// The number comes first here, while the table has it third, so rows under these titles also check
// that cells go by title and not by position. There is no 修改时间 among them, which is why changed
// and new customers get the plan's stamp.
const QStringList kTitles {QStringLiteral("QQ号码"), QStringLiteral("昵称"), QStringLiteral("备注"),
                           QStringLiteral("分组")};

} // namespace

// Checks the import from column titles to the changed table. The typical test fills a table, works
// out a plan from rows in memory, compares the plan's counts, applies it and compares the table.
// The steps are kept apart because a plan is made from a snapshot: tests change the table between
// planning and applying to see what is refused, held back or still written. Each test builds its
// own table, so none depends on the order in which they run.
class TestImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest pairs a slot with the one of the same name plus _data: that one runs first, and the
    // test then runs once for each row it added. Renaming one of the pair means renaming both.
    void titles_nameTheirFields_data();
    void titles_nameTheirFields();
    void firstRow_withoutTitles_isACustomerMappedByHand();
    void mapping_givesEachFieldOneColumn();
    void newCustomers_getTheirCellsAndTheAddStamp();
    void existingCustomers_followTheChoice_data();
    void existingCustomers_followTheChoice();
    void everyCustomerWithTheNumber_isMerged();
    void badRows_areCountedAndListedByLine();
    void tabsAndLineBreaks_becomeBlanks();
    void problemList_isCappedButEveryProblemCounted();
    void cancelledOrFailedReading_changesNothing();
    void apply_isOneStepThatUndoTakesBack();
    void apply_putsNewRowsAtTheirSortedPlaces();
    void apply_refusesATableThatChanged();
    void apply_holdsBackCustomersChangedSinceTheCheck();
};

// One row per title, with the field it must name or an empty optional for a title that names none.
void TestImport::titles_nameTheirFields_data()
{
    // QFETCH finds these columns by name when the test runs, so names and types here must agree
    // with the ones fetched in titles_nameTheirFields().
    QTest::addColumn<QString>("title");
    QTest::addColumn<std::optional<Column>>("field");
    const std::optional<Column> none;
    // Our export's titles.
    const char *exported[]
        = {"状态", "昵称", "QQ号码", "备注", "分组", "收入", "星级", "潜力", "提醒时间", "处理时间", "修改时间"};
    // Title c must be that of store::columnAt(c). The loop runs to kColumnCount over a list of
    // eleven titles, so a column added to the table needs its title added above, at the same
    // place.
    for (int c = 0; c < store::kColumnCount; ++c)
        QTest::addRow("export %d", c) << QString::fromUtf8(exported[c]) << std::optional(store::columnAt(c));
    // Synonyms, in any case, full-width, with blanks or a colon.
    const std::pair<const char *, Column> synonyms[] = {
        {"QQ", Column::Qq},         {"qq", Column::Qq},         {"QQ号", Column::Qq},       {"ＱＱ号码", Column::Qq},
        {" QQ号 ", Column::Qq},     {"QQ号码：", Column::Qq},   {"　qq：", Column::Qq},     {"姓名", Column::Nickname},
        {"名字", Column::Nickname}, {"客户", Column::Nickname}, {"说明", Column::Remark},   {"类别", Column::Group},
        {"金额", Column::Revenue},  {"消费", Column::Revenue},  {"收入 ", Column::Revenue},
    };
    // The title is also the row's tag, so a failure names the spelling that was not understood.
    for (const auto &[title, field] : synonyms)
        QTest::newRow(title) << QString::fromUtf8(title) << std::optional(field);
    // A title has to match as a whole: "QQ号码2", "备注备注" and "客户名称" begin with known titles and
    // still name no field. Neither does "10001", a number that would stand in a first row without
    // titles.
    for (const char *other : {"", "电话", "QQ号码2", "10001", "备注备注", "客户名称"})
        QTest::newRow(other) << QString::fromUtf8(other) << none;
}

void TestImport::titles_nameTheirFields()
{
    QFETCH(QString, title);
    QFETCH(std::optional<Column>, field);
    // Compares the optionals themselves, so a title taken for some field fails where none is
    // expected, and the other way round.
    QCOMPARE(ColumnMapping::fieldForTitle(title), field);
}

// Follows a file without titles through mapping by hand, reading and applying; its first row has
// to come out as a customer.
void TestImport::firstRow_withoutTitles_isACustomerMappedByHand()
{
    // Neither cell of the first row is a known title, so the row counts as data.
    const Rows rows {{QStringLiteral("10001"), QStringLiteral("张三")},
                     {QStringLiteral("10002"), QStringLiteral("李四")}};
    ColumnMapping mapping = ColumnMapping::fromFirstRow(rows[0]);
    QVERIFY(!mapping.firstRowIsTitles());
    QCOMPARE(mapping.columnCount(), 2);
    QCOMPARE(mapping.columnOf(Column::Qq), -1); // nothing guessed

    // Done before the plan is made, since the plan is given the mapping in its constructor.
    // Choosing fields by hand does not turn the first row into titles: both rows are counted as
    // added below.
    mapping.setField(0, Column::Qq);
    mapping.setField(1, Column::Nickname);
    store::CustomerTable table;
    ImportPlan plan(table.snapshot(), mapping, MergeChoice::Skip, kStamp);
    MemorySheet sheet(rows);
    QCOMPARE(importing::readSheet(sheet, 0, plan, nullptr, {}, nullptr), ReadOutcome::Done);
    QCOMPARE(plan.added(), 2);
    QVERIFY(plan.apply(table));
    // New customers are appended in the file's order when the table is not sorted, so the first
    // line of the file is row 0.
    QCOMPARE(table.cell(0, Column::Nickname), QStringLiteral("张三"));
    QCOMPARE(table.cell(0, Column::ModifiedAt), kStamp); // as an add writes it
}

void TestImport::mapping_givesEachFieldOneColumn()
{
    // A repeated title leaves the later column ignored; choosing a field by hand
    // takes it from the column that had it.
    ColumnMapping mapping = ColumnMapping::fromFirstRow(
        {QStringLiteral("备注"), QStringLiteral("QQ"), QStringLiteral("说明"), QStringLiteral("电话")});
    // One unknown title, 电话, does not keep the row from being taken as titles.
    QVERIFY(mapping.firstRowIsTitles());
    // 备注 and 说明 both name the remark. The first column gets it, and column 2 stays without a field
    // until it is chosen by hand.
    QCOMPARE(mapping.field(0), std::optional(Column::Remark));
    QCOMPARE(mapping.field(2), std::optional<Column>());
    QCOMPARE(mapping.field(3), std::optional<Column>());
    // Moves the field from column 0 to column 2. Were both left with it, two cells of a line would
    // compete for one remark.
    mapping.setField(2, Column::Remark);
    QCOMPARE(mapping.field(0), std::optional<Column>());
    QCOMPARE(mapping.columnOf(Column::Remark), 2);
    // Setting column 5 of a mapping with four columns widens it to six. Asking for column 9 below
    // is answered with no field and needs no check of the range by the caller.
    mapping.setField(5, Column::Group); // a column the first row did not reach
    QCOMPARE(mapping.columnCount(), 6);
    QCOMPARE(mapping.field(9), std::optional<Column>());
}

void TestImport::newCustomers_getTheirCellsAndTheAddStamp()
{
    store::CustomerTable table;
    // The file has its own column order and a 电话 column without a field. Its first customer has an
    // empty modified time and its second has one given.
    const Run run = plan(table,
                         {{QStringLiteral("状态"), QStringLiteral("昵称"), QStringLiteral("QQ号码"),
                           QStringLiteral("收入"), QStringLiteral("修改时间"), QStringLiteral("电话")},
                          {QStringLiteral("√"), QStringLiteral("张三"), QStringLiteral("10001"),
                           QStringLiteral("1280.5"), QString(), QStringLiteral("138")},
                          {QString(), QStringLiteral("李四"), QStringLiteral(" １０００２ "), QString(),
                           QStringLiteral("2013-1-2 3:04"), QString()}});
    QCOMPARE(run.plan->summary(), QStringLiteral("新增 2，更新 0，跳过 0，有问题 0"));
    QVERIFY(run.plan->apply(table));
    // A file with a 修改时间 column gives its texts, empty ones too (the add's
    // stamp is for files without one); ignored columns go nowhere; a number with
    // blanks and full-width digits is stored plain.
    QCOMPARE(lines(table),
             (QStringList {line({QStringLiteral("√"),
                                 QStringLiteral("张三"),
                                 QStringLiteral("10001"),
                                 {},
                                 {},
                                 QStringLiteral("1280.5"),
                                 {},
                                 {},
                                 {},
                                 {},
                                 {}}),
                           line({{},
                                 QStringLiteral("李四"),
                                 QStringLiteral("10002"),
                                 {},
                                 {},
                                 {},
                                 {},
                                 {},
                                 {},
                                 {},
                                 QStringLiteral("2013-1-2 3:04")})}));
}

// The same customer and the same file line under each choice; the rows differ in the expected
// customer and in the counts.
void TestImport::existingCustomers_followTheChoice_data()
{
    QTest::addColumn<MergeChoice>("choice");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("summary");
    // Older than kStamp, so the last cell tells a customer left alone from one that was written
    // to.
    const QString old = QStringLiteral("2010-1-1 8:00");
    // The customer has a nickname and a group but no remark; the file brings a
    // remark and another group, and no nickname.
    QTest::newRow("skip") << MergeChoice::Skip
                          << line({{},
                                   QStringLiteral("张三"),
                                   QStringLiteral("10001"),
                                   {},
                                   QStringLiteral("老客户"),
                                   {},
                                   {},
                                   {},
                                   {},
                                   {},
                                   old})
                          << QStringLiteral("新增 0，更新 0，跳过 1，有问题 0");
    // Only the remark was empty, so it is filled while the group keeps 老客户. One written cell is
    // enough to renew the stamp.
    QTest::newRow("fill empty") << MergeChoice::FillEmpty
                                << line({{},
                                         QStringLiteral("张三"),
                                         QStringLiteral("10001"),
                                         QStringLiteral("新备注"),
                                         QStringLiteral("老客户"),
                                         {},
                                         {},
                                         {},
                                         {},
                                         {},
                                         kStamp})
                                << QStringLiteral("新增 0，更新 1，跳过 0，有问题 0");
    // The group is replaced as well, but the nickname 张三 stays: an empty cell in the file does not
    // clear what the customer has, even when overwriting.
    QTest::newRow("overwrite") << MergeChoice::Overwrite
                               << line({{},
                                        QStringLiteral("张三"),
                                        QStringLiteral("10001"),
                                        QStringLiteral("新备注"),
                                        QStringLiteral("新分组"),
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        kStamp})
                               << QStringLiteral("新增 0，更新 1，跳过 0，有问题 0");
}

void TestImport::existingCustomers_followTheChoice()
{
    QFETCH(MergeChoice, choice);
    QFETCH(QString, expected);
    QFETCH(QString, summary);
    store::CustomerTable table;
    fill(table,
         {{{},
           QStringLiteral("张三"),
           QStringLiteral("10001"),
           {},
           QStringLiteral("老客户"),
           {},
           {},
           {},
           {},
           {},
           QStringLiteral("2010-1-1 8:00")}});
    // The line has no nickname, brings a remark the customer lacks, and a group that differs from
    // the customer's, so each choice leads to another result.
    const Run run = plan(
        table, {kTitles, {QStringLiteral("10001"), QString(), QStringLiteral("新备注"), QStringLiteral("新分组")}},
        choice);
    // The counts are complete once the file is read, before anything is applied.
    QCOMPARE(run.plan->summary(), summary);
    QVERIFY(run.plan->apply(table));
    QCOMPARE(lines(table), QStringList {expected});

    // The same file again changes nothing more, whatever the choice.
    const Run again = plan(table,
                           {kTitles,
                            {QStringLiteral("10001"), QString(), QStringLiteral("新备注"),
                             choice == MergeChoice::Overwrite ? QStringLiteral("新分组") : QString()}},
                           choice);
    // Overwriting finds the remark and the group already equal to the file's, and filling finds
    // nothing empty to fill. A known customer with nothing to change counts as skipped, not as
    // updated.
    QCOMPARE(again.plan->summary(), QStringLiteral("新增 0，更新 0，跳过 1，有问题 0"));
}

// The table may hold a number more than once. One line of the file is then merged into each
// customer who has it, and each is judged by its own cells.
void TestImport::everyCustomerWithTheNumber_isMerged()
{
    store::CustomerTable table;
    fill(table,
         {{{}, QStringLiteral("甲"), QStringLiteral("10001")},
          {{}, QStringLiteral("乙"), QStringLiteral("10002")},
          {{}, QStringLiteral("丙"), QStringLiteral("10001"), QStringLiteral("有备注")}});
    const Run run = plan(table, {kTitles, {QStringLiteral("10001"), QString(), QStringLiteral("新备注")}},
                         MergeChoice::FillEmpty);
    // 甲 and 丙 share the number, but only 甲 has an empty remark to fill. That makes one update, and
    // 丙, left as it was, does not add to the skipped.
    QCOMPARE(run.plan->summary(), QStringLiteral("新增 0，更新 1，跳过 0，有问题 0"));
    QVERIFY(run.plan->apply(table));
    QCOMPARE(table.cell(0, Column::Remark), QStringLiteral("新备注"));
    QCOMPARE(table.cell(1, Column::Remark), QString());
    QCOMPARE(table.cell(2, Column::Remark), QStringLiteral("有备注"));
    QCOMPARE(table.cell(2, Column::ModifiedAt), QString()); // not changed, not stamped
}

void TestImport::badRows_areCountedAndListedByLine()
{
    store::CustomerTable table;
    fill(table, {{{}, QStringLiteral("老"), QStringLiteral("01234")}});
    const Run run = plan(table,
                         {kTitles,
                          {QStringLiteral("10001"), QStringLiteral("甲")}, // line 2
                          {QString(), QStringLiteral("没有号码")},
                          {QStringLiteral("1000a")},
                          {QStringLiteral("1234")},
                          {QStringLiteral("1234567890123")},
                          {QStringLiteral("10001"), QStringLiteral("甲again")}, // line 7
                          {QString(), QString(), QStringLiteral("  ")}, // blank: passed over
                          {QStringLiteral("1234")}, // "01234" is a customer, "1234" is not valid
                          {QStringLiteral("01234")}, // a customer already: skipped
                          {QStringLiteral("123456789012")}});
    QCOMPARE(run.plan->summary(), QStringLiteral("新增 2，更新 0，跳过 1，有问题 6"));
    QCOMPARE(problemTexts(*run.plan),
             (QStringList {QStringLiteral("第 3 行：没有QQ号码，没有导入。"),
                           QStringLiteral("第 4 行：QQ号码“1000a”含有数字以外的字符，没有导入。"),
                           QStringLiteral("第 5 行：QQ号码“1234”不是5到12位数字，没有导入。"),
                           QStringLiteral("第 6 行：QQ号码“1234567890123”不是5到12位数字，没有导入。"),
                           QStringLiteral("第 7 行：QQ号码 10001 在第 2 行已经出现过，没有导入。"),
                           QStringLiteral("第 9 行：QQ号码“1234”不是5到12位数字，没有导入。")}));
    QCOMPARE(run.plan->problems().first().line, 3);
    QVERIFY(run.plan->apply(table));
    // The customer already there and the two added ones; lines with a refused number leave no row
    // behind.
    QCOMPARE(table.rowCount(), 3);
    QCOMPARE(table.cell(1, Column::Nickname), QStringLiteral("甲")); // the first of the repeated rows
}

// Cells with tabs or line breaks are imported with blanks in their place, and the change is
// reported. In the number the same blank makes the line invalid.
void TestImport::tabsAndLineBreaks_becomeBlanks()
{
    store::CustomerTable table;
    fill(table, {{{}, QStringLiteral("老"), QStringLiteral("20001")}});
    const Run run
        = plan(table,
               {kTitles,
                {QStringLiteral("10001"), QStringLiteral("甲\t乙"), QStringLiteral("一\r\n二"), QStringLiteral("组\n")},
                {QStringLiteral("20001"), QString(), QStringLiteral("三\r四")},
                {QStringLiteral("100\n02"), QStringLiteral("丙")},
                {QStringLiteral("10003"), QStringLiteral("半") + QChar(0xD800)}},
               MergeChoice::Overwrite);
    QCOMPARE(run.plan->summary(), QStringLiteral("新增 2，更新 1，跳过 0，有问题 3"));
    // Changed cells of one line share a single entry that names their fields. In "100\n02" the
    // blank is inside the number, so it is not dropped as blanks around a number are.
    QCOMPARE(problemTexts(*run.plan),
             (QStringList {QStringLiteral("第 2 行：“昵称、备注、分组”中的制表符或换行已换成空格。"),
                           QStringLiteral("第 3 行：“备注”中的制表符或换行已换成空格。"),
                           QStringLiteral("第 4 行：QQ号码“100 02”含有数字以外的字符，没有导入。")}));
    QVERIFY(run.plan->apply(table));
    QCOMPARE(table.cell(0, Column::Remark), QStringLiteral("三 四"));
    // Each character is replaced by itself: "\r\n" turns into two blanks, and the break at the end
    // of the group is kept as a blank.
    QCOMPARE(table.row(1),
             store::CustomerRow::fromCells({{},
                                            QStringLiteral("甲 乙"),
                                            QStringLiteral("10001"),
                                            QStringLiteral("一  二"),
                                            QStringLiteral("组 "),
                                            {},
                                            {},
                                            {},
                                            {},
                                            {},
                                            kStamp}));
    // Half a surrogate pair has no code in the data file: the table's rule for cells holds.
    QCOMPARE(table.cell(2, Column::Nickname), QString(QStringLiteral("半") + QChar(QChar::ReplacementCharacter)));
}

void TestImport::problemList_isCappedButEveryProblemCounted()
{
    Rows rows {kTitles};
    // Five lines more than the list takes, each with a number that is not digits, so each is one
    // problem.
    for (int i = 0; i < ImportPlan::kListedProblems + 5; ++i)
        rows << QStringList {QStringLiteral("x")};
    store::CustomerTable table;
    const Run run = plan(table, rows);
    QCOMPARE(run.plan->problemCount(), ImportPlan::kListedProblems + 5);
    QCOMPARE(run.plan->problems().size(), ImportPlan::kListedProblems);
}

// A reading can end early by the flag or by a failing source. Both happen here after some
// customers were already planned, and the table must show none of them.
void TestImport::cancelledOrFailedReading_changesNothing()
{
    Rows rows {kTitles};
    for (int i = 0; i < 10; ++i)
        rows << QStringList {QString::number(10000 + i)};
    store::CustomerTable table;
    fill(table, {{{}, QStringLiteral("老"), QStringLiteral("20001")}});
    const QStringList before = lines(table);

    // Declared before the sheet, whose callback refers to it, so it outlives the reading.
    std::atomic<bool> cancel = false;
    MemorySheet sheet(rows);
    sheet.onRow = [&](qint64 row) { cancel = row == 4; };
    ImportPlan cancelled(table.snapshot(), ColumnMapping::fromFirstRow(kTitles), MergeChoice::Skip, kStamp);
    QCOMPARE(importing::readSheet(sheet, 0, cancelled, &cancel, {}, nullptr), ReadOutcome::Cancelled);

    MemorySheet damaged(rows);
    damaged.failAtRow = 3;
    ImportPlan failed(table.snapshot(), ColumnMapping::fromFirstRow(kTitles), MergeChoice::Skip, kStamp);
    QString error;
    // MemorySheet::next() returns false both at the end and on failure, and the two differ by
    // error(). The reader has to ask for it, or a damaged file would pass as a short one that was
    // read to its end.
    QCOMPARE(importing::readSheet(damaged, 0, failed, nullptr, {}, &error), ReadOutcome::Failed);
    QCOMPARE(error, damaged.failure);
    QCOMPARE(lines(table), before); // a plan changes nothing until it is applied
}

void TestImport::apply_isOneStepThatUndoTakesBack()
{
    store::CustomerTable table;
    fill(table,
         {{{}, QStringLiteral("甲"), QStringLiteral("10001")}, {{}, QStringLiteral("乙"), QStringLiteral("10002")}});
    // Made after the table is filled, so the import is the first step it records; that is why
    // canUndo() is false after one undo.
    history::UndoStack undo(table);
    const QStringList before = lines(table);
    const Run run = plan(table,
                         {kTitles,
                          {QStringLiteral("10003"), QStringLiteral("丙")},
                          {QStringLiteral("10002"), QString(), QStringLiteral("备注")},
                          {QStringLiteral("10004"), QStringLiteral("丁")}},
                         MergeChoice::FillEmpty);
    QVERIFY(run.plan->apply(table));
    QCOMPARE(table.rowCount(), 4);
    // The two added customers and the updated one count together.
    QCOMPARE(undo.undoText(), QStringLiteral("导入 3 位客户"));
    const QStringList after = lines(table);
    undo.undo();
    QCOMPARE(lines(table), before);
    QVERIFY(!undo.canUndo());
    // Redo has to bring back the same rows in the same order, stamps included, since whole lines
    // are compared.
    undo.redo();
    QCOMPARE(lines(table), after);

    // The record of the new rows holds no copy of their text, which the table
    // has: an import of a million customers must not keep it twice.
    Rows many {kTitles};
    for (int i = 0; i < 1000; ++i)
        many.append({QString::number(20000 + i), QStringLiteral("客户"), QString(100, u'备')});
    const Run big = plan(table, many);
    QVERIFY(big.plan->apply(table));
    QCOMPARE(table.rowCount(), 1004);
    // The remarks alone take 1000 × 100 characters of 2 bytes, or 200,000 bytes. The limit is a
    // quarter of that, 50,000, so a record that kept a copy of the remarks would exceed it.
    QCOMPARE_LT(undo.bytes(), 1000 * 100 * 2 / 4);
    {
        // The braces end the step before anything is undone. It puts a second step on top of the
        // import, with its own row below the imported ones.
        store::UserStep add(table, QStringLiteral("添加客户"));
        table.appendRow(store::CustomerRow::fromCells({{}, QStringLiteral("戊"), QStringLiteral("10005")}));
    }
    // Row 1003 is the last imported customer: four rows before it, then a thousand. 戊 stands at
    // 1004.
    QCOMPARE(table.cell(1003, Column::Remark), QString(100, u'备'));
    // The first undo takes back 戊, the second the thousand customers. The earlier import stays, so
    // the table is as it was after the redo.
    undo.undo();
    undo.undo();
    QCOMPARE(lines(table), after);
}

void TestImport::apply_putsNewRowsAtTheirSortedPlaces()
{
    store::CustomerTable table;
    fill(table,
         {{{}, QStringLiteral("b"), QStringLiteral("10002")}, {{}, QStringLiteral("d"), QStringLiteral("10004")}});
    // Sorted before the plan is made, so d stands above b in the table that the plan sees.
    table.sortByColumn(Column::Nickname, Qt::DescendingOrder);
    const Run run = plan(table,
                         {kTitles,
                          {QStringLiteral("10003"), QStringLiteral("c")},
                          {QStringLiteral("10001"), QStringLiteral("a")},
                          {QStringLiteral("10005"), QStringLiteral("e")},
                          {QStringLiteral("10006"), QStringLiteral("c")}});
    QVERIFY(run.plan->apply(table));
    QStringList qq;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        qq << table.cell(r, Column::Qq).toString();
    // By nickname, descending: e, d, c, c, b, a. The two named c keep the order they have in the
    // file, 10003 before 10006.
    QCOMPARE(qq,
             (QStringList {QStringLiteral("10005"), QStringLiteral("10004"), QStringLiteral("10003"),
                           QStringLiteral("10006"), QStringLiteral("10002"), QStringLiteral("10001")}));
}

void TestImport::apply_refusesATableThatChanged()
{
    store::CustomerTable table;
    const Run run = plan(table, {kTitles, {QStringLiteral("10003"), QStringLiteral("丙")}});
    // Adds a customer after the snapshot was taken. The plan knows nothing of this row, so apply()
    // has to return false and leave the table with that one row.
    fill(table, {{{}, QStringLiteral("甲"), QStringLiteral("10001")}});
    QVERIFY(!run.plan->apply(table));
    QCOMPARE(table.rowCount(), 1);

    // Nor is a plan applied twice: a customer edited since keeps the edit.
    const Run fill = plan(table, {kTitles, {QStringLiteral("10001"), QString(), QStringLiteral("导入的")}},
                          MergeChoice::Overwrite);
    // From here on `fill` is the plan's Run and hides the helper of the same name.
    QVERIFY(fill.plan->apply(table));
    table.setCell(0, Column::Remark, QStringLiteral("改过的"));
    // The second call returns false and writes nothing; otherwise 导入的 would replace the edit made
    // in between.
    QVERIFY(!fill.plan->apply(table));
    QCOMPARE(table.cell(0, Column::Remark), QStringLiteral("改过的"));
}

void TestImport::apply_holdsBackCustomersChangedSinceTheCheck()
{
    // Between 检查 and 导入 the table is sorted and a colleague's change of 乙's
    // remark reaches it: the plan's cells go to their customers, not to the rows
    // that now stand where they stood, and 乙's remark is not written over unasked.
    store::CustomerTable table;
    // Each customer has a remark of its own, so one written to the wrong row or overwritten shows
    // by its text.
    fill(table,
         {{{}, QStringLiteral("甲"), QStringLiteral("10001"), QStringLiteral("旧甲")},
          {{}, QStringLiteral("乙"), QStringLiteral("10002"), QStringLiteral("旧乙")},
          {{}, QStringLiteral("丙"), QStringLiteral("10003"), QStringLiteral("旧丙")}});
    const Run run = plan(table,
                         {kTitles,
                          {QStringLiteral("10001"), QString(), QStringLiteral("导入甲")},
                          {QStringLiteral("10002"), QString(), QStringLiteral("导入乙")},
                          {QStringLiteral("10004"), QStringLiteral("丁")}},
                         MergeChoice::Overwrite);
    QCOMPARE(run.plan->summary(), QStringLiteral("新增 1，更新 2，跳过 0，有问题 0"));
    table.sortByColumn(Column::Qq, Qt::DescendingOrder); // 丙 乙 甲
    {
        // Marks the writes as someone else's for as long as it lives, so the block has to close
        // before the plan is applied. After the sort row 1 is still 乙, while row 2 is now 甲.
        const store::OthersChange colleague(table);
        table.setCell(1, Column::Remark, u"同事的");
        table.setCell(2, Column::Group, u"同事的分组"); // a cell the plan does not write
    }
    // Set up after the colleague's edits, so what it records comes from apply().
    QSignalSpy heldBack(&table, &store::CustomerTable::changesHeldBack);
    // Returns true although one cell is held back: a changed cell does not stop the rest of the
    // import.
    QVERIFY(run.plan->apply(table));
    // 丙 now stands in row 0, where 甲 was at the time of the plan. A plan that wrote by row number
    // would put 导入甲 here.
    QCOMPARE(table.cell(table.lastRowWithQq(u"10003"), Column::Remark), QStringLiteral("旧丙"));
    QCOMPARE(table.cell(table.lastRowWithQq(u"10002"), Column::Remark), QStringLiteral("同事的"));
    // A conflict is judged by cell. 甲's group was changed by the colleague, but the plan writes
    // only the remark, so both changes end up in the row.
    QCOMPARE(table.cell(table.lastRowWithQq(u"10001"), Column::Remark), QStringLiteral("导入甲"));
    QCOMPARE(table.cell(table.lastRowWithQq(u"10001"), Column::Group), QStringLiteral("同事的分组"));
    QCOMPARE(table.cell(table.lastRowWithQq(u"10004"), Column::Nickname), QStringLiteral("丁"));
    QCOMPARE(heldBack.size(), 1);
    // The signal's first argument is the list of held back rows. If it held another type, value()
    // would give an empty list and the size check below would fail.
    const auto rows = heldBack.at(0).at(0).value<std::vector<store::HeldBackRow>>();
    QCOMPARE(rows.size(), std::size_t(1));
    // `mine` is the line with what the import wanted to write and `theirs` the line as the table
    // has it, so both versions of the cell are at hand.
    QCOMPARE(store::CustomerRow::cellOfLine(rows.front().mine, Column::Remark), QStringLiteral("导入乙"));
    QCOMPARE(store::CustomerRow::cellOfLine(rows.front().theirs, Column::Remark), QStringLiteral("同事的"));
}

// Runs on a QCoreApplication, so the tests need no display. The .moc include after it is needed
// because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
