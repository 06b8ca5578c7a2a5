// The keyboard on the main window and its dialogs, pressed as a user presses keys
// (through the window system, shortcuts first): each key's command, moving between
// rows, ticking, the menu bar, each dialog's Tab, Enter and Esc, the view buttons,
// and the names a screen reader announces.
#include "find/FindDialog.h"
#include "mainwin/OutsideChangeDialog.h"
#include "mainwin/TeamConnectDialog.h"
#include "remind/ReminderWindow.h"
#include "store/DataKeeper.h"
#include "support/MainWindowHarness.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>

using namespace testing;
using store::Column;

namespace {

// Goes to the native window rather than to a widget, so Qt tries shortcuts first and only then
// hands the key to whatever has the focus. A widget has a window handle only once its native
// window exists, so `window` must be a top-level window that has been shown.
void press(QWidget *window, QKeyCombination key)
{
    QTest::keyClick(window->windowHandle(), key.key(), key.keyboardModifiers());
}

/// Presses what `how` names: a key ("Ctrl+N") or, for a command with no key, its menu item.
void openWith(Harness &h, const QString &how)
{
    // Menu actions are told from keys by their "mnu" prefix. Any other text is parsed as a key
    // sequence, of which only the first chord is pressed.
    if (how.startsWith(QLatin1String("mnu")))
        h.window->findChild<QAction *>(how)->trigger();
    else
        press(h.window.get(), QKeySequence::fromString(how)[0]);
}

// Writes row numbers as "0,1,2". An empty list gives an empty string, which is why a tag such as
// "selected:" with nothing after it means that no row is selected.
QString joined(const QList<int> &rows)
{
    QStringList texts;
    for (const int r : rows)
        texts << QString::number(r);
    return texts.join(QLatin1Char(','));
}

// Snapshot of the whole table, one line per row in table order. Tests take it before and after a
// key and compare the two, so a changed, added, removed or moved row shows up without naming the
// cells.
QString tableText(const store::CustomerTable &table)
{
    QStringList rows;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        rows << table.rowText(r).toString();
    return rows.join(QLatin1Char('\n'));
}

// Climbs from the focused widget to the nearest ancestor with a name of its own. Names starting
// with "qt_" are Qt's inner parts, such as the line edit inside a date picker, so focus there is
// reported as the picker. Empty when nothing has the focus.
QString focusName()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            return w->objectName();
    return {};
}

// Asks Qt's accessibility layer, the source a screen reader reads, and not the widget's own
// properties. An object with no accessible interface gives an empty name, so the caller's
// comparison fails instead of crashing.
QString spokenName(QObject *object)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

/// The main window as a test starts it: shown and active, `listName` visible with
/// the focus, row `current` current and selected (or none), panels 1 and 3 empty.
void prepare(Harness &h, const QString &listName, int current)
{
    // Shortcuts reach only the active window, so nothing after this line is meaningful until the
    // window is shown and active.
    QVERIFY(showActive(h.window.get()));
    // The to-do list is reached by its button and the results list by a search; ListView1 needs no
    // step, being the list shown at start. The search for "1" has to find at least three
    // customers, since one case moves from row 1 to row 2 of the results.
    if (listName == QLatin1String("ListView3"))
        h.click("cmdTodo");
    else if (listName == QLatin1String("ListView2"))
        h.window->workspace().runFind(QStringLiteral("1"));
    ReportList *list = h.list(listName.toLatin1().constData());
    QCOMPARE(h.window->workspace().visibleList(), list);
    // Focus can arrive later through the event loop, hence the retrying check. It must come before
    // the rows are reset, because gaining the focus can itself give the list a current row.
    QTRY_VERIFY(list->hasFocus());
    // Selection and current row are cleared separately, since clearing the selection leaves the
    // current row in place. With `current` at -1 the list then really has no current row for the
    // "without a row" cases.
    list->clearSelection();
    list->selectionModel()->clearCurrentIndex();
    list->makeCurrent(current);
    // Done last, because making a row current can write these panels. Whatever observe() finds in
    // them afterwards was written by the key under test.
    for (const int panel : {1, 3})
        h.window->findChild<QLabel *>(QStringLiteral("Panel%1").arg(panel))->clear();
}

/// What a key did, as the user sees it: windows and menus that came up, questions
/// asked, another list shown, customers gone, ticks, the panels a chosen row writes,
/// the selection, an export asked for, a file opened, the program ending.
QStringList observe(Harness &h, const QString &startList, const QList<int> &startSelection, const QSignalSpy &ended)
{
    // Each effect becomes one tagged string, and an effect that did not happen adds nothing. An
    // empty result therefore means that the key did nothing this function can see, which is what
    // the "no command" cases expect.
    QStringList seen;
    // Dialogs and open popup menus are both top-level widgets, so one walk finds them. Hidden ones
    // are skipped, since closed windows may still exist for a while.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w == h.window.get())
            continue;
        if (auto *menu = qobject_cast<QMenu *>(w))
            seen << QStringLiteral("menu:") + menu->title();
        else
            seen << QStringLiteral("window:") + w->objectName();
    }
    // An active item in the menu bar is separate from an open menu: Alt gives only "menubar:",
    // while F10 gives both "menubar:" and "menu:".
    if (QAction *active = h.window->menuBar()->activeAction())
        seen << QStringLiteral("menubar:") + active->text();
    for (const FakeMessageBoxes::Box &box : h.fakes.messageBoxes.boxes)
        seen << QStringLiteral("box:") + box.text;
    ReportList *list = h.window->workspace().visibleList();
    // The selection is compared only while the starting list is still shown; row numbers of
    // another list would say nothing about what the key changed. Only a difference from the start
    // is reported, so a key that keeps the selection adds no tag.
    if (list->objectName() != startList)
        seen << QStringLiteral("view:") + list->objectName();
    else if (list->selectedRowNumbers() != startSelection)
        seen << QStringLiteral("selected:") + joined(list->selectedRowNumbers());
    // Six is the number of customers the fixture starts with; after one deletion this gives
    // "rows:5".
    if (h.table.rowCount() != 6)
        seen << QStringLiteral("rows:%1").arg(h.table.rowCount());
    // Ticks are read from the model of the visible list, so the numbers are rows of that list and
    // not necessarily rows of the table.
    QList<int> ticked;
    for (int r = 0; r < h.window->workspace().visibleModel()->rowCount(); ++r)
        if (h.window->workspace().visibleModel()->isTicked(r))
            ticked << r;
    if (!ticked.isEmpty())
        seen << QStringLiteral("ticked:") + joined(ticked);
    // Panel 1 is reported with its text, panel 3 below only as written or not, so the cases do not
    // depend on its wording.
    if (!h.panel(1).isEmpty())
        seen << QStringLiteral("panel1:") + h.panel(1);
    if (!h.panel(3).isEmpty())
        seen << QStringLiteral("panel3");
    if (!h.fakes.fileDialogs.saveRequests.isEmpty())
        seen << QStringLiteral("export");
    for (const QUrl &url : h.fakes.shell.openedUrls)
        seen << QStringLiteral("opened:") + url.fileName();
    if (!ended.isEmpty())
        seen << QStringLiteral("ended");
    // The order of top-level widgets is not fixed, so the tags are sorted. keys() sorts its
    // expected list the same way before comparing.
    seen.sort();
    return seen;
}

} // namespace

// Qt Test runs each private slot as a test, except init(), which runs before every test and every
// data row, and the slots ending in _data, which supply the rows. Each test builds its own
// Harness, so neither customers nor windows are meant to carry over from one to the next.
class TestKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void keys_data();
    void keys();
    void space_ticksOrUnticksTheSelectedRowsTogether();
    void keysOfTheLists_leaveTypingInDialogsAlone();
    void undoKeys_workInTheWindowNotInItsDialogs();
    void homeAndEnd_selectTheRowTheyAreAlreadyOn();
    void dialogs_tabFollowsTheLayoutEnterConfirmsEscCancels_data();
    void dialogs_tabFollowsTheLayoutEnterConfirmsEscCancels();
    void viewButtons_showWhichListIsVisible();
    void keys_shownInTheMenusAndTooltips();
    void screenReader_namesEveryControlAndCountsTheRows();
    void reminderWindow_keysMoveAsClicksAndEscCloses();
    void outsideChange_noStrayKeyChooses_data();
    void outsideChange_noStrayKeyChooses();
    void teamConnect_keyboardStaysWhereItWasAfterATest();
};

void TestKeys::init()
{
    // Every test starts with no window of an earlier one left to take the keys.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty()
                || std::none_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                                [](const QWidget *w) { return w->isVisible(); }));
}

void TestKeys::keys_data()
{
    // A row names the list to start in, its current row (-1 for none), the key, the answer to give
    // to a message box, and the tags observe() must return. The tags are the full outcome: an
    // extra effect fails a row just as a missing one does.
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("seen");

    const QString all = QStringLiteral("ListView1");
    const QString todo = QStringLiteral("ListView3");
    const QString found = QStringLiteral("ListView2");
    // NoButton marks a row that prepares no answer for a message box; keys() then leaves the fake
    // message boxes at their default.
    const int none = QMessageBox::NoButton;
    const int yes = QMessageBox::Yes;
    const QString question = QStringLiteral("box:你确定要删除所选客户记录吗？");
    // clang-format off
    QTest::newRow("Ctrl+N adds")                 << all << 1 << "Ctrl+N" << none << QStringList {"window:frmAddItem"};
    // Ctrl+Shift+N must open only the quick add window. If the plain Ctrl+N command also reacted
    // to it, frmAddItem would appear as a second tag.
    QTest::newRow("Ctrl+Shift+N quick add")      << all << 1 << "Ctrl+Shift+N" << none << QStringList {"window:frmQuickAdd"};
    QTest::newRow("Ctrl+F finds")                << all << 1 << "Ctrl+F" << none << QStringList {"window:frmFind"};
    QTest::newRow("F5 home")                     << todo << 1 << "F5" << none << QStringList {"view:ListView1"};
    QTest::newRow("F6 to-do")                    << all << 1 << "F6" << none << QStringList {"view:ListView3"};
    // The question is the only tag, so the table still has its six rows, row 1 is still selected
    // and panel 3 is still empty.
    QTest::newRow("Delete asks, No")             << all << 1 << "Del" << none << QStringList {question};
    // With Yes, row 1 of 6 goes: the count becomes 5, the selection {1} becomes empty, which gives
    // the bare "selected:", and something is written to panel 3.
    QTest::newRow("Delete asks, Yes")            << all << 1 << "Del" << yes
        << QStringList {question, "rows:5", "selected:", "panel3"};
    QTest::newRow("Delete in to-do, Yes")        << todo << 2 << "Del" << yes << QStringList {question, "rows:5", "selected:", "panel3"};
    QTest::newRow("Return shows the row")        << all << 1 << "Return" << none << QStringList {"window:frmDetail"};
    // "Num+" parses to the keypad modifier. The keypad's Enter is a different key code from
    // Return, so it needs a row of its own.
    QTest::newRow("keypad Enter shows the row")  << found << 1 << "Num+Enter" << none << QStringList {"window:frmDetail"};
    // With no current row the key must do nothing at all: no detail window and no message.
    QTest::newRow("Return without a row")        << all << -1 << "Return" << none << QStringList {};
    QTest::newRow("F2 edits the remark")         << todo << 1 << "F2" << none << QStringList {"window:frmEditBeizhu"};
    QTest::newRow("F2 without a row")            << all << -1 << "F2" << none << QStringList {};
    QTest::newRow("Space ticks")                 << all << 1 << "Space" << none << QStringList {"ticked:1"};
    // The starting selection is {1}, and Ctrl+Space takes that row out, leaving the empty
    // "selected:". No "ticked:" tag is expected, which keeps this key apart from plain Space.
    QTest::newRow("Ctrl+Space unselects")        << all << 1 << "Ctrl+Space" << none << QStringList {"selected:"};
    QTest::newRow("Ctrl+A selects all")          << all << 1 << "Ctrl+A" << none << QStringList {"selected:0,1,2,3,4,5"};
    QTest::newRow("Ctrl+Shift+E exports")        << all << 1 << "Ctrl+Shift+E" << none << QStringList {"export"};
    QTest::newRow("F1 help")                     << all << 1 << "F1" << none << QStringList {"opened:readme.txt"};
    QTest::newRow("Ctrl+Q quits")                << all << 1 << "Ctrl+Q" << none << QStringList {"ended"};
    // F10 opens the first menu as well as activating its title, whereas Alt in the next row only
    // activates the title.
    QTest::newRow("F10 menu bar")                << all << 1 << "F10" << none << QStringList {"menu:管理", "menubar:管理"};
    QTest::newRow("Alt menu bar")                << all << 1 << "Alt" << none << QStringList {"menubar:管理"};
    QTest::newRow("Shift+F10 context menu")      << all << 1 << "Shift+F10" << none << QStringList {"menu:右键菜单"};

    // Moving the current row writes the panels as a click in that list does.
    QTest::newRow("Down")                        << all << 1 << "Down" << none
        << QStringList {"panel1:所选记录：3", "panel3", "selected:2"};
    // The current row moves from 1 to 2, so panel 1 shows 3, but the selection stays {1} and adds
    // no tag.
    QTest::newRow("Ctrl+Down moves only")        << all << 1 << "Ctrl+Down" << none
        << QStringList {"panel1:所选记录：3", "panel3"};
    QTest::newRow("Home")                        << all << 3 << "Home" << none
        << QStringList {"panel1:所选记录：1", "panel3", "selected:0"};
    QTest::newRow("End")                         << all << 1 << "End" << none
        << QStringList {"panel1:所选记录：6", "panel3", "selected:5"};
    QTest::newRow("Ctrl+Home")                   << all << 3 << "Ctrl+Home" << none
        << QStringList {"panel1:所选记录：1", "panel3", "selected:0"};
    QTest::newRow("Ctrl+End")                    << all << 1 << "Ctrl+End" << none
        << QStringList {"panel1:所选记录：6", "panel3", "selected:5"};
    // Shift extends the selection from the starting row 1 to the last row, 5, while the panel
    // tells only of the row moved to, shown as 5 + 1 = 6.
    QTest::newRow("Shift+End")                   << all << 1 << "Shift+End" << none
        << QStringList {"panel1:所选记录：6", "panel3", "selected:1,2,3,4,5"};
    // Even without a current row to start from, End goes to the last row and selects it.
    QTest::newRow("End with no current row")     << all << -1 << "End" << none
        << QStringList {"panel1:所选记录：6", "panel3", "selected:5"};
    // The panel shows the list row counted from one, so row 2 reads 3. Unlike the full list, the
    // to-do list leaves panel 3 alone.
    QTest::newRow("Down in to-do")               << todo << 1 << "Down" << none << QStringList {"panel1:所选记录：3", "selected:2"};
    // The to-do list holds four of the six customers, so End lands on row 3 and the panel reads 4.
    QTest::newRow("End in to-do")                << todo << 0 << "End" << none << QStringList {"panel1:所选记录：4", "selected:3"};
    // Moving in the find results writes neither panel; the changed selection is the only effect.
    QTest::newRow("Down in find results")        << found << 1 << "Down" << none << QStringList {"selected:2"};

    // Other modifiers with these keys are no command at all.
    for (const char *key : {"Ctrl+Del", "Shift+Del", "Alt+Del", "Ctrl+Return", "Shift+Return", "Alt+Return",
                            "Ctrl+F2", "Shift+F2", "Shift+Space", "Alt+Space", "Ctrl+F5", "Shift+F6", "Alt+N",
                            "Ctrl+Alt+N", "Ctrl+Shift+Q", "Ctrl+Shift+F", "Ctrl+F1", "Ctrl+F10", "Esc"})
        QTest::newRow(key) << all << 1 << key << none << QStringList {};
    // clang-format on
}

void TestKeys::keys()
{
    QFETCH(QString, list);
    QFETCH(int, current);
    QFETCH(QString, key);
    QFETCH(int, answer);
    QFETCH(QStringList, seen);

    Harness h(fixture());
    prepare(h, list, current);
    // Taken after prepare(), so the baseline is {current}, or empty when the case starts without a
    // row. observe() reports only what differs from it.
    const QList<int> selection = h.window->workspace().visibleList()->selectedRowNumbers();
    // Must be set before the key is pressed, because the question is asked and answered while the
    // key is being handled.
    if (answer != QMessageBox::NoButton)
        h.fakes.messageBoxes.setNextAnswer(QMessageBox::StandardButton(answer));
    // A spy records only signals sent after it is made, so it has to exist before the key that may
    // end the program.
    QSignalSpy ended(h.window.get(), &MainWindow::programEnding);

    const QKeySequence sequence = QKeySequence::fromString(key);
    // Alt alone is a modifier with no key to go with it, so it is sent by its own key code instead
    // of through the parsed sequence.
    if (key == QLatin1String("Alt"))
        press(h.window.get(), QKeyCombination(Qt::Key_Alt));
    else
        press(h.window.get(), sequence[0]);
    seen.sort();
    QCOMPARE(observe(h, list, selection, ended), seen);
}

void TestKeys::space_ticksOrUnticksTheSelectedRowsTogether()
{
    // Both lists are run through the same steps, each with a fresh harness, so ticks made in one
    // cannot reach the other.
    for (const QString &name : {QStringLiteral("ListView1"), QStringLiteral("ListView3")}) {
        Harness h(fixture());
        prepare(h, name, 1);
        ReportList *list = h.window->workspace().visibleList();
        reportlist::ListModelBase *rows = h.window->workspace().visibleModel();
        // Selects rows 1 and 2 across all columns, as whole rows, replacing the single row that
        // prepare() left selected.
        QItemSelection picked(rows->index(1, 0), rows->index(2, rows->columnCount() - 1));
        list->selectionModel()->select(picked, QItemSelectionModel::ClearAndSelect);
        // The selection is now mixed: row 1 is unticked and row 2 ticked. Row 0 is ticked but
        // outside the selection, so it shows whether Space touches rows it should leave alone.
        rows->setTicked(2, true);
        rows->setTicked(0, true);
        // Lists the ticked rows in ascending order, so it can be compared with a fixed list. It
        // reads the model afresh at each call.
        auto ticks = [rows]() {
            QList<int> ticked;
            for (int r = 0; r < rows->rowCount(); ++r)
                if (rows->isTicked(r))
                    ticked << r;
            return ticked;
        };

        // One row of the selection unticked: all of them are ticked; then all untick.
        press(h.window.get(), QKeyCombination(Qt::Key_Space));
        // From {0, 2}, a mixed selection, Space gives {0, 1, 2}. The second press finds rows 1 and
        // 2 both ticked and unticks them, leaving {0}.
        QCOMPARE(ticks(), (QList<int> {0, 1, 2}));
        press(h.window.get(), QKeyCombination(Qt::Key_Space));
        QCOMPARE(ticks(), (QList<int> {0}));
        // A held Space does not flicker them.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        // The event carries the auto-repeat flag, which an ordinary simulated key click does not
        // set, so it is built by hand and sent straight to the list.
        QCoreApplication::sendEvent(list, &held);
        QCOMPARE(ticks(), (QList<int> {0}));
        // Nothing selected: nothing ticks.
        list->clearSelection();
        // The list still has a current row here, as clearing the selection does not remove it.
        // Space must go by the selection and not by the current row.
        press(h.window.get(), QKeyCombination(Qt::Key_Space));
        QCOMPARE(ticks(), (QList<int> {0}));
    }
}

void TestKeys::keysOfTheLists_leaveTypingInDialogsAlone()
{
    // Pairs each key that opens a dialog with the text box to type in. Both keys are pressed again
    // inside the dialog below.
    const std::pair<const char *, const char *> boxes[] = {{"Ctrl+N", "TextNicheng"}, {"Ctrl+F", "Text1"}};
    for (const auto &[opener, boxName] : boxes) {
        Harness h(fixture());
        prepare(h, QStringLiteral("ListView1"), 1);
        const QString before = tableText(h.table);
        openWith(h, QLatin1String(opener));
        // The active window can be null for a moment while activation passes from one window to
        // the other, so both conditions are needed before the pointer is used.
        QTRY_VERIFY(QApplication::activeWindow() && QApplication::activeWindow() != h.window.get());
        QWidget *dialog = QApplication::activeWindow();
        auto *box = dialog->findChild<QLineEdit *>(QLatin1String(boxName));
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());

        // Typed, then edited with the keys the lists and the window also use.
        for (const Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_Home, Qt::Key_Delete, Qt::Key_End,
                                  Qt::Key_Space, Qt::Key_D, Qt::Key_F2, Qt::Key_F5, Qt::Key_F6})
            press(dialog, QKeyCombination(key));
        press(dialog, Qt::CTRL | Qt::Key_F);
        press(dialog, Qt::CTRL | Qt::Key_N);
        // Traced: "abc", Home and Delete give "bc", End and Space give "bc ", and D gives "bc d".
        // F2, F5, F6, Ctrl+F and Ctrl+N add no text. Had the window taken Delete or Space for
        // itself, the box would read differently.
        QCOMPARE(box->text(), QStringLiteral("bc d"));
        QVERIFY(dialog->isVisible());
        // The lines from here on rule out each window command in turn: no delete question, no
        // switch of list by F5 or F6, no change to a customer, and no tick on row 1 from Space.
        QCOMPARE(h.fakes.messageBoxes.boxes.size(), 0);
        QCOMPARE(h.window->workspace().visibleList(), h.list("ListView1"));
        QCOMPARE(tableText(h.table), before);
        QVERIFY(!h.window->workspace().customerModel()->isTicked(1));
        // Only the dialog opened at the start may exist. A second one would mean that Ctrl+F,
        // Ctrl+N or F2 got through to the main window.
        QCOMPARE(h.window->findChildren<QDialog *>().size(), 1);
    }
}

void TestKeys::homeAndEnd_selectTheRowTheyAreAlreadyOn()
{
    // As at start: the focus gave the list its current row, and nothing is selected.
    struct Case {
        int row;
        QKeyCombination key;
        // False for a chord that is no command here; such a key must leave both the selection and
        // panel 1 empty.
        bool selects;
    };
    // Row 0 with Home and row 5 with End are the first and last of the six rows, so the key has
    // nowhere to move to.
    const Case cases[] = {{0, QKeyCombination(Qt::Key_Home), true},
                          {5, QKeyCombination(Qt::Key_End), true},
                          {0, Qt::CTRL | Qt::Key_Home, true},
                          {0, Qt::ALT | Qt::Key_Home, false}};
    for (const Case &c : cases) {
        Harness h(fixture());
        prepare(h, QStringLiteral("ListView1"), c.row);
        ReportList *list = h.list("ListView1");
        // prepare() leaves the row both current and selected. Dropping only the selection gives
        // the state to test: a current row that is not selected.
        list->clearSelection();
        press(h.window.get(), c.key);
        QCOMPARE(list->currentRow(), c.row);
        // Qt's selection model announces a current row only when it changes, so a list that relied
        // on that signal alone would do nothing here. The row must still be selected and the panel
        // written, for example 6 for row 5.
        QCOMPARE(list->selectedRowNumbers(), c.selects ? QList<int> {c.row} : QList<int> {});
        QCOMPARE(h.panel(1), c.selects ? QStringLiteral("所选记录：%1").arg(c.row + 1) : QString());
    }
}

void TestKeys::undoKeys_workInTheWindowNotInItsDialogs()
{
    Harness h(fixture());
    prepare(h, QStringLiteral("ListView1"), 1);
    const QString before = tableText(h.table);
    // The answer is ready before Delete asks, so the deletion goes through and there is one step
    // to undo.
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::Yes);
    press(h.window.get(), QKeyCombination(Qt::Key_Delete));
    const QString deleted = tableText(h.table);
    // Makes sure a customer really went. Otherwise the later comparisons with `deleted` would hold
    // even if undo did nothing.
    QVERIFY(deleted != before);

    // In a dialog's box Ctrl+Z takes back the typing, never a customer.
    openWith(h, QStringLiteral("Ctrl+N"));
    QTRY_VERIFY(QApplication::activeWindow() && QApplication::activeWindow() != h.window.get());
    QWidget *dialog = QApplication::activeWindow();
    auto *box = dialog->findChild<QLineEdit *>(QStringLiteral("TextNicheng"));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // Typing "a", then undo, redo and undo takes the box through "", "a" and "". The table must
    // stay as it was after the deletion, although the window has a step of its own that Ctrl+Z
    // could undo.
    press(dialog, QKeyCombination(Qt::Key_A));
    press(dialog, Qt::CTRL | Qt::Key_Z);
    press(dialog, Qt::CTRL | Qt::Key_Y);
    press(dialog, Qt::CTRL | Qt::Key_Z);
    QCOMPARE(box->text(), QString());
    QCOMPARE(tableText(h.table), deleted);
    press(dialog, QKeyCombination(Qt::Key_Escape));
    // The window must be active again before its undo keys are pressed, or the shortcuts would not
    // reach it.
    QVERIFY(showActive(h.window.get()));

    // Other modifiers are no command; Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo.
    for (const QKeyCombination key : {Qt::ALT | Qt::Key_Z, Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::ALT | Qt::Key_Z,
                                      Qt::ALT | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Y})
        press(h.window.get(), key);
    QCOMPARE(tableText(h.table), deleted);
    // These steps walk back and forth over the single deletion: undo brings the customer back,
    // Ctrl+Y removes it again, and the last pair repeats this with Ctrl+Shift+Z as redo.
    press(h.window.get(), Qt::CTRL | Qt::Key_Z);
    QCOMPARE(tableText(h.table), before);
    press(h.window.get(), Qt::CTRL | Qt::Key_Y);
    QCOMPARE(tableText(h.table), deleted);
    press(h.window.get(), Qt::CTRL | Qt::Key_Z);
    press(h.window.get(), Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    QCOMPARE(tableText(h.table), deleted);
}

void TestKeys::dialogs_tabFollowsTheLayoutEnterConfirmsEscCancels_data()
{
    // The row's tag, up to a comma, is also the object name of the window the opener brings up;
    // text after the comma only keeps two rows for the same window apart.
    QTest::addColumn<QString>("opener");
    // The names in Tab order. The first is also where the focus must be when the window opens.
    QTest::addColumn<QStringList>("tabOrder");
    QTest::addColumn<QString>("typed");
    // Empty leaves the focus where the window put it; otherwise the named control gets the focus
    // before Enter is pressed.
    QTest::addColumn<QString>("focusBeforeEnter");
    QTest::addColumn<bool>("enterCloses");
    QTest::addColumn<bool>("enterWrites");

    // clang-format off
    const QStringList add {"CBoxqqhao", "TextNicheng", "TextBeizhu", "CBoxFenzu", "CBoxRevenue", "CmdAddItem", "cmdcancle"};
    // Enter adds the customer but the window stays open.
    QTest::newRow("frmAddItem")        << "Ctrl+N" << add << "123456" << "" << false << true;
    // Same window and same typing, but the focus is on the cancel button, so Enter must press that
    // button and not the default one: the window closes and nothing is added.
    QTest::newRow("frmAddItem, 取消")  << "Ctrl+N" << add << "123456" << "cmdcancle" << true << false;
    QTest::newRow("frmQuickAdd")       << "Ctrl+Shift+N" << QStringList {"Textqqhao", "CmdQuickAdd"} << "a654321" << "" << false << true;
    // Enter runs the search and keeps the window open. It changes no customer, so its effect is
    // checked separately at the end of the test, by the list shown.
    QTest::newRow("frmFind")           << "Ctrl+F" << QStringList {"Text1", "Command1"} << "Tom" << "" << false << false;
    QTest::newRow("frmEditBeizhu")     << "F2" << QStringList {"Text1", "cmdEditBeizhu"} << "x" << "" << true << true;
    QTest::newRow("frmFenzu")          << "mnuEditfenzu" << QStringList {"Combo1", "Command1"} << "x" << "" << true << true;
    QTest::newRow("frmEditRevenue")    << "mnuEditRevenue" << QStringList {"Combo1", "Command1"} << "9" << "" << true << true;
    // Tab steps through the picker's six fields (year to second) before it leaves.
    QTest::newRow("frmEditRemind")     << "mnuEditRemind" << (QStringList(6, "DTPicker1") << "Command1") << "" << "" << true << true;
    // Typing and Enter must neither change the customer nor close this window.
    QTest::newRow("frmDetail")         << "Return" << QStringList {"Text1", "Text2", "Text3", "Text4", "Text5"} << "x" << "" << false << false;
    QTest::newRow("frmAbout")          << "mnuabout" << QStringList {"cmdOK"} << "" << "" << true << false;
    // clang-format on
}

void TestKeys::dialogs_tabFollowsTheLayoutEnterConfirmsEscCancels()
{
    QFETCH(QString, opener);
    QFETCH(QStringList, tabOrder);
    QFETCH(QString, typed);
    QFETCH(QString, focusBeforeEnter);
    QFETCH(bool, enterCloses);
    QFETCH(bool, enterWrites);

    Harness h(fixture());
    prepare(h, QStringLiteral("ListView1"), 1);
    // Cuts the tag at the comma, so "frmAddItem, 取消" gives "frmAddItem".
    const QString name = QString::fromUtf8(QTest::currentDataTag()).section(QLatin1Char(','), 0, 0);
    // Opens the window under test and returns it once active, or null if any step fails, which the
    // caller checks. It is used twice, so it first gives the main window the keyboard back.
    auto open = [&]() -> QWidget * {
        if (!showActive(h.window.get()))
            return nullptr;
        openWith(h, opener);
        // A window closed a moment ago may not be gone yet: the one shown is the one.
        for (QWidget *dialog : h.window->findChildren<QWidget *>(name))
            if (dialog->isVisible())
                return waitActive(dialog) ? dialog : nullptr;
        return nullptr;
    };
    // Sends the text one key at a time to whatever has the focus in the dialog. Each character
    // goes through Latin-1, so `text` must hold only such characters.
    auto type = [](QWidget *dialog, const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(dialog->windowHandle(), c.toLatin1());
    };

    // Tab goes round the window as it reads, from the box the window opens with.
    QPointer<QWidget> dialog = open();
    QVERIFY(dialog);
    // Waits, because the focus settles only after the window has become active.
    QTRY_COMPARE(focusName(), tabOrder.first());
    // Runs one step past the last control, and the modulo turns that step into the first name.
    // With two controls, i = 1 expects index 1 and i = 2 expects index 0, which proves that Tab
    // comes round.
    for (qsizetype i = 1; i <= tabOrder.size(); ++i) {
        press(dialog, QKeyCombination(Qt::Key_Tab));
        QCOMPARE(focusName(), tabOrder.at(i % tabOrder.size()));
    }

    // Esc closes without writing anything.
    const QString before = tableText(h.table);
    type(dialog, typed);
    press(dialog, QKeyCombination(Qt::Key_Escape));
    // The pointer is a QPointer and turns null if closing destroys the window, so a destroyed
    // window and a merely hidden one both count as closed.
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QCOMPARE(tableText(h.table), before);
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 0);

    // Enter confirms (or presses the button that has the focus).
    dialog = open();
    QVERIFY(dialog);
    type(dialog, typed);
    if (!focusBeforeEnter.isEmpty()) {
        dialog->findChild<QWidget *>(focusBeforeEnter)->setFocus();
        QTRY_COMPARE(focusName(), focusBeforeEnter);
    }
    press(dialog, QKeyCombination(Qt::Key_Return));
    // No message may appear, so each row's typed text must be input that its window accepts
    // without complaint.
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 0);
    // Compares "the table changed" with the expected flag, so it also catches a window that writes
    // when it should not.
    QCOMPARE(tableText(h.table) != before, enterWrites);
    // Closing may take effect a little later and is waited for, while a window that has to stay
    // open is checked at once.
    if (enterCloses)
        QTRY_VERIFY(!dialog || !dialog->isVisible());
    else
        QVERIFY(dialog && dialog->isVisible());
    if (name == QLatin1String("frmFind"))
        QCOMPARE(h.window->workspace().visibleList(), h.list("ListView2"));
}

void TestKeys::viewButtons_showWhichListIsVisible()
{
    Harness h(fixture());
    QVERIFY(showActive(h.window.get()));
    // Returns the names of all the view buttons that are down, not just the first. Comparing with
    // a one-name list thus fails both when two are down and when none is.
    auto down = [&h]() {
        QStringList names;
        for (const char *name : {"cmdhome", "cmdfind", "cmdTodo"}) {
            auto *button = h.window->findChild<QToolButton *>(QLatin1String(name));
            if (button->isChecked())
                names << QLatin1String(name);
        }
        return names;
    };
    QCOMPARE(down(), QStringList {"cmdhome"});
    h.click("cmdTodo");
    QCOMPARE(down(), QStringList {"cmdTodo"});
    h.click("cmdTodo"); // clicked again, it stays down: the list is still shown
    QCOMPARE(down(), QStringList {"cmdTodo"});
    h.click("cmdfind"); // the find dialog opens; the to-do list is still the one shown
    QCOMPARE(down(), QStringList {"cmdTodo"});
    h.window->workspace().runFind(QString()); // no keyword: the list stays
    QCOMPARE(down(), QStringList {"cmdTodo"});
    // Only now, with a keyword, does the results list appear, so the find button goes down at this
    // point and not when its dialog opened.
    h.window->workspace().runFind(QStringLiteral("Tom"));
    QCOMPARE(down(), QStringList {"cmdfind"});
    // The find dialog opened above is still there. It is closed and the main window activated so
    // that F5 goes to the window.
    testing::latestWindow<find::FindDialog>(*h.window, "frmFind")->close();
    QVERIFY(showActive(h.window.get()));
    press(h.window.get(), QKeyCombination(Qt::Key_F5));
    QCOMPARE(down(), QStringList {"cmdhome"});
    // Home is already shown, and clicking its button again must not let it come up.
    h.click("cmdhome");
    QCOMPARE(down(), QStringList {"cmdhome"});
    QVERIFY(waitActive(h.window.get()));
    press(h.window.get(), QKeyCombination(Qt::Key_F6));
    QCOMPARE(down(), QStringList {"cmdTodo"});
    // The captions stay as they are.
    QCOMPARE(h.window->findChild<QToolButton *>(QStringLiteral("cmdfind"))->text(), QStringLiteral("查找"));
    QCOMPARE(h.window->findChild<QToolButton *>(QStringLiteral("cmdTodo"))->text(), QStringLiteral("待办"));
}

void TestKeys::keys_shownInTheMenusAndTooltips()
{
    Harness h(fixture());
    // shortcut() gives only the first of an action's keys; a second one, such as the other redo
    // key, is checked further down. PortableText keeps the text the same on every platform and in
    // every language.
    auto key = [&h](const char *action) {
        return h.window->findChild<QAction *>(QLatin1String(action))->shortcut().toString(QKeySequence::PortableText);
    };
    // clang-format off
    const std::pair<const char *, const char *> shown[] = {
        {"mnuAddQQ", "Ctrl+N"}, {"mnuQuickAdd", "Ctrl+Shift+N"}, {"mnuExportXlsx", "Ctrl+Shift+E"},
        {"mnuExit", "Ctrl+Q"}, {"mnuhelp", "F1"}, {"mnuUndo", "Ctrl+Z"}, {"mnuRedo", "Ctrl+Y"},
        {"mnuDetail", "Enter"}, {"mnuEditBeizhu", "F2"}, {"mnuseletedelete", "Del"},
    };
    // These buttons carry their key only in the tooltip. F5, F6 and Ctrl+F belong to no menu item,
    // so this is where they are checked as text.
    const std::pair<const char *, const char *> tooltips[] = {
        {"cmdAdd", "Ctrl+N"}, {"CmdQuickAdd1", "Ctrl+Shift+N"}, {"cmdhome", "F5"}, {"cmdfind", "Ctrl+F"},
        {"cmdTodo", "F6"}, {"cmddeleteitem", "Del"}, {"cmdExit", "Ctrl+Q"},
    };
    // clang-format on
    for (const auto &[action, text] : shown)
        QCOMPARE(key(action), QLatin1String(text));
    for (const auto &[button, text] : tooltips) {
        const QString tip = h.window->findChild<QToolButton *>(QLatin1String(button))->toolTip();
        // The key must stand at the very end in brackets, as in " (Ctrl+N)". On failure the actual
        // tooltip is printed.
        QVERIFY2(tip.endsWith(QStringLiteral(" (%1)").arg(QLatin1String(text))), qPrintable(tip));
    }
    // The menus keep exactly their items; the window's other keys are in no menu.
    QStringList manage;
    // Separators are written as "-", so the comparison covers the grouping and the order of the
    // items as well as their names.
    for (const QAction *a : h.window->findChild<QMenu *>(QStringLiteral("mnuManage"))->actions())
        manage << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    QCOMPARE(manage,
             (QStringList {"mnuAddQQ", "mnuQuickAdd", "mnuImport", "mnuExportXlsx", "mnuExportCsv", "mnuExportDataFile",
                           "-", "mnuUndo", "mnuRedo", "mnuHistory", "mnuStats", "mnuToday", "-", "mnuTeamConnect",
                           "mnuTeamDisconnect", "-", "mnuAutostart", "-", "mnuExit"}));
    // The second key of the redo item. value(1) gives an empty sequence if there is none, so the
    // check fails cleanly instead of reading past the end.
    QCOMPARE(h.window->findChild<QAction *>(QStringLiteral("mnuRedo"))->shortcuts().value(1),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    for (const char *name : {"keyFind", "keyHome", "keyTodo", "keyMenuBar"})
        for (const QMenu *menu : h.window->findChildren<QMenu *>())
            QVERIFY(!menu->actions().contains(h.window->findChild<QAction *>(QLatin1String(name))));
}

void TestKeys::screenReader_namesEveryControlAndCountsTheRows()
{
    Harness h(fixture());
    prepare(h, QStringLiteral("ListView1"), 1);
    // clang-format off
    const std::pair<const char *, const char *> named[] = {
        {"cmdAdd", "添加"}, {"CmdQuickAdd1", "快捷添加"}, {"cmdhome", "主页"}, {"cmdfind", "查找"},
        {"cmdTodo", "待办"}, {"cmduploaddata", "备份"}, {"cmddeleteitem", "删除"}, {"cmdExit", "退出"},
        {"ListView1", "全部客户"}, {"ListView2", "查找结果"}, {"ListView3", "待办"},
    };
    // clang-format on
    for (const auto &[control, spoken] : named)
        QCOMPARE(spokenName(h.window->findChild<QWidget *>(QLatin1String(control))), QString::fromUtf8(spoken));

    // The lists tell their row count, and keep telling it as rows come and go.
    ReportList *all = h.list("ListView1");
    // Returns the spoken description, or a sentence no expected text can match if the accessible
    // table and the list's model disagree on the row count. One comparison at the call thus covers
    // both.
    auto count = [](ReportList *list) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(list);
        const QString description = accessible->text(QAccessible::Description);
        if (accessible->tableInterface()->rowCount() != list->model()->rowCount())
            return QStringLiteral("table interface disagrees");
        return description;
    };
    QCOMPARE(count(all), QStringLiteral("共 6 条记录"));
    // Removes rows 0 and 2 from the table itself, with no key or command, so 6 - 2 = 4 must reach
    // the description through the model.
    h.table.removeRows({0, 2});
    QCOMPARE(count(all), QStringLiteral("共 4 条记录"));
    press(h.window.get(), QKeyCombination(Qt::Key_F6));
    // The to-do list had four rows before the removal, so one of the two removed customers was in
    // it.
    QCOMPARE(count(h.list("ListView3")), QStringLiteral("共 3 条记录"));
    h.window->workspace().runFind(QStringLiteral("Tom"));
    QCOMPARE(count(h.list("ListView2")), QStringLiteral("共 1 条记录"));

    // Every box of every dialog is named by its label.
    QVERIFY(showActive(h.window.get()));
    // Back to the full list with a current row, because editing a remark, group, revenue or
    // reminder and showing the details work on a chosen customer.
    press(h.window.get(), QKeyCombination(Qt::Key_F5));
    h.list("ListView1")->makeCurrent(0);
    // All the dialogs are opened and left open side by side, so the loop below can walk them in
    // one go; it requires each of them to be visible.
    for (const char *opener :
         {"mnuAddQQ", "mnuQuickAdd", "mnuEditBeizhu", "mnuEditfenzu", "mnuEditRevenue", "mnuEditRemind", "mnuDetail"})
        h.window->findChild<QAction *>(QLatin1String(opener))->trigger();
    h.click("cmdfind");
    int boxes = 0;
    for (QWidget *dialog : h.window->findChildren<QDialog *>()) {
        QVERIFY(dialog->isVisible());
        for (QWidget *box : dialog->findChildren<QWidget *>()) {
            // Keeps only visible input controls: line edits, combo boxes, multi-line edits and
            // spin boxes, which include the date picker. Buttons and labels are not counted.
            if (!box->isVisible()
                || !(qobject_cast<QLineEdit *>(box) || qobject_cast<QComboBox *>(box)
                     || qobject_cast<QPlainTextEdit *>(box) || qobject_cast<QAbstractSpinBox *>(box)))
                continue;
            ++boxes;
            QVERIFY2(!spokenName(box).isEmpty(),
                     qPrintable(dialog->objectName() + QLatin1Char('/') + box->objectName()));
            // A label's text may end in a full-width colon, which must not become part of the
            // spoken name.
            QVERIFY2(!spokenName(box).endsWith(u'：'), qPrintable(spokenName(box)));
        }
    }
    // One term for each dialog, in the order opened, with the find dialog last: 16 boxes. It is a
    // lower bound because the line edit inside a combo box or date picker can be counted beside
    // its owner. Without it the loop would also pass having found nothing.
    QVERIFY(boxes >= 5 + 1 + 1 + 1 + 1 + 1 + 5 + 1);
    QCOMPARE(spokenName(h.window->findChild<QWidget *>(QStringLiteral("CBoxqqhao"))), QStringLiteral("QQ号"));
}

void TestKeys::reminderWindow_keysMoveAsClicksAndEscCloses()
{
    // Two customers with the same reminder time, so that both are due together and the window has
    // two rows to move between.
    Harness h(gbLines({QStringLiteral("\t甲\t10001\t\t\t\t\t\t2014-3-1 9:05:08"),
                       QStringLiteral("\t乙\t10002\t\t\t\t\t\t2014-3-1 9:05:08")}));
    QVERIFY(showActive(h.window.get()));
    // The fake clock is set to the very second of the reminders and the check is called directly,
    // so the test does not wait for a timer or depend on the real time.
    h.fakes.clock.set(QDateTime(QDate(2014, 3, 1), QTime(9, 5, 8)));
    h.window->reminders().check();
    remind::ReminderWindow *window = testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind");
    QVERIFY(window && waitActive(window));
    QCOMPARE(window->list()->accessibleName(), QStringLiteral("到期提醒"));
    window->list()->setFocus();
    // From row 0, End goes to row 1 and the panel reads 2; Up goes back to row 0 and it reads 1.
    window->list()->makeCurrent(0);
    press(window, QKeyCombination(Qt::Key_End));
    QCOMPARE(window->panel(3)->text(), QStringLiteral("所选记录：2"));
    press(window, QKeyCombination(Qt::Key_Up));
    QCOMPARE(window->panel(3)->text(), QStringLiteral("所选记录：1"));
    press(window, QKeyCombination(Qt::Key_Escape));
    QTRY_VERIFY(!testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")
                || !testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")->isVisible());
}

void TestKeys::outsideChange_noStrayKeyChooses_data()
{
    // Key and modifiers are stored as plain integers and cast back to their Qt types in the test.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("tabFirst"); // Tab from 稍后再说 to the first choice, then the key
    // The dialog comes up by itself two seconds after an edit, while the user may
    // be typing in the list (space ticks) or a box: no key meant for them chooses
    // (at most it puts the choice off, 稍后再说). A choice the user moved to is one.
    QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false;
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    // The keypad's Enter has its own key code and carries the keypad modifier, so it is tried
    // apart from Return.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier) << false;
    QTest::newRow("Shift+space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
    // The one row in which a choice is really made: the user has moved to the merge button, so
    // Space must press it.
    QTest::newRow("Tab, then space: 合并进来") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
}

void TestKeys::outsideChange_noStrayKeyChooses()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, tabFirst);
    Harness h(gbLines({QStringLiteral("\t张三\t10001\t\t\t\t\t\t\t\t")}));
    QVERIFY(showActive(h.window.get()));
    const QByteArray outsider = gbLines({QStringLiteral("\t外来\t20002\t\t\t\t\t\t\t\t")});
    QFile f(h.dataPath());
    // Appends a customer to the data file directly, as another program would, while the window
    // still holds the single customer it loaded.
    QVERIFY(f.open(QIODevice::Append) && f.write(outsider) == outsider.size());
    f.close();
    // The file as the outsider left it. Until a choice is made, it must stay exactly like this,
    // byte for byte.
    const QByteArray theirs = readAll(h.dataPath());
    // Gives the program a change of its own to save, so that its autosave meets the outside
    // change.
    h.table.setCell(0, Column::Remark, u"我的");
    // Saving is started by hand and waited for, instead of leaving it to the two-second delay.
    h.window->runAutosave();
    h.window->waitForAutosave();
    mainwin::OutsideChangeDialog *dialog = nullptr;
    // The assignment is part of the retried condition, so the window is looked up again at each
    // try until it exists and is visible.
    QTRY_VERIFY((dialog = testing::latestWindow<mainwin::OutsideChangeDialog>(*h.window, "frmOutsideChange"))
                && dialog->isVisible());
    QVERIFY(waitActive(dialog));
    if (tabFirst) {
        press(dialog, QKeyCombination(Qt::Key_Tab));
        QCOMPARE(focusName(), QStringLiteral("cmdMerge"));
        press(dialog, QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key)));
        QTRY_VERIFY(!dialog->isVisible());
        // Merging keeps both sides: the loaded customer plus the appended one make 2 rows. The
        // checks below describe an unmade choice, so this case returns here.
        QCOMPARE(h.table.rowCount(), qsizetype(2));
        return;
    }
    // Sent to the focused widget itself, so the key meets whichever control the dialog gave the
    // focus when it came up.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Nothing was chosen if all three hold: the table still has only its own customer, the file is
    // unchanged, and the keeper still reports an outside change to be settled.
    QCOMPARE(h.table.rowCount(), qsizetype(1));
    QCOMPARE(readAll(h.dataPath()), theirs);
    QVERIFY(h.window->dataKeeper()->outsideChanged());
    dialog->findChild<QPushButton *>(QStringLiteral("cmdLater"))->click();
}

void TestKeys::teamConnect_keyboardStaysWhereItWasAfterATest()
{
    // The dialog takes no input while it connects; once the answer is shown, the
    // keyboard is where the user left it, not nowhere.
    Harness h(gbLines({QStringLiteral("\t甲\t10001")}));
    QVERIFY(showActive(h.window.get()));
    h.window->connectTeam();
    mainwin::TeamConnectDialog *dialog = testing::latestWindow<mainwin::TeamConnectDialog>(*h.window, "frmTeamConnect");
    QVERIFY(dialog && waitActive(dialog));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtHost"))->setText(QStringLiteral("127.0.0.1"));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtPort"))->setText(QStringLiteral("1")); // nothing listens
    // The button is given the focus as if by Tab and pressed with Space, so there is a definite
    // place for the keyboard to come back to.
    dialog->findChild<QPushButton *>(QStringLiteral("cmdTest"))->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focusName(), QStringLiteral("cmdTest"));
    press(dialog, QKeyCombination(Qt::Key_Space));
    // The answer arrives through the event loop, so it is waited for. If the text never appears,
    // the failure prints what the dialog showed instead.
    QTRY_VERIFY2(dialog->resultText().contains(QStringLiteral("连接失败")), qPrintable(dialog->resultText()));
    // Retried as well, since the focus may return a moment after the result is shown.
    QTRY_COMPARE(focusName(), QStringLiteral("cmdTest"));
    press(dialog, QKeyCombination(Qt::Key_Escape));
    QTRY_VERIFY(!testing::latestWindow<mainwin::TeamConnectDialog>(*h.window, "frmTeamConnect"));
}

// Supplies main() with a QApplication, which widgets need, and runs the slots of TestKeys. The
// class is declared in a .cpp file, so the code moc generates for it has to be included below.
QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
