// The field editors and the detail window, in each of the three lists.
#include "entry/DetailWindow.h"
#include "entry/FieldEditor.h"
#include "history/UndoStack.h"
#include "mainwin/ConflictDialog.h"
#include "remind/ReminderEditor.h"
#include "reportlist/VisibleList.h"
#include "store/UserStep.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QWindow>

using namespace testing;
using store::Column;
using Field = entry::FieldEditor::Field;

namespace {

// The text expected in ModifiedAt after an edit that stamps. The rows of customers() start at
// 2013-1-1 8:00, so a stamped row can't be mistaken for an untouched one.
const QString kStamp = QStringLiteral("2014-3-1 9:05");

// Customers: A 111 (twice), B 222, C 333; all pending, so all are in the to-do list.
QByteArray customers()
{
    // Table rows 0 and 2 share the number 111 but differ in remark, group and revenue, so a test
    // can tell an edit of one row from an edit of each customer with that number. The leading tab
    // leaves the first cell empty, and the four empty cells after the revenue put the date in the
    // cell the tests read as ModifiedAt.
    return gbLines({QStringLiteral("\tA\t111\t旧备注\t旧分组\t10\t\t\t\t\t2013-1-1 8:00"),
                    QStringLiteral("\tB\t222\t乙\t北\t20\t\t\t\t\t2013-1-1 8:00"),
                    QStringLiteral("\tA2\t111\t另一个\t南\t30\t\t\t\t\t2013-1-1 8:00"),
                    QStringLiteral("\tC\t333\t丙\t西\t40\t\t\t\t\t2013-1-1 8:00")});
}

/// Shows `view` with its rows for customers 111, 222, 333 (and 111 again in the
/// to-do list), and makes `row` current.
ReportList *showView(Harness &h, MainWindow::View view, int row)
{
    // View::All needs no step beyond showing the window; the other two views are reached from it.
    h.window->show();
    if (view == MainWindow::View::Todo) {
        h.click("cmdTodo");
    } else if (view == MainWindow::View::Found) {
        h.window->workspace().runFind(QStringLiteral("0")); // every revenue has one: all four customers
    }
    // Asked for after the switch, so it is the list of the view just opened and not the one that
    // was visible before.
    ReportList *list = h.window->workspace().visibleList();
    list->makeCurrent(row);
    return list;
}

// The object name of the menu action that opens the editor for `field`. The three enumerators
// return inside the switch, so the last return is reached just for a value outside them.
const char *actionOf(Field field)
{
    switch (field) {
    case Field::Remark:
        return "mnuEditBeizhu";
    case Field::Group:
        return "mnuEditfenzu";
    case Field::Revenue:
        return "mnuEditRevenue";
    }
    return "";
}

// Types `text` into the editor as a user would, without confirming it. The remark has a multi-line
// box and the other two fields an editable combo box, each under its own object name. `field` must
// be the one `editor` was opened for, or findChild() gives null and the call on it crashes.
void setValue(entry::FieldEditor *editor, Field field, const QString &text)
{
    if (field == Field::Remark)
        editor->findChild<QPlainTextEdit *>(QStringLiteral("Text1"))->setPlainText(text);
    else
        editor->findChild<QComboBox *>(QStringLiteral("Combo1"))->setEditText(text);
}

// The confirm button, whose object name differs between the remark editor and the other two. As
// with setValue(), `field` has to match the editor, otherwise the result is null.
QPushButton *okButton(entry::FieldEditor *editor, Field field)
{
    return editor->findChild<QPushButton *>(field == Field::Remark ? QStringLiteral("cmdEditBeizhu")
                                                                   : QStringLiteral("Command1"));
}

} // namespace

// Each test builds its own Harness on customers(), so no edit carries over to the next, and most
// go on through showView(), an editor or detail window and then checks on h.table. Qt Test runs a
// slot ending in _data first, to fill the rows for the test it is named after. Enums travel
// through those rows as int and are cast back in the test.
class TestEditors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editor_data();
    void editor();
    void editor_opensReadyForTyping_data();
    void editor_opensReadyForTyping();
    void editor_writesTheRowCurrentAtConfirm();
    void editor_withoutCurrentRowWritesNothing();
    void editor_customerChangedMeanwhile_isNotWrittenOverUnasked_data();
    void editor_customerChangedMeanwhile_isNotWrittenOverUnasked();
    void conflictChoice_keys_data();
    void conflictChoice_keys();
    void remark_keepsToOneLine();
    void editorAndDetail_keepALongCellWhole();
    void detail_fromAViewAndItsChatPicture();
    void detail_boxesHaveTheMenuColour();
};

void TestEditors::editor_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    const std::pair<MainWindow::View, const char *> views[]
        = {{MainWindow::View::All, "all"}, {MainWindow::View::Todo, "todo"}, {MainWindow::View::Found, "found"}};
    const std::pair<Field, const char *> fields[]
        = {{Field::Remark, "remark"}, {Field::Group, "group"}, {Field::Revenue, "revenue"}};
    // Three views times three fields make nine rows. The value is found nowhere in customers(), so
    // a cell that equals it afterwards was written by the edit.
    for (const auto &[view, viewName] : views)
        for (const auto &[field, fieldName] : fields)
            QTest::addRow("%s %s", viewName, fieldName) << int(view) << int(field) << QStringLiteral("新值 1");
    QTest::addRow("empty value empties the field") << int(MainWindow::View::Todo) << int(Field::Group) << QString();
}

// Runs one edit from menu to table and checks which customers it reaches. In the full list it
// changes the current row alone; in the to-do or found list it changes every customer with the
// same number. For a group edited in the to-do list, rows 0 and 2 both end as 新值 1, while in the
// full list row 2 keeps 南.
void TestEditors::editor()
{
    QFETCH(int, view);
    QFETCH(int, field);
    QFETCH(QString, value);
    const Field f = Field(field);
    const Column column = f == Field::Remark ? Column::Remark : f == Field::Group ? Column::Group : Column::Revenue;
    // Remark and group edits renew ModifiedAt; a revenue edit leaves it as it was.
    const bool stamps = f != Field::Revenue;

    Harness h(customers());
    ReportList *list = showView(h, MainWindow::View(view), 0); // customer A, QQ 111, in every list
    QCOMPARE(h.window->workspace().visibleRows().cell(0, Column::Qq), QStringLiteral("111"));
    // Three rows selected: only the current one is edited.
    list->selectionModel()->select(QItemSelection(list->model()->index(0, 0), list->model()->index(2, 0)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Taken before the edit and compared at the end: editing a field must leave all four panel
    // texts as they were.
    const QStringList panels {h.panel(1), h.panel(2), h.panel(3), h.panel(4)};

    h.window->findChild<QAction *>(QLatin1String(actionOf(f)))->trigger();
    entry::FieldEditor *editor = testing::latestFieldEditor(*h.window, f);
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->value(), h.window->workspace().visibleRows().cell(0, column).toString()); // loaded from the row
    setValue(editor, f, value);
    okButton(editor, f)->click();
    // Waits with the event loop running, since the editor need not be gone the moment click()
    // returns.
    QTRY_VERIFY(!testing::latestFieldEditor(*h.window, f));

    const bool view_ = MainWindow::View(view) != MainWindow::View::All;
    // The customer in the list, and in a view every customer with its number.
    QCOMPARE(h.table.cell(0, column), value);
    // What row 2, the other 111, holds in the edited column from the start; in the full list it
    // must still hold it.
    const QString untouched = f == Field::Remark ? QStringLiteral("另一个")
        : f == Field::Group                      ? QStringLiteral("南")
                                                 : QStringLiteral("30");
    QCOMPARE(h.table.cell(2, column).toString(), view_ ? value : untouched);
    // B has another number and, though it is among the selected rows, must not take the value.
    // This holds for the empty value too, as none of B's three fields is empty.
    QCOMPARE(h.table.cell(1, column) == value, false);
    QCOMPARE(h.table.cell(0, Column::ModifiedAt), stamps ? kStamp : QStringLiteral("2013-1-1 8:00"));
    // Row 2 is stamped just when it was written and the field is one that stamps: a group edit in
    // the to-do list gives kStamp, a revenue edit there or a group edit in the full list leaves
    // 2013-1-1 8:00.
    QCOMPARE(h.table.cell(2, Column::ModifiedAt), stamps && view_ ? kStamp : QStringLiteral("2013-1-1 8:00"));
    QCOMPARE(h.table.cell(1, Column::ModifiedAt), QStringLiteral("2013-1-1 8:00"));
    if (view_) {
        // The view has to show the new value as well as the table, without being opened again.
        QCOMPARE(h.window->workspace().visibleRows().cell(0, column), value);
        QCOMPARE(list->model()->index(0, 7).data().toString(), QString()); // the view row is not stamped
    }
    QCOMPARE((QStringList {h.panel(1), h.panel(2), h.panel(3), h.panel(4)}), panels);
}

void TestEditors::editor_customerChangedMeanwhile_isNotWrittenOverUnasked_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("dialog"); // a Field, or 3 for the reminder editor
    QTest::addColumn<QString>("meanwhile"); // colleague, window (another of this copy), other (cell), rang
    QTest::addColumn<bool>("keepMine");
    QTest::addColumn<bool>("asked");
    const std::pair<MainWindow::View, const char *> views[]
        = {{MainWindow::View::All, "all"}, {MainWindow::View::Todo, "todo"}};
    const char *dialogs[] = {"备注", "分组", "收入", "提醒"};
    for (const auto &[view, viewName] : views) {
        // The index is cast to Field in the test, so 0 to 2 must follow the order of its
        // enumerators and the names above must match them; 3 is no Field and stands for the
        // reminder editor. With the two rows added after this loop, each view gets 4 x 3 + 2 = 14
        // rows.
        for (int dialog = 0; dialog < 4; ++dialog) {
            QTest::addRow("%s %s, a colleague's, 保留我的", viewName, dialogs[dialog])
                << int(view) << dialog << "colleague" << true << true;
            QTest::addRow("%s %s, a colleague's, 采用他们的", viewName, dialogs[dialog])
                << int(view) << dialog << "colleague" << false << true;
            // No question is expected here, so the test returns before it would read keepMine; the
            // same goes for the row where the reminder rang.
            QTest::addRow("%s %s, another cell changed", viewName, dialogs[dialog])
                << int(view) << dialog << "other" << true << false;
        }
        QTest::addRow("%s 备注, another window's", viewName) << int(view) << 0 << "window" << false << true;
        // The program's own "已提醒": the new time replaces it anyway.
        QTest::addRow("%s 提醒, the reminder rang", viewName) << int(view) << 3 << "rang" << true << false;
    }
}

void TestEditors::editor_customerChangedMeanwhile_isNotWrittenOverUnasked()
{
    // The dialog opens on what the customer holds; before 确定 the customer
    // changes under it (a colleague's change reaching this copy, another window's
    // command). The user's text is not written over it unasked.
    QFETCH(int, view);
    QFETCH(int, dialog);
    QFETCH(QString, meanwhile);
    QFETCH(bool, keepMine);
    QFETCH(bool, asked);
    const bool reminder = dialog == 3;
    const Column column = reminder ? Column::RemindAt : entry::FieldEditor::columnOf(Field(dialog));
    const bool view_ = MainWindow::View(view) != MainWindow::View::All;
    Harness h(customers());
    // Gives the reminder editor a time to open on. It is written before the view is shown and the
    // editor opened, so it counts as what the customer held, not as a change made meanwhile.
    h.table.setCell(0, Column::RemindAt, u"2014-3-1 10:00:00");
    // Drops the setup's own write from the undo stack, so the undo checked at the end concerns the
    // user's choice alone.
    h.window->undoStack().clear();
    showView(h, MainWindow::View(view), 0); // A, 111
    const QString mine = reminder ? QStringLiteral("2014-3-2 8:30:00") : QStringLiteral("我的");
    // The two calls return different dialog classes; casting one to QDialog gives the conditional
    // a common type. The editor must be open before the change below, as the conflict lies between
    // what it opened on and what the cell holds at 确定.
    QDialog *editor = reminder ? static_cast<QDialog *>(h.window->hub().openReminderEditor())
                               : h.window->hub().openFieldEditor(Field(dialog));
    QVERIFY(editor);

    // "other" picks a cell the dialog does not edit: the remark when the group is being edited,
    // the group in the other cases. "colleague" and "window" change the very cell being edited.
    const Column changed = meanwhile == u"other" ? (column == Column::Group ? Column::Remark : Column::Group)
        : meanwhile == u"rang"                   ? Column::RemindAt
                                                 : column;
    const QString theirs = meanwhile == u"rang" ? QStringLiteral("已提醒")
        : reminder && changed == column         ? QStringLiteral("2014-3-1 11:00:00")
                                                : QStringLiteral("同事的");
    // Three ways a cell can change under the dialog: inside a UserStep, by a bare write, or inside
    // an OthersChange, which serves both "colleague" and "other". The guard objects live to the
    // end of their block, so the write falls inside their lifetime.
    if (meanwhile == u"window") {
        store::UserStep step(h.table, QStringLiteral("编辑"));
        h.table.setCell(0, changed, theirs);
    } else if (meanwhile == u"rang") {
        h.table.setCell(0, changed, theirs); // as the reminder check writes it
    } else {
        const store::OthersChange others(h.table);
        h.table.setCellTexts({{0, changed, theirs}, {0, Column::ModifiedAt, u"2014-3-1 9:01"}});
    }
    // Taken after the meanwhile change and before 确定, so it holds their text and their stamp.
    // Later comparisons with it catch a write to any cell of the row.
    const QString rowBefore = h.table.rowText(0).toString();

    if (reminder) {
        static_cast<remind::ReminderEditor *>(editor)->picker()->setDateTime(
            QDateTime(QDate(2014, 3, 2), QTime(8, 30)));
        editor->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    } else {
        setValue(static_cast<entry::FieldEditor *>(editor), Field(dialog), mine);
        okButton(static_cast<entry::FieldEditor *>(editor), Field(dialog))->click();
    }
    // In a view, the other customer with the number, unchanged meanwhile, is written.
    if (view_)
        QCOMPARE(h.table.cell(2, column), mine);
    // Without a conflict the user's text is in at once. A change to another cell survives beside
    // it, while 已提醒, being in the same cell, is replaced by the new time.
    if (!asked) {
        QCOMPARE(h.table.cell(0, column), mine);
        QCOMPARE(h.table.cell(0, changed), changed == column ? mine : theirs);
        // Lets pending events run first, so a dialog that opens a little later would be found by
        // the next check.
        QTest::qWait(0);
        QVERIFY(!h.window->findChild<mainwin::ConflictDialog *>());
        return;
    }
    QCOMPARE(h.table.rowText(0), rowBefore); // not a cell of it, the stamp neither
    mainwin::ConflictDialog *choice = nullptr;
    // The condition is evaluated again until it holds, so `choice` ends up pointing at the dialog
    // that appeared.
    QTRY_VERIFY((choice = h.window->findChild<mainwin::ConflictDialog *>()) && choice->isVisible());
    QCOMPARE(choice->objectName(), QStringLiteral("frmTeamConflict"));
    QCOMPARE(choice->windowTitle(), QStringLiteral("与同事的修改冲突"));
    // The columns hold the customer as number and name, the field's header, the user's text and
    // the other's text. Just the first row is read.
    const QTableWidget *cells = choice->cells();
    QVERIFY(cells->rowCount() >= 1);
    QCOMPARE(cells->item(0, 0)->text(), QStringLiteral("111 A"));
    QCOMPARE(cells->item(0, 1)->text(), mainwin::CustomerListModel::columnHeaders().at(store::columnIndex(column)));
    QCOMPARE(cells->item(0, 2)->text(), mine);
    QCOMPARE(cells->item(0, 3)->text(), theirs);
    QVERIFY(cells->isColumnHidden(4)); // nobody named in file mode
    // Esc must not count as an answer, or closing the dialog by habit would settle the conflict
    // unseen.
    QTest::keyClick(choice, Qt::Key_Escape); // no choice
    QVERIFY(choice->isVisible());
    choice->findChild<QPushButton *>(keepMine ? "cmdKeepMine" : "cmdTakeTheirs")->click();
    QCOMPARE(h.table.cell(0, column), keepMine ? mine : theirs);
    // Taking theirs writes nothing: the whole row, stamp included, stays as the other change left
    // it.
    if (!keepMine) {
        QCOMPARE(h.table.rowText(0), rowBefore);
        return;
    }
    // Keeping the user's text stamps as an ordinary edit does, so reminder and revenue are left
    // out. `reminder` is tested first because dialog 3 is not a Field.
    if (!reminder && Field(dialog) != Field::Revenue)
        QCOMPARE(h.table.cell(0, Column::ModifiedAt), kStamp);
    QCOMPARE(h.window->undoStack().undoText(), QStringLiteral("保留我的修改"));
    // Undo goes back to the other's text, not to the older value the editor opened on.
    h.window->workspace().undo();
    QCOMPARE(h.table.rowText(0), rowBefore);
}

void TestEditors::conflictChoice_keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("chooses"); // 采用他们的, which has the keyboard: no stray key overwrites theirs
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier) << true;
    QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    QTest::newRow("Shift+Esc") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << false;
}

// Brings up the conflict dialog for B's group, sends one key to whatever has the focus and then
// tries to close the window. Whichever key it was, the cell must still hold 同事的, as the user has
// not asked for his own text.
void TestEditors::conflictChoice_keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, chooses);
    Harness h(customers());
    showView(h, MainWindow::View::All, 1); // B
    entry::FieldEditor *editor = h.window->hub().openFieldEditor(Field::Group);
    {
        const store::OthersChange colleague(h.table);
        h.table.setCell(1, Column::Group, u"同事的");
    }
    setValue(editor, Field::Group, QStringLiteral("我的"));
    okButton(editor, Field::Group)->click();
    mainwin::ConflictDialog *choice = nullptr;
    QTRY_VERIFY((choice = h.window->findChild<mainwin::ConflictDialog *>()) && choice->isVisible());
    // focusWidget() gives the focused widget of the active window, so the dialog must be active
    // before the key is sent.
    QVERIFY(waitActive(choice));
    // Where the keyboard is when the choice comes up, as a user meets it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    choice->close(); // the close box chooses nothing either
    // After a key that chooses, the dialog is gone already. After Esc it is still visible here,
    // which shows that close() was refused too.
    QCOMPARE(!choice->isVisible(), chooses);
    QCOMPARE(h.table.cell(1, Column::Group), QStringLiteral("同事的"));
    // The Esc rows still need an answer; the click gives it, so both kinds of row end with the
    // dialog gone and their text in the cell.
    if (!chooses)
        choice->findChild<QPushButton *>(QStringLiteral("cmdTakeTheirs"))->click();
    QTRY_VERIFY(!h.window->findChild<mainwin::ConflictDialog *>());
    QCOMPARE(h.table.cell(1, Column::Group), QStringLiteral("同事的"));
}

void TestEditors::editor_opensReadyForTyping_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("column");
    QTest::newRow("remark") << int(Field::Remark) << int(Column::Remark);
    QTest::newRow("group") << int(Field::Group) << int(Column::Group);
    QTest::newRow("revenue") << int(Field::Revenue) << int(Column::Revenue);
}

void TestEditors::editor_opensReadyForTyping()
{
    // Opened from the menu, the editor takes the keys typed next: they replace the
    // old value, and Enter writes it.
    QFETCH(int, field);
    QFETCH(int, column);
    Harness h(customers());
    showView(h, MainWindow::View::All, 1); // B 222
    // The main window and then the editor are waited for, so that the keys find a shown window;
    // windowHandle() is null until a widget has its native window.
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    h.window->findChild<QAction *>(QLatin1String(actionOf(Field(field))))->trigger();
    entry::FieldEditor *editor = testing::latestFieldEditor(*h.window, Field(field));
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // Keys go to the window, as from the keyboard; a key that closes it ends the typing.
    const QPointer<QWindow> window = editor->windowHandle();
    // The space in "vip 8" matters: it must land in the text and not press a button. QPointer
    // turns null if the window is destroyed, which stops the typing instead of touching a dead
    // object.
    for (const char c : QByteArrayView("vip 8"))
        if (window)
            QTest::keyClick(window, c);
    if (window)
        QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(!testing::latestFieldEditor(*h.window, Field(field)));
    // The exact text shows that the old value was selected and replaced; with the group, typing
    // after it would have given 北vip 8.
    QCOMPARE(h.table.cell(1, Column(column)), QStringLiteral("vip 8"));
}

// The editor keeps the text it was opened with but looks up the row to write when the user
// confirms. Opened on A and confirmed with B current, it puts A's 旧备注 over B's 乙 and leaves A
// unstamped.
void TestEditors::editor_writesTheRowCurrentAtConfirm()
{
    Harness h(customers());
    ReportList *list = showView(h, MainWindow::View::All, 0);
    entry::FieldEditor *editor = h.window->hub().openFieldEditor(Field::Remark);
    QCOMPARE(editor->windowTitle(), QStringLiteral("编辑备注"));
    QCOMPARE(editor->value(), QStringLiteral("旧备注"));
    // A second request raises it without loading it again.
    list->makeCurrent(1);
    // The same object comes back with its text unchanged, so a repeated menu command can't wipe
    // what the user has typed.
    QCOMPARE(h.window->hub().openFieldEditor(Field::Remark), editor);
    QCOMPARE(editor->value(), QStringLiteral("旧备注"));
    okButton(editor, Field::Remark)->click();
    QCOMPARE(h.table.cell(1, Column::Remark), QStringLiteral("旧备注")); // went to the newly current row
    QCOMPARE(h.table.cell(0, Column::ModifiedAt), QStringLiteral("2013-1-1 8:00"));
    QCOMPARE(h.window->hub().openFieldEditor(Field::Group)->windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(h.window->hub().openFieldEditor(Field::Revenue)->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
             QStringLiteral("元"));
}

void TestEditors::editor_withoutCurrentRowWritesNothing()
{
    Harness h(customers());
    showView(h, MainWindow::View::Todo, 0);
    entry::FieldEditor *editor = h.window->hub().openFieldEditor(Field::Revenue);
    // Takes away the current row after the editor is open, so confirming has no row to write to.
    h.window->workspace().visibleList()->selectionModel()->clearCurrentIndex();
    setValue(editor, Field::Revenue, QStringLiteral("99"));
    okButton(editor, Field::Revenue)->click();
    // The user is told by one message box, and no customer takes the value.
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    QVERIFY(editor->isVisible()); // the text stays for a row the user picks now
    for (qsizetype r = 0; r < h.table.rowCount(); ++r)
        QVERIFY(h.table.cell(r, Column::Revenue) != QLatin1String("99"));
    h.window->workspace().visibleList()->makeCurrent(1);
    // Once a row is current, the same button writes the text still in the box, with no need to
    // type it again.
    okButton(editor, Field::Revenue)->click();
    QCOMPARE(h.table.cell(1, Column::Revenue), QStringLiteral("99"));
}

void TestEditors::remark_keepsToOneLine()
{
    Harness h(customers());
    showView(h, MainWindow::View::All, 3);
    entry::FieldEditor *editor = h.window->hub().openFieldEditor(Field::Remark);
    QCOMPARE(editor->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
             QStringLiteral("小贴士：连续输入，不能换行。否则会导致数据出错。"));
    auto *box = editor->findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
    // A line break or tab inside a cell would split the tab-separated row. The pair \r\n becomes
    // one space, not two, and the tab becomes a space as well.
    box->setPlainText(QStringLiteral("第一行\r\n第二行\t末尾"));
    QCOMPARE(box->toPlainText(), QStringLiteral("第一行 第二行 末尾")); // the box shows what is stored
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Return); // Enter confirms instead of breaking the line
    // Read right after the key: the write is done by then, and just the closing of the editor is
    // waited for.
    QCOMPARE(h.table.cell(3, Column::Remark), QStringLiteral("第一行 第二行 末尾"));
    QTRY_VERIFY(!testing::latestFieldEditor(*h.window, Field::Remark));
}

void TestEditors::editorAndDetail_keepALongCellWhole()
{
    // A group and a nickname of 40,000 characters (a pasted chat): the editor
    // opens on all of the group, so 确定 writes back what was there (a box that
    // held only 32,767 of it would write the rest away), and the detail window
    // shows all of the nickname.
    Harness h(customers());
    // The string starts with undefined contents, so the loop has to fill all 40,000 characters
    // before it is used.
    QString group(40000, Qt::Uninitialized);
    // Counts from U+4E00 up to U+9C1F and then starts over, which stays among the CJK ideographs:
    // no tab, line break or surrogate half gets in that could change the length for another
    // reason.
    for (qsizetype i = 0; i < group.size(); ++i)
        group[i] = QChar(char16_t(0x4E00 + i % 20000));
    h.table.setCell(1, Column::Group, group);
    h.table.setCell(1, Column::Nickname, group);
    showView(h, MainWindow::View::All, 1);
    entry::FieldEditor *editor = h.window->hub().openFieldEditor(Field::Group);
    QCOMPARE(editor->value().size(), group.size());
    okButton(editor, Field::Group)->click();
    QCOMPARE(h.table.cell(1, Column::Group).size(), group.size());
    // The sizes are compared first, so a cut text fails with two numbers; this check then covers
    // the contents without printing both strings.
    QVERIFY(h.table.cell(1, Column::Group) == group);
    entry::DetailWindow *detail = h.window->hub().openDetailWindow();
    QCOMPARE(detail->findChild<QLineEdit *>(QStringLiteral("Text1"))->text().size(), group.size());
}

void TestEditors::detail_fromAViewAndItsChatPicture()
{
    Harness h(customers());
    ReportList *list = showView(h, MainWindow::View::Todo, 1); // B 222
    // Writes to the view's own model. The detail window must take its text from there, which the
    // third box shows below.
    h.window->workspace().todoModel()->setCell(1, 3, u"视图里改过"); // edits made through the view show
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, h.rowPoint(list, 1));
    entry::DetailWindow *detail = testing::latestWindow<entry::DetailWindow>(*h.window, "frmDetail");
    QVERIFY(detail && detail->isVisible());
    QCOMPARE(detail->windowTitle(), QStringLiteral("查看"));
    // Reads a box by name whichever kind it is: a line edit is tried first, then the multi-line
    // box. The name must exist as one of the two, as the second lookup is used without a check for
    // null.
    auto text = [&](const char *name) {
        if (auto *edit = detail->findChild<QLineEdit *>(QLatin1String(name)))
            return edit->text();
        return detail->findChild<QPlainTextEdit *>(QLatin1String(name))->toPlainText();
    };
    QCOMPARE((QStringList {text("Text1"), text("Text2"), text("Text3"), text("Text4"), text("Text5")}),
             (QStringList {"B", "222", "视图里改过", "北", "20"}));

    // It does not follow later double clicks.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, h.rowPoint(list, 2));
    // The window is neither replaced nor reloaded by the double click on another row: it is the
    // same object and still shows B.
    QCOMPARE(testing::latestWindow<entry::DetailWindow>(*h.window, "frmDetail"), detail);
    QCOMPARE(text("Text1"), QStringLiteral("B"));

    // The picture opens a chat with whatever number the box holds; nothing is stored.
    detail->findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(QStringLiteral("9876&x=1"));
    detail->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QStringLiteral("typed"));
    auto *picture = detail->findChild<QLabel *>(QStringLiteral("Image1"));
    QCOMPARE(picture->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(picture, Qt::LeftButton);
    QCOMPARE(h.fakes.shell.openedUrls.size(), 1);
    // The & and = typed into the number arrive as %26 and %3D, so they stay part of uin and can't
    // add a parameter of their own to the address.
    QCOMPARE(QString::fromLatin1(h.fakes.shell.openedUrls.at(0).toEncoded()),
             QStringLiteral("http://wpa.qq.com/msgrd?v=3&uin=9876%26x%3D1&site=qq&menu=yes"));
    // Both boxes were changed by hand, yet the table keeps 222 and B: the detail window does not
    // write back.
    QCOMPARE(h.table.cell(1, Column::Qq), QStringLiteral("222"));
    QCOMPARE(h.table.cell(1, Column::Nickname), QStringLiteral("B"));
}

void TestEditors::detail_boxesHaveTheMenuColour()
{
    Harness h(customers());
    showView(h, MainWindow::View::All, 0);
    entry::DetailWindow *detail = h.window->hub().openDetailWindow();
    QVERIFY(QTest::qWaitForWindowExposed(detail));
    const QColor menu = QApplication::palette("QMenu").color(QPalette::Window);
    QVERIFY(menu != QColor(Qt::white)); // else the test would show nothing
    // What the user sees: the inside of each box, right of its text, drawn in the menu colour.
    for (const char *name : {"Text1", "Text2", "Text3", "Text4", "Text5"}) {
        auto *box = detail->findChild<QWidget *>(QLatin1String(name));
        // The multi-line box is a scroll area that draws its text area in a viewport, while a line
        // edit draws its own. Comparing with QByteArrayView compares the characters; two plain
        // char pointers would be compared as addresses.
        QWidget *inside = name == QByteArrayView("Text3") ? static_cast<QPlainTextEdit *>(box)->viewport() : box;
        const QImage picture = inside->grab().toImage();
        // The grabbed picture is measured in device pixels, so the distances from the right and
        // bottom edges are scaled. With a picture 100 pixels wide at ratio 1, x is 100 - 1 - 8 =
        // 91; the same box at ratio 2 is 200 wide and gives 200 - 1 - 16 = 183. The point lies
        // inside the frame and clear of the short texts.
        const QColor seen = picture.pixelColor(picture.width() - 1 - 8 * int(picture.devicePixelRatio()),
                                               picture.height() - 1 - 4 * int(picture.devicePixelRatio()));
        QVERIFY2(seen == menu, qPrintable(QStringLiteral("%1: %2, not %3").arg(name, seen.name(), menu.name())));
    }
}

QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
