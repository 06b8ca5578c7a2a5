// Undo and redo through the real window: every command a user gives, taken back
// and made again, leaves the data file byte for byte as before and after.
#include "entry/AddDialog.h"
#include "entry/FieldEditor.h"
#include "entry/QuickAddDialog.h"
#include "history/UndoStack.h"
#include "remind/ReminderEditor.h"
#include "store/DataKeeper.h"
#include "store/UserStep.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

using namespace testing;
using Field = entry::FieldEditor::Field;
using store::Column;

namespace {

// Searches all descendants by object name and gives null when none has that name and type. The
// callers use the result at once, so renaming a widget crashes these tests instead of failing a
// comparison.
template<typename T> T *child(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// Flushes the keeper first, so that the bytes read back include changes still waiting to be saved.
// A failed flush is only logged; the caller's comparison then works on whatever the file holds.
QByteArray saved(Harness &h)
{
    QString error;
    if (!h.window->keeper().flush(&error))
        qWarning() << error;
    return readAll(h.dataPath());
}

QStringList panels(const Harness &h)
{
    return {h.panel(1), h.panel(2), h.panel(3), h.panel(4)};
}

// QAction::trigger() does nothing on an explicitly disabled action, so callers must check the
// effect and not take the call as proof that the command ran.
void trigger(Harness &h, const char *action)
{
    child<QAction>(h.window.get(), action)->trigger();
}

// Rows count from 0 in the named list as it stands, which need not be the customer table's own row
// numbers.
void select(Harness &h, const char *listName, const QList<int> &rows)
{
    ReportList *list = h.list(listName);
    // Clears the current index as well as the selection, so nothing carries over from an earlier
    // call.
    list->selectionModel()->clear();
    for (const int r : rows)
        list->selectionModel()->select(list->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current cell without touching the selection; a selecting flag here could
    // collapse several chosen rows into one.
    if (!rows.isEmpty())
        list->selectionModel()->setCurrentIndex(list->model()->index(rows.first(), 1), QItemSelectionModel::NoUpdate);
}

// Takes no row of its own: callers select the customer first. The remark has a multi-line box and
// a button of its own, while the other fields share a combo box.
void editField(Harness &h, Field field, const QString &text)
{
    entry::FieldEditor *editor = h.window->hub().openFieldEditor(field);
    if (field == Field::Remark) {
        child<QPlainTextEdit>(editor, "Text1")->setPlainText(text);
        child<QPushButton>(editor, "cmdEditBeizhu")->click();
    } else {
        child<QComboBox>(editor, "Combo1")->setEditText(text);
        child<QPushButton>(editor, "Command1")->click();
    }
}

void deleteRows(Harness &h, const char *listName, const QList<int> &rows)
{
    select(h, listName, rows);
    // The answer must be waiting before the action is triggered, because the question is asked
    // while trigger() is still running.
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::Yes);
    trigger(h, "mnuseletedelete");
}

void showTodo(Harness &h)
{
    h.window->workspace().showTodo();
}

// The search must find at least one customer, since the delete command for this list picks its row
// 0.
void findCustomers(Harness &h)
{
    h.window->workspace().runFind(QStringLiteral("客户"));
}

// Split in two so that the test can record the state between the halves: switching lists belongs
// to the state before, and only what give does is to be undone.
struct Command {
    std::function<void(Harness &)> showList; // the list the command is given in
    std::function<void(Harness &)> give;
};

/// The commands, each as the user gives it. The fixture's rows: 0 张三 (handled),
/// 1 李四, 2 王五, 3 Tom, 5 钱七 pending; 4 赵六 has a status of its own.
const QHash<QString, Command> &commands()
{
    // For commands given in ListView1, which needs no switching in a new window.
    static const auto all = [](Harness &) {};
    // The keys must match the command column of the test's data rows. An unknown key yields a
    // Command with empty functions, and calling one throws std::bad_function_call.
    static const QHash<QString, Command> table {
        {"add",
         {all,
          [](Harness &h) {
              entry::AddDialog *dialog = h.window->hub().openAddDialog();
              child<QComboBox>(dialog, "CBoxqqhao")->setEditText(QStringLiteral("1234567"));
              child<QLineEdit>(dialog, "TextNicheng")->setText(QStringLiteral("新客户"));
              child<QPushButton>(dialog, "CmdAddItem")->click();
          }}},
        {"quick add",
         {all,
          [](Harness &h) {
              entry::QuickAddDialog *dialog = h.window->hub().openQuickAdd();
              // Name, number and note go in as one line; the step text expected later, 快捷添加客户
              // 7654321, shows that the number was picked out of it.
              child<QLineEdit>(dialog, "Textqqhao")->setText(QStringLiteral("小王 7654321 明天来"));
              child<QPushButton>(dialog, "CmdQuickAdd")->click();
          }}},
        {"delete",
         {all,
          [](Harness &h) {
              // The two rows are not neighbours, so undo has to put each back in its own place,
              // not insert them as one block.
              deleteRows(h, "ListView1", {1, 3});
          }}},
        {"delete from 待办",
         {showTodo,
          [](Harness &h) {
              deleteRows(h, "ListView3", {0, 2});
          }}},
        {"delete from 查找结果", {findCustomers, [](Harness &h) { deleteRows(h, "ListView2", {0}); }}},
        {"remark",
         {all,
          [](Harness &h) {
              select(h, "ListView1", {2});
              editField(h, Field::Remark, QStringLiteral("改过的备注"));
          }}},
        {"remark in 待办",
         {showTodo,
          [](Harness &h) {
              select(h, "ListView3", {1});
              editField(h, Field::Remark, QStringLiteral("待办里改的"));
          }}},
        {"group",
         {all,
          [](Harness &h) {
              select(h, "ListView1", {3});
              editField(h, Field::Group, QStringLiteral("新分组"));
          }}},
        {"revenue",
         {all,
          [](Harness &h) {
              select(h, "ListView1", {5});
              editField(h, Field::Revenue, QStringLiteral("300元"));
          }}},
        {"handled",
         {all,
          [](Harness &h) {
              // Three rows are selected but the expected step text counts 2: 赵六 in row 4, with a
              // status of its own, is left out of the count.
              select(h, "ListView1", {1, 2, 4});
              trigger(h, "MnuHavedone");
          }}},
        {"handled in 待办",
         {showTodo,
          [](Harness &h) {
              select(h, "ListView3", {0, 1});
              trigger(h, "MnuHavedone");
          }}},
        {"pending",
         {all,
          [](Harness &h) {
              // Row 0 is the fixture's handled customer, so setting it to pending is a real
              // change.
              select(h, "ListView1", {0});
              trigger(h, "MnuNotdone");
          }}},
        {"stars",
         {all,
          [](Harness &h) {
              select(h, "ListView1", {1, 3});
              trigger(h, "mnu2star");
          }}},
        {"potential",
         {all,
          [](Harness &h) {
              select(h, "ListView1", {0, 5});
              trigger(h, "mnuThree");
          }}},
        {"reminder",
         {all,
          [](Harness &h) {
              select(h, "ListView1", {3});
              remind::ReminderEditor *editor = h.window->hub().openReminderEditor();
              editor->picker()->setDateTime(QDateTime(QDate(2014, 3, 2), QTime(8, 30)));
              child<QPushButton>(editor, "Command1")->click();
          }}},
        {"sort", {all, [](Harness &h) { h.clickHeader(h.list("ListView1"), 1); }}},
    };
    return table;
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds each test from the slot of the
// same name ending in _data. Each test builds its own Harness, so none relies on what another
// left.
class TestUndo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCommand_undoneAndRedoneByteForByte_data();
    void everyCommand_undoneAndRedoneByteForByte();
    void programsOwnReminded_survivesUndo();
    void othersLaterChange_isNotTakenBack_data();
    void othersLaterChange_isNotTakenBack();
    void history_keepsTheNewestWithinItsBounds();
};

// The step column is the exact text expected after 撤销 or 重做 in the menu, and listName is the list
// whose rows are watched. A new command needs an entry in commands() and a row here.
void TestUndo::everyCommand_undoneAndRedoneByteForByte_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("listName");

    // clang-format off
    QTest::newRow("add")                 << "add"              << "添加客户 1234567"             << "ListView1";
    QTest::newRow("quick add")           << "quick add"        << "快捷添加客户 7654321"         << "ListView1";
    QTest::newRow("delete")              << "delete"           << "删除 2 位客户"                << "ListView1";
    QTest::newRow("delete from 待办")    << "delete from 待办" << "删除 2 位客户"                << "ListView3";
    QTest::newRow("delete from 查找结果") << "delete from 查找结果" << "删除 1 位客户"           << "ListView2";
    QTest::newRow("remark")              << "remark"           << "编辑备注"                     << "ListView1";
    QTest::newRow("remark in 待办")      << "remark in 待办"   << "编辑备注"                     << "ListView3";
    QTest::newRow("group")               << "group"            << "编辑分组"                     << "ListView1";
    QTest::newRow("revenue")             << "revenue"          << "编辑收入"                     << "ListView1";
    QTest::newRow("handled")             << "handled"          << "标记 2 位客户为已处理"        << "ListView1";
    QTest::newRow("handled in 待办")     << "handled in 待办"  << "标记 2 位客户为已处理"        << "ListView3";
    QTest::newRow("pending")             << "pending"          << "标记 1 位客户为未处理"        << "ListView1";
    QTest::newRow("stars")               << "stars"            << "标记 2 位客户的星级为 ☆☆"     << "ListView1";
    QTest::newRow("potential")           << "potential"        << "标记 2 位客户的潜力为 3"      << "ListView1";
    QTest::newRow("reminder")            << "reminder"         << "编辑提醒"                     << "ListView1";
    // Sorting is held to the same rule as the edits: it must change the saved file, and undo must
    // bring back the old row order and sort mark.
    QTest::newRow("sort")                << "sort"             << "按昵称排序"                   << "ListView1";
    // clang-format on
}

// Records file, rows, panels and sort mark before and after one command, then expects undo and
// redo to switch exactly between those two states.
void TestUndo::everyCommand_undoneAndRedoneByteForByte()
{
    QFETCH(QString, command);
    QFETCH(QString, step);
    QFETCH(QString, listName);
    Harness h(fixture());
    QAction *undo = child<QAction>(h.window.get(), "mnuUndo");
    QAction *redo = child<QAction>(h.window.get(), "mnuRedo");
    QVERIFY(!undo->isEnabled() && !redo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("撤销"));

    h.window->show();
    // The const operator[] of QHash returns a copy; binding it to a const reference keeps that
    // copy alive to the end of the test.
    const Command &given = commands()[command];
    given.showList(h);
    // Kept in a named variable because the lambda passes on its constData() pointer, which must
    // stay valid at every call.
    const QByteArray listName8 = listName.toLatin1();
    // Joins columns 0 to 7 into one flat list, column after column, so a moved row shows up as
    // well as a changed cell.
    auto shownRows = [&h, &listName8]() {
        QStringList rows;
        for (int c = 0; c < 8; ++c)
            rows += h.column(listName8.constData(), c);
        return rows;
    };
    // Reads ListView1 whichever list the command is given in; -1 stands for no sort mark shown.
    auto sortMark = [&h]() {
        const QHeaderView *header = h.list("ListView1")->horizontalHeader();
        return header->isSortIndicatorShown() ? header->sortIndicatorSection() : -1;
    };
    const QByteArray before = saved(h);
    // An unreadable file could read as empty both times, and the comparisons would then prove
    // nothing.
    QVERIFY(!before.isEmpty());
    const QStringList shownBefore = shownRows();
    const QStringList panelsBefore = panels(h);
    const int markBefore = sortMark();

    given.give(h);
    const QStringList shownAfter = shownRows();
    const QStringList panelsAfter = panels(h);
    const int markAfter = sortMark();
    const QByteArray after = saved(h);
    // A command that changed nothing would pass every later comparison, so the change itself is
    // checked first.
    QVERIFY(after != before);
    QCOMPARE(undo->text(), QStringLiteral("撤销 ") + step);
    QVERIFY(undo->isEnabled() && !redo->isEnabled());

    // Undone: the file, the list's rows, the figures and the sort mark as the
    // command found them; redone: as it left them; twice over.
    for (int round = 0; round < 2; ++round) {
        trigger(h, "mnuUndo");
        QCOMPARE(saved(h), before);
        QCOMPARE(shownRows(), shownBefore);
        QCOMPARE(panels(h), panelsBefore);
        QCOMPARE(sortMark(), markBefore);
        QCOMPARE(redo->text(), QStringLiteral("重做 ") + step);
        // One command must be one step. If deleting two customers made two steps, undo would still
        // be enabled here.
        QVERIFY(!undo->isEnabled());

        trigger(h, "mnuRedo");
        QCOMPARE(saved(h), after);
        QCOMPARE(shownRows(), shownAfter);
        QCOMPARE(panels(h), panelsAfter);
        QCOMPARE(sortMark(), markAfter);
        QVERIFY(!redo->isEnabled());
    }
}

// The program's own write between the edit and the undo must neither become a step nor be reverted
// with the user's edit.
void TestUndo::programsOwnReminded_survivesUndo()
{
    Harness h(fixture());
    // 钱七 (row 5) is due at 2015-12-31 23:59:59. The user edits the remark and
    // sets nothing else; the reminder comes; the user undoes the edit.
    select(h, "ListView1", {5});
    editField(h, Field::Remark, QStringLiteral("先改备注"));
    // Set to exactly the due second, so this also checks that a reminder is due at its time and
    // not only after it.
    h.fakes.clock.set(QDateTime(QDate(2015, 12, 31), QTime(23, 59, 59)));
    h.window->reminders().check();
    QCOMPARE(h.table.cell(5, Column::RemindAt), u"已提醒");
    QCOMPARE(child<QAction>(h.window.get(), "mnuUndo")->text(), QStringLiteral("撤销 编辑备注"));

    trigger(h, "mnuUndo");
    QCOMPARE(h.table.cell(5, Column::Remark), u"（全角括号）【备注】");
    // Undo returns only the cells the step changed. Restoring the whole row would bring the old
    // due time back over 已提醒.
    QCOMPARE(h.table.cell(5, Column::RemindAt), u"已提醒");
    QVERIFY(!child<QAction>(h.window.get(), "mnuUndo")->isEnabled());
    trigger(h, "mnuRedo");
    QCOMPARE(h.table.cell(5, Column::Remark), u"先改备注");
    QCOMPARE(h.table.cell(5, Column::RemindAt), u"已提醒");
}

void TestUndo::othersLaterChange_isNotTakenBack_data()
{
    QTest::addColumn<int>("row"); // the customer the colleague changes
    QTest::addColumn<int>("column"); // the cell she changes
    QTest::addColumn<QString>("stamp"); // her 修改时间
    QTest::addColumn<QString>("remark"); // 王五's after the undo
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("modified");
    // Columns travel through the data table as plain ints and are turned back with columnAt() in
    // the test.
    const int remark = store::columnIndex(Column::Remark);
    const int group = store::columnIndex(Column::Group);
    // The same text the user's own step writes as its stamp, so the two changes cannot be told
    // apart by time.
    const QString mine = QStringLiteral("2014-3-1 9:05");
    const QString old = QStringLiteral("2014-3-1"); // 王五's before the step
    // clang-format off
    QTest::newRow("another cell, in the same minute")  << 2 << group  << mine            << "" << "同事的" << mine;
    // Her text replaced the user's in the remark itself, so undo finds nothing of the user's to
    // take back and the stamp stays too.
    QTest::newRow("the same cell, in the same minute") << 2 << remark << mine            << "同事的" << "广州" << mine;
    QTest::newRow("another cell, later")               << 2 << group  << "2014-3-1 9:30" << "" << "同事的"
                                                       << "2014-3-1 9:30";
    // Her change is in row 3, so 王五 goes back completely: empty remark, 广州, and the stamp
    // 2014-3-1.
    QTest::newRow("another customer")                  << 3 << group  << mine            << "" << "广州" << old;
    // clang-format on
}

void TestUndo::othersLaterChange_isNotTakenBack()
{
    // A colleague's change reaches this copy's table as team mode puts it there:
    // the cells that differ, as others' change. Her stamp may read the very minute
    // the user's step wrote; it is hers all the same.
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, stamp);
    QFETCH(QString, remark);
    QFETCH(QString, group);
    QFETCH(QString, modified);
    Harness h(fixture());
    QCOMPARE(h.table.cell(2, Column::Nickname), u"王五");
    QCOMPARE(h.table.cell(2, Column::ModifiedAt), u"2014-3-1");
    select(h, "ListView1", {2});
    editField(h, Field::Remark, QStringLiteral("我的"));
    QCOMPARE(h.table.cell(2, Column::ModifiedAt), u"2014-3-1 9:05");
    {
        // Changes made while this object lives count as others' changes, so the block must close
        // before the undo.
        const store::OthersChange others(h.table);
        std::vector<store::CustomerTable::CellEdit> edits {{row, store::columnAt(column), u"同事的"}};
        // Sends the stamp only where it differs. For row 2 in the same minute it already reads
        // 9:05, so her edit carries one cell and no sign of a new time.
        if (h.table.cell(row, Column::ModifiedAt) != stamp)
            edits.push_back({row, Column::ModifiedAt, stamp});
        h.table.setCellTexts(edits);
    }
    // Still 1: her change added no step to the user's history and did not clear it.
    QCOMPARE(h.window->undoStack().undoCount(), 1);
    const QByteArray before = saved(h);
    trigger(h, "mnuUndo");
    QCOMPARE(h.table.cell(2, Column::Remark), remark);
    QCOMPARE(h.table.cell(2, Column::Group), group);
    // In the first case the remark is taken back but the stamp stays at 9:05, because the row
    // still holds her change.
    QCOMPARE(h.table.cell(2, Column::ModifiedAt), modified);
    if (!remark.isEmpty()) // nothing left to take back: no change made, nothing saved
        QCOMPARE(saved(h), before);
    trigger(h, "mnuRedo");
    // An empty expected remark means the undo took effect, so redo writes 我的 again; otherwise her
    // text must still stand.
    QCOMPARE(h.table.cell(2, Column::Remark), remark.isEmpty() ? QStringLiteral("我的") : remark);
    QCOMPARE(h.table.cell(2, Column::Group), group);
}

void TestUndo::history_keepsTheNewestWithinItsBounds()
{
    Harness h(fixture());
    history::UndoStack &stack = h.window->undoStack();
    // Each call makes one step, named after its number, which closes when the UserStep goes out of
    // scope.
    auto edit = [&h](int n) {
        store::UserStep step(h.table, QStringLiteral("第%1步").arg(n));
        h.table.setCell(1, Column::Remark, QStringLiteral("备注%1").arg(n));
    };

    // The built-in bounds hold well over a hundred small steps.
    for (int n = 1; n <= 150; ++n)
        edit(n);
    QCOMPARE(stack.undoCount(), 150);

    // By count: the oldest go.
    stack.setLimits(5, history::UndoStack::kDefaultMaxBytes);
    // Lowering the limit trims at once, without waiting for the next step: of 150 steps, 146 to
    // 150 remain.
    QCOMPARE(stack.undoCount(), 5);
    while (stack.canUndo())
        stack.undo();
    // Undoing steps 150 down to 146 stops at the text step 145 wrote, since the steps before it
    // are gone.
    QCOMPARE(h.table.cell(1, Column::Remark), u"备注145");
    QCOMPARE(stack.redoText(), QStringLiteral("第146步"));
    // Leaves one step to undo and four to redo, so the large step below has both kinds to drive
    // out.
    stack.redo();
    QCOMPARE(h.table.cell(1, Column::Remark), u"备注146");

    // By memory: a new step ends the redo steps and pushes the oldest out; one step
    // larger than the bound alone is kept all the same.
    stack.setLimits(1000, 4096);
    QVERIFY(stack.bytes() <= 4096);
    {
        store::UserStep step(h.table, QStringLiteral("大"));
        // 8000 characters take 16000 bytes in a QString, well past the limit of 4096 by
        // themselves.
        h.table.setCell(2, Column::Remark, QString(8000, QChar(u'大')));
    }
    QCOMPARE(stack.undoCount(), 1);
    QCOMPARE(stack.redoCount(), 0);
    QCOMPARE(stack.undoText(), QStringLiteral("大"));
    stack.undo();
    // The oversized step is not just counted but can still be undone: 王五's remark is empty again.
    QCOMPARE(h.table.cell(2, Column::Remark), u"");
}

// The real window needs an application object with widget support, which this macro creates. The
// .moc include after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
