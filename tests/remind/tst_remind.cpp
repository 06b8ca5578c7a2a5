// Reminders: the per-second check over an injected clock, the reminder window,
// the reminder editor, putting reminders off and 今日提醒.
#include "entry/DetailWindow.h"
#include "history/UndoStack.h"
#include "mainwin/ConflictDialog.h"
#include "platform/Twips.h"
#include "remind/DueReminderModel.h"
#include "remind/DueReminders.h"
#include "remind/OverdueNotice.h"
#include "remind/ReminderEditor.h"
#include "remind/ReminderWindow.h"
#include "remind/Snooze.h"
#include "remind/TodayWindow.h"
#include "store/UserStep.h"
#include "support/MainWindowHarness.h"
#include "support/X11Properties.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <sys/stat.h>

using namespace testing;
using store::Column;
using View = MainWindow::View;

namespace {

// Every day given here falls in March 2014, and milliseconds are zero, so at(1, 9, 5, 8) is the
// moment that a cell writes as 2014-3-1 9:05:08.
QDateTime at(int day, int h, int m, int s)
{
    return QDateTime(QDate(2014, 3, day), QTime(h, m, s));
}

// Builds one customer per entry, numbered from zero: entry 2 becomes 客2 with the QQ number 10003.
// The reminder is the ninth tab-separated field, and an empty entry still gives a customer, only
// without a reminder, so table rows and list indexes stay equal.
QByteArray withReminders(const QStringList &times)
{
    QStringList lines;
    // Each arg() fills the lowest marker still left, so the index, the number and the time must be
    // passed in this order.
    for (int i = 0; i < times.size(); ++i)
        lines << QStringLiteral("\t客%1\t%2\t备注%1\t组%1\t\t\t\t%3").arg(i).arg(10001 + i).arg(times[i]);
    return gbLines(lines);
}

// Runs one check by hand at a chosen moment. The clock has to be set first because the check reads
// it, and the distance between two ticks is whatever the test picks, without any waiting.
void tick(Harness &h, const QDateTime &now)
{
    h.fakes.clock.set(now);
    h.window->reminders().check();
}

/// Chooses how long to put off in the 稍后提醒 menu of `window`.
void chooseSnooze(QWidget *window, int minutes)
{
    // A failed QVERIFY here leaves only this helper. The failure is recorded, but the calling test
    // goes on with its next line.
    auto *button = window->findChild<QPushButton *>(QStringLiteral("cmdSnooze"));
    QVERIFY(button && button->menu());
    // Any negative number picks the entry for tomorrow: -1 looks for mnuSnoozeTomorrow, 10 for
    // mnuSnooze10.
    const QString name
        = QStringLiteral("mnuSnooze%1").arg(minutes < 0 ? QStringLiteral("Tomorrow") : QString::number(minutes));
    QAction *action = button->menu()->findChild<QAction *>(name);
    QVERIFY(action);
    action->trigger();
}

// Replaces the selection with whole rows, without moving the current row. An empty list leaves
// nothing selected, which the reminder window takes as every row.
void selectRows(ReportList *list, const QList<int> &rows)
{
    list->clearSelection();
    for (const int r : rows)
        list->selectionModel()->select(list->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The cells come in table order, whatever order a list shows them in, and exactly as stored, so
// padding and the raised text are compared too.
QStringList reminderCells(const store::CustomerTable &table)
{
    QStringList cells;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        cells << table.cell(r, Column::RemindAt).toString();
    return cells;
}

} // namespace

// A slot ending in _data fills the rows for the test of the same name, which then runs once per
// row. Tests that need a main window build their own Harness, so no table, clock or undo step
// passes from one to the next.
class TestRemind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void check_data();
    void check();
    void dueWhileTheWindowIsOpen_joinsIt();
    void window_listsMarksAndSorts();
    void window_isFixedAndShowsAllSixColumns();
    void editor_data();
    void editor();
    void editor_startsAtNowAndKeepsItsValueWhenRaised();
    void soundFile_dataDirectoryFirst();
    void soundFile_oddEntryInDataDirectory_data();
    void soundFile_oddEntryInDataDirectory();
    void snooze_writesTheNewTimeAsOneStep();
    void window_snoozes_data();
    void window_snoozes();
    void window_snoozeOverAReminderSetMeanwhile_asks();
    void reader_data();
    void reader();
    void today_listsByGroup();
    void today_opensAndActsOnTheSelectedRows();
    void today_keys();
};

void TestRemind::check_data()
{
    QTest::addColumn<QStringList>("times"); // reminder cells, one customer each
    QTest::addColumn<QList<QDateTime>>("ticks"); // the clock at each tick
    // The order matters: customers raised by an earlier tick stand before those of a later one,
    // whatever their place in the table.
    QTest::addColumn<QList<int>>("raised"); // customers raised, in list order
    // A sound belongs to a tick that raises something, not to a customer. In "an hour asleep" the
    // first tick at 10:00:00 raises two customers with one sound, the repeated second and the step
    // back raise nothing, and 10:00:01 brings the second sound.
    QTest::addColumn<int>("sounds");

    // The tick at 9:05:07 must stay silent; with one sound in total, raising early and again on
    // time would fail.
    QTest::newRow("exact second") << QStringList {"2014-3-1 9:05:08"}
                                  << QList<QDateTime> {at(1, 9, 5, 7), at(1, 9, 5, 8)} << QList<int> {0} << 1;
    // No tick falls on 9:05:08, so comparing the time with the current second alone would lose it.
    // The check has to look at everything after the last tick up to this one.
    QTest::newRow("a skipped second is caught up")
        << QStringList {"2014-3-1 9:05:08"} << QList<QDateTime> {at(1, 9, 5, 7), at(1, 9, 5, 9)} << QList<int> {0} << 1;
    // The customer between the two has no reminder and must be neither listed nor written to.
    QTest::newRow("two in one second, one sound") << QStringList {"2014-3-1 9:05:08", "", "2014-3-1 9:05:08"}
                                                  << QList<QDateTime> {at(1, 9, 5, 8)} << QList<int> {0, 2} << 1;
    // The padded text names the same moment, but reminders are matched by their exact written
    // form, so the cell is left as it is.
    QTest::newRow("another form never matches")
        << QStringList {"2014-03-01 09:05:08"} << QList<QDateTime> {at(1, 9, 5, 7), at(1, 9, 5, 8)} << QList<int> {}
        << 0;
    // A time of 0:00:00 is stored without its time part, so "2014-3-2" is due in the first second
    // of that day.
    QTest::newRow("midnight is the date alone")
        << QStringList {"2014-3-2"} << QList<QDateTime> {at(1, 23, 59, 59), at(2, 0, 0, 0)} << QList<int> {0} << 1;
    // 9:05:00 lies seconds before the first tick at 9:05:07. Checking starts there and does not
    // reach back for older times.
    QTest::newRow("a time already past is never raised")
        << QStringList {"2014-3-1 9:05:00"} << QList<QDateTime> {at(1, 9, 5, 7), at(1, 9, 5, 8)} << QList<int> {} << 0;
    // After the step back to 9:00:00 the check counts from there. 9:00:01 is raised although the
    // clock had already passed it once, while 9:03:00 is not, because the last tick has not
    // reached it.
    QTest::newRow("clock set back starts afresh")
        << QStringList {"2014-3-1 9:03:00", "2014-3-1 9:00:01"}
        << QList<QDateTime> {at(1, 9, 5, 7), at(1, 9, 0, 0), at(1, 9, 0, 1)} << QList<int> {1} << 1;
    // The first tick raises customer 2 at its own second. The next one, two days later, covers
    // March 2 12:00:00 but not March 4 8:00:00, which gives the order 2, 0 and two sounds.
    QTest::newRow("a long gap looks at every time in it")
        << QStringList {"2014-3-2 12:00:00", "2014-3-4 8:00:00", "2014-3-1 9:05:07"}
        << QList<QDateTime> {at(1, 9, 5, 7), at(3, 9, 0, 0)} << QList<int> {2, 0} << 2;
    // The machine slept for an hour: what came due meanwhile is raised once on
    // waking, also when the clock settles a second back or ticks twice in a second.
    QTest::newRow("an hour asleep") << QStringList {"2014-3-1 9:30:00", "2014-3-1 10:00:00", "2014-3-1 10:00:01",
                                                    "2014-3-1 8:59:59"}
                                    << QList<QDateTime> {at(1, 9, 0, 0), at(1, 10, 0, 0), at(1, 10, 0, 0),
                                                         at(1, 9, 59, 59), at(1, 10, 0, 1)}
                                    << QList<int> {0, 1, 2} << 2;
    // Raising overwrites the cell with this text. It cannot be read as a time, and that is what
    // keeps a reminder from ringing twice.
    QTest::newRow("raised text stays raised")
        << QStringList {"已提醒"} << QList<QDateTime> {at(1, 9, 5, 7), at(1, 9, 5, 8)} << QList<int> {} << 0;
}

void TestRemind::check()
{
    QFETCH(QStringList, times);
    QFETCH(QList<QDateTime>, ticks);
    QFETCH(QList<int>, raised);
    QFETCH(int, sounds);

    Harness h(withReminders(times));
    for (const QDateTime &t : ticks)
        tick(h, t);

    // The lookup gives null when no such window was opened, which is the expected result for rows
    // that raise nobody.
    remind::ReminderWindow *window = testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind");
    QCOMPARE(window != nullptr, !raised.isEmpty());
    QCOMPARE(h.fakes.sound.played.size(), sounds);
    QStringList listed;
    // The QQ number in column 2 identifies the customer: 10001 plus the index in the times list.
    if (window)
        for (int r = 0; r < window->list()->model()->rowCount(); ++r)
            listed << window->list()->model()->index(r, 2).data().toString();
    QStringList expected;
    for (const int i : raised)
        expected << QString::number(10001 + i);
    QCOMPARE(listed, expected);
    // Customers that were not raised must keep their text to the letter, including forms the check
    // cannot read.
    for (int i = 0; i < times.size(); ++i)
        QCOMPARE(h.table.cell(i, Column::RemindAt).toString(),
                 raised.contains(i) ? QStringLiteral("已提醒") : times[i]);
}

// The two reminders are one second apart, so the second comes due while the window of the first is
// still showing.
void TestRemind::dueWhileTheWindowIsOpen_joinsIt()
{
    Harness h(withReminders({"2014-3-1 9:05:08", "2014-3-1 9:05:09"}));
    tick(h, at(1, 9, 5, 8));
    remind::ReminderWindow *window = testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind");
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->panel(2)->text(), QStringLiteral("总客户数：1"));
    tick(h, at(1, 9, 5, 9));
    // The same window object has to take the second customer; another one on top would split the
    // list.
    QCOMPARE(testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind"), window);
    QCOMPARE(window->list()->model()->rowCount(), 2);
    QCOMPARE(window->panel(2)->text(), QStringLiteral("总客户数：2"));
    QCOMPARE(h.fakes.sound.played.size(), 2);
    QCOMPARE(h.table.cell(1, Column::RemindAt), QStringLiteral("已提醒"));

    // Closed, the next reminder opens a fresh window with only its customer.
    h.table.setCell(0, Column::RemindAt, u"2014-3-1 9:05:11");
    window->close();
    // The closed window may be destroyed later or merely hidden, so either state ends the wait.
    QTRY_VERIFY(!testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")
                || !testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")->isVisible());
    tick(h, at(1, 9, 5, 11));
    QVERIFY(testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind") != window);
    QCOMPARE(testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")->list()->model()->rowCount(), 1);
}

void TestRemind::window_listsMarksAndSorts()
{
    // Both customers are due in the same second but differ in every column shown, so a swapped
    // column cannot go unnoticed. Only the first carries a mark in the table.
    Harness h(gbLines({QStringLiteral("√\t张三\t12345\t回访\t北京\t100\t\t\t2014-3-1 9:05:08"),
                       QStringLiteral("\t李四\t67890\t报价\t上海\t200\t\t\t2014-3-1 9:05:08")}));
    tick(h, at(1, 9, 5, 8));
    remind::ReminderWindow *window = testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind");
    QCOMPARE(window->windowTitle(), QStringLiteral("提醒"));
    ReportList *list = window->list();
    QStringList headers;
    for (int c = 0; c < list->model()->columnCount(); ++c)
        headers << list->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList {"序号", "昵称", "QQ号码", "备注", "时间", "提醒"}));
    QStringList first;
    for (int c = 0; c < 6; ++c)
        first << list->model()->index(0, c).data().toString();
    // The window shows the time that came due, although the table cell reads 已提醒 by now. The last
    // column, headed 提醒, holds the fifth field of the customer's line, here 北京.
    QCOMPARE(first, (QStringList {"√", "张三", "12345", "回访", "2014-3-1 9:05:08", "北京"}));

    window->show();
    // The click on row index 1 makes the panel read 2, the row's position counted from one.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 1)).center());
    QCOMPARE(window->panel(3)->text(), QStringLiteral("所选记录：2"));
    // A double click sets the mark and the next one takes it off. A removed mark is a single
    // blank, not an empty text.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 1)).center());
    QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("√"));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 1)).center());
    QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral(" "));
    QCOMPARE(h.table.cell(1, Column::Status), QString()); // the customer is untouched

    QHeaderView *header = list->horizontalHeader();
    // Clicks four pixels inside the left edge of a section. The viewport position is used so that
    // the point stays right when the header is scrolled.
    auto clickHeader = [&](int c) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(c) + 4, 4));
    };
    clickHeader(2); // descending first
    QCOMPARE(list->model()->index(0, 2).data().toString(), QStringLiteral("67890"));
    // A second click on the same heading turns the order round, from 67890 first to 12345 first.
    clickHeader(2);
    QCOMPARE(list->model()->index(0, 2).data().toString(), QStringLiteral("12345"));

    // The right button selects the row under it and opens no menu.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, list->visualRect(list->model()->index(1, 1)).center());
    // The list was sorted by the clicks above, so this checks the row under the pointer in the
    // order now shown.
    QCOMPARE(list->currentRow(), 1);
    QVERIFY(!h.window->findChild<QMenu *>(QStringLiteral("mnuPop"))->isVisible());
}

void TestRemind::window_isFixedAndShowsAllSixColumns()
{
    // Enough customers due at once for a vertical scroll bar, with long remarks.
    const QString due = QStringLiteral("2026-12-14 23:59:59");
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("\t客户%1\t%2\t%3\t分组名称%1\t\t\t\t%4")
                     .arg(i)
                     .arg(100000001 + i)
                     .arg(QString(40, QChar(u'长')), due);
    Harness h(gbLines(lines));
    // The checks below measure laid-out widgets and ask the window manager, so both windows must
    // really be on screen first.
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    // One tick jumps years ahead and raises all twelve customers at once.
    tick(h, QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)));
    remind::ReminderWindow *window = testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind");
    QVERIFY(QTest::qWaitForWindowExposed(window));
    ReportList *list = window->list();
    QCOMPARE(list->model()->rowCount(), 12);
    QCOMPARE(list->model()->index(0, 4).data().toString(), due);

    // A fixed dialog: no minimise or maximise box, and the user cannot resize it.
    QCOMPARE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint), Qt::WindowFlags());
    // Equal minimum and maximum sizes are what fixes a widget's size in Qt.
    QCOMPARE(window->minimumSize(), window->maximumSize());

    // All six columns fit beside the vertical scroll bar, the due time whole and
    // every heading readable: the remark gives up the width.
    QTRY_VERIFY(list->verticalScrollBar()->isVisible());
    // Column widths settle only after the scroll bar has taken its share of the viewport, hence
    // the retry. A maximum of 0 means there is nothing to scroll sideways.
    QTRY_COMPARE(list->horizontalScrollBar()->maximum(), 0);
    QHeaderView *header = list->horizontalHeader();
    const QAbstractItemView *view = list; // where the column's size hint is public
    // The right edge of the last column must lie inside the viewport, which is already narrower by
    // the vertical scroll bar.
    QVERIFY(header->sectionViewportPosition(5) + header->sectionSize(5) <= list->viewport()->width());
    // The size hint is the width the cells ask for, so a column at least that wide shows the due
    // time without cutting it.
    QVERIFY(list->columnWidth(4) >= view->sizeHintForColumn(4));
    for (int column = 0; column < 6; ++column)
        QVERIFY2(list->columnWidth(column) >= header->sectionSizeHint(column),
                 qPrintable(list->model()->headerData(column, Qt::Horizontal).toString()));

    // The remaining checks read X11 window properties, so on another platform the test ends here
    // with the layout already checked.
    if (!onX11())
        return;
    // What the window is asked for (Motif hints: functions and decorations without
    // minimise 0x8/0x20 or maximise 0x10/0x40), and what the window manager then
    // offers: no maximising and no resizing. (Openbox keeps minimising for every
    // window whatever the hints say.)
    const QStringList motif = xprop(window, "_MOTIF_WM_HINTS").section(QLatin1Char('='), 1).split(QLatin1Char(','));
    QCOMPARE(motif.size(), 5);
    // 0x18 joins minimise 0x8 and maximise 0x10, and 0x60 below joins 0x20 and 0x40. Masking
    // leaves the other bits free to take any value.
    QCOMPARE(motif[1].trimmed().toUInt(nullptr, 16) & 0x18, 0u);
    QCOMPARE(motif[2].trimmed().toUInt(nullptr, 16) & 0x60, 0u);
    // The window manager writes its list of allowed actions on its own time, so the test polls
    // until resizing is gone.
    QTRY_VERIFY2(!x11AllowedActions(window).contains(QStringLiteral("_NET_WM_ACTION_RESIZE")),
                 qPrintable(x11AllowedActions(window).join(u' ')));
    const QStringList actions = x11AllowedActions(window);
    // Finding the close action shows that the list was really read. With an empty list the checks
    // for absent actions would pass without meaning anything.
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(actions.join(u' ')));
    for (const char *action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        QVERIFY2(!actions.contains(QLatin1String(action)), qPrintable(actions.join(u' ')));
}

void TestRemind::editor_data()
{
    QTest::addColumn<int>("view");
    QTest::newRow("all customers") << int(View::All);
    QTest::newRow("to-do") << int(View::Todo);
    QTest::newRow("find results") << int(View::Found);
}

// Sets a reminder through the menu and the dialog from each of three views, then lets it come due.
// The view decides how many customers are written.
void TestRemind::editor()
{
    QFETCH(int, view);
    // 客0 and 客2 share a QQ number.
    Harness h(gbLines({QStringLiteral("\t客0\t111"), QStringLiteral("\t客1\t222"), QStringLiteral("\t客2\t111")}));
    h.window->show();
    if (View(view) == View::Todo)
        h.click("cmdTodo");
    else if (View(view) == View::Found)
        h.window->workspace().runFind(QStringLiteral("客"));
    // The editor writes to the current row of the visible list, so a row must be current before
    // the dialog is confirmed.
    h.window->workspace().visibleList()->makeCurrent(0);
    h.window->findChild<QAction *>(QStringLiteral("mnuEditRemind"))->trigger();
    remind::ReminderEditor *editor = testing::latestWindow<remind::ReminderEditor>(*h.window, "frmEditRemind");
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(editor->picker()->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    editor->picker()->setDateTime(at(5, 14, 30, 0));
    // Taken before confirming, to show afterwards that setting a reminder leaves this panel alone.
    const QString panel3 = h.panel(3);
    editor->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    QTRY_VERIFY(!testing::latestWindow<remind::ReminderEditor>(*h.window, "frmEditRemind"));

    // The picker shows padded fields, 2014-03-05 14:30:00, but the cell must get the unpadded
    // form. The check would never match the padded one.
    const QString text = QStringLiteral("2014-3-5 14:30:00");
    QCOMPARE(h.table.cell(0, Column::RemindAt), text);
    QCOMPARE(h.table.cell(1, Column::RemindAt), QString());
    // In a view every customer with the number gets it; in the list only the row.
    QCOMPARE(h.table.cell(2, Column::RemindAt).toString(), View(view) == View::All ? QString() : text);
    // A reminder does not count as a change to the customer, so the modification time stays empty.
    QCOMPARE(h.table.cell(0, Column::ModifiedAt), QString());
    QCOMPARE(h.panel(3), panel3);
    // And it comes due in that second.
    tick(h, at(5, 14, 29, 59));
    tick(h, at(5, 14, 30, 0));
    QVERIFY(testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind"));
}

// The stored time lies in 2020 and the clock in 2014, so a picker filled from the cell instead of
// the clock would show at once.
void TestRemind::editor_startsAtNowAndKeepsItsValueWhenRaised()
{
    Harness h(withReminders({"2020-1-1 8:00:00"}));
    h.window->workspace().visibleList()->makeCurrent(0);
    // The 640 milliseconds must be dropped; otherwise the comparison with at(1, 9, 5, 7) fails.
    h.fakes.clock.set(QDateTime(QDate(2014, 3, 1), QTime(9, 5, 7, 640)));
    remind::ReminderEditor *editor = h.window->hub().openReminderEditor();
    QCOMPARE(editor->picker()->dateTime(), at(1, 9, 5, 7)); // now, to the second; not the stored time
    editor->picker()->setDateTime(at(9, 10, 0, 0));
    // Asking again returns the open editor, and the value already picked in it is not reset to
    // now.
    QCOMPARE(h.window->hub().openReminderEditor(), editor);
    QCOMPARE(editor->picker()->dateTime(), at(9, 10, 0, 0));

    // No current row: nothing written, the dialog closes.
    h.window->workspace().visibleList()->selectionModel()->clearCurrentIndex();
    editor->confirm();
    QCOMPARE(h.table.cell(0, Column::RemindAt), QStringLiteral("2020-1-1 8:00:00"));
    QTRY_VERIFY(!testing::latestWindow<remind::ReminderEditor>(*h.window, "frmEditRemind"));
}

void TestRemind::soundFile_dataDirectoryFirst()
{
    // The data directory has no sound file at this point, so the path falls back to the one beside
    // the program.
    Harness h(withReminders({"2014-3-1 9:05:08"}));
    const QString besideProgram = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("提醒声音.wav"));
    QCOMPARE(h.window->reminderPresenter().reminderSoundPath(), besideProgram);
    QVERIFY(QFileInfo::exists(besideProgram)); // made by the build
    const QString own = h.dir.filePath(QStringLiteral("提醒声音.wav"));
    // An empty file is enough, because only the choice of the path is tested. The path is worked
    // out anew on each call, so the file counts as soon as it exists.
    QFile(own).open(QIODevice::WriteOnly);
    QCOMPARE(h.window->reminderPresenter().reminderSoundPath(), own);
    tick(h, at(1, 9, 5, 8));
    // The fake player records the path it was given, which ties the path asked for above to the
    // one really used when a reminder rings.
    QCOMPARE(h.fakes.sound.played, QStringList {own});
}

// Each kind is an entry that carries the right name without being a regular file. A plain
// existence test would accept the directory and the FIFO.
void TestRemind::soundFile_oddEntryInDataDirectory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("directory") << QStringLiteral("directory");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("dangling link") << QStringLiteral("link");
}

void TestRemind::soundFile_oddEntryInDataDirectory()
{
    // Something by the sound's name in the data directory that is no sound file:
    // the reminders still ring with the program's own, and nothing waits on a FIFO.
    QFETCH(QString, kind);
    Harness h(withReminders({"2014-3-1 9:05:08"}));
    const QString besideProgram = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("提醒声音.wav"));
    const QString odd = h.dir.filePath(QStringLiteral("提醒声音.wav"));
    if (kind == u"directory")
        QVERIFY(QDir(h.dir.path()).mkdir(QStringLiteral("提醒声音.wav")));
    else if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(h.dir.filePath(QStringLiteral("gone.wav")), odd));
    QCOMPARE(h.window->reminderPresenter().reminderSoundPath(), besideProgram);
    tick(h, at(1, 9, 5, 8));
    QCOMPARE(h.fakes.sound.played, QStringList {besideProgram});
}

// Calls the snooze functions directly, without a window, to fix the time arithmetic, the stored
// text and the undo step.
void TestRemind::snooze_writesTheNewTimeAsOneStep()
{
    Harness h(withReminders({"2014-3-1 9:05:08", "已提醒", "2014-3-9 10:00:00"}));
    // Customers are held by row id, not by row number, because rows may go away before the snooze
    // is carried out.
    const std::vector<store::RowId> ids {h.table.rowId(0), h.table.rowId(1)};
    // The extra 600 milliseconds show where the fraction is lost: snoozedUntil keeps it, and
    // writing the cell drops it.
    const QDateTime now = at(1, 9, 5, 8).addMSecs(600);
    QCOMPARE(remind::snoozedUntil(now, 10), now.addSecs(600));
    // A negative number of minutes means the same time on the next day.
    QCOMPARE(remind::snoozedUntil(now, -1), now.addDays(1));

    // The result is the number of customers written. The second one holds 已提醒 instead of a time
    // and is put off all the same.
    QCOMPARE(remind::snooze(h.table, ids, remind::snoozedUntil(now, 10), {}), 2);
    // 9:05:08.600 plus ten minutes is 9:15:08.600, which is cut to 9:15:08 and not rounded up to
    // 9:15:09.
    QCOMPARE(h.table.cell(0, Column::RemindAt), QStringLiteral("2014-3-1 9:15:08")); // to the second
    QCOMPARE(h.table.cell(1, Column::RemindAt), QStringLiteral("2014-3-1 9:15:08"));
    QCOMPARE(h.table.cell(2, Column::RemindAt), QStringLiteral("2014-3-9 10:00:00"));
    QCOMPARE(h.window->undoStack().undoText(), QStringLiteral("稍后提醒"));
    // A single undo restores both cells, each to its own former text.
    h.window->undoStack().undo();
    QCOMPARE(h.table.cell(0, Column::RemindAt), QStringLiteral("2014-3-1 9:05:08"));
    QCOMPARE(h.table.cell(1, Column::RemindAt), QStringLiteral("已提醒"));

    // A customer deleted since is passed over.
    h.table.removeRow(0);
    // The first id no longer has a row, so one customer is counted. The former second row now
    // stands at index 0 and gets the time.
    QCOMPARE(remind::snooze(h.table, ids, at(2, 8, 0, 0), {}), 1);
    QCOMPARE(h.table.cell(0, Column::RemindAt), QStringLiteral("2014-3-2 8:00:00"));
}

// Three customers come due at 9:05:08 and the fourth does not. The clock stands still while the
// menu is used, so each expected time is 9:05:08 plus the minutes of its row.
void TestRemind::window_snoozes_data()
{
    QTest::addColumn<bool>("sortedByQqDown"); // the list's rows no longer in table order
    QTest::addColumn<QList<int>>("selected"); // rows of the reminder list
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QStringList>("cells"); // every customer's reminder cell after it

    const QString raised = QStringLiteral("已提醒");
    const QString later = QStringLiteral("2014-3-9 10:00:00"); // not due: never touched
    QTest::newRow("none selected: every row")
        << false << QList<int> {} << 10
        << QStringList {"2014-3-1 9:15:08", "2014-3-1 9:15:08", "2014-3-1 9:15:08", later};
    QTest::newRow("the selected row only")
        << false << QList<int> {1} << 5 << QStringList {raised, "2014-3-1 9:10:08", raised, later};
    // Sorted downwards, the list reads 10003, 10002, 10001, so list row 0 is the customer in table
    // row 2. Taking the list row for a table row would write to the first customer instead.
    QTest::newRow("rows taken by customer after sorting")
        << true << QList<int> {0} << 60 << QStringList {raised, raised, "2014-3-1 10:05:08", later};
    QTest::newRow("same time tomorrow") << false << QList<int> {0, 2} << -1
                                        << QStringList {"2014-3-2 9:05:08", raised, "2014-3-2 9:05:08", later};
}

void TestRemind::window_snoozes()
{
    QFETCH(bool, sortedByQqDown);
    QFETCH(QList<int>, selected);
    QFETCH(int, minutes);
    QFETCH(QStringList, cells);

    Harness h(withReminders({"2014-3-1 9:05:08", "2014-3-1 9:05:08", "2014-3-1 9:05:08", "2014-3-9 10:00:00"}));
    // The tick falls between two seconds, so the 700 milliseconds must not show up in any cell
    // written later.
    tick(h, at(1, 9, 5, 8).addMSecs(700));
    remind::ReminderWindow *window = testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind");
    QVERIFY(window);
    ReportList *list = window->list();
    // One click on the QQ column is enough, since the first click sorts downwards.
    if (sortedByQqDown)
        h.clickHeader(list, 2);
    selectRows(list, selected);
    chooseSnooze(window, minutes);

    QCOMPARE(reminderCells(h.table), cells);
    QVERIFY2(window->panel(3)->text().contains(u"再提醒"), qPrintable(window->panel(3)->text()));
    // One step takes every customer back.
    QCOMPARE(h.window->undoStack().undoText(), QStringLiteral("稍后提醒"));
    h.window->undoStack().undo();
    // The undo goes back to the raised text and not to the original times: raising came before the
    // snooze and is no part of its step.
    QCOMPARE(reminderCells(h.table), (QStringList {"已提醒", "已提醒", "已提醒", "2014-3-9 10:00:00"}));
    // The list stays as it came, and the window keeps its designed list height.
    QCOMPARE(list->model()->rowCount(), 3);
    QCOMPARE(window->minimumSize(), window->maximumSize());
    // The status text must not have squeezed the window: it stays taller than the 2460 twips
    // compared with here.
    QVERIFY(window->height() > platform::twips(2460));
}

// A snooze must not silently overwrite a time someone else has set since the window opened.
// Customers without such a conflict are still written at once.
void TestRemind::window_snoozeOverAReminderSetMeanwhile_asks()
{
    Harness h(withReminders({"2014-3-1 9:05:08", "2014-3-1 9:05:08", "2014-3-1 9:05:08"}));
    tick(h, at(1, 9, 5, 8).addMSecs(700));
    remind::ReminderWindow *window = testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind");
    QVERIFY(window);
    // While the window is up a colleague gives the first customer a new time.
    {
        // While this object lives, table changes count as someone else's. The block ends it before
        // the snooze, which has to count as the user's own.
        const store::OthersChange colleague(h.table);
        h.table.setCell(0, Column::RemindAt, u"2014-3-1 11:00:00");
    }
    chooseSnooze(window, 10); // nothing selected: every customer of the window
    // The conflicting customer keeps 11:00:00 while the question is open, and the other two are
    // already at 9:15:08, so the panel counts 2.
    QCOMPARE(reminderCells(h.table), (QStringList {"2014-3-1 11:00:00", "2014-3-1 9:15:08", "2014-3-1 9:15:08"}));
    QVERIFY2(window->panel(3)->text().startsWith(u"2 位客户"), qPrintable(window->panel(3)->text()));
    mainwin::ConflictDialog *choice = nullptr;
    // The lookup is repeated on every try because the dialog appears later. The assignment inside
    // the condition keeps the pointer for the lines below.
    QTRY_VERIFY((choice = h.window->findChild<mainwin::ConflictDialog *>()) && choice->isVisible());
    // Column 2 holds the time this window wanted to write and column 3 the one the colleague
    // wrote.
    QCOMPARE(choice->cells()->item(0, 2)->text(), QStringLiteral("2014-3-1 9:15:08"));
    QCOMPARE(choice->cells()->item(0, 3)->text(), QStringLiteral("2014-3-1 11:00:00"));
    choice->findChild<QPushButton *>(QStringLiteral("cmdTakeTheirs"))->click();
    QCOMPARE(h.table.cell(0, Column::RemindAt), QStringLiteral("2014-3-1 11:00:00"));
    QTRY_VERIFY(!h.window->findChild<mainwin::ConflictDialog *>());
    // Putting off again what this window put off is no question.
    selectRows(window->list(), {1});
    chooseSnooze(window, 30);
    QCOMPARE(reminderCells(h.table), (QStringList {"2014-3-1 11:00:00", "2014-3-1 9:35:08", "2014-3-1 9:15:08"}));
    // Lets pending events run, so that a dialog queued for later would have appeared before its
    // absence is checked.
    QTest::qWait(0);
    QVERIFY(!h.window->findChild<mainwin::ConflictDialog *>());
}

// Only the text that the two formats would themselves produce counts as a reminder; each refused
// row departs from that in one way.
void TestRemind::reader_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("moment"); // invalid: no reminder time

    const QString d = QStringLiteral("yyyy-M-d"), t = QStringLiteral("H:mm:ss");
    QTest::newRow("general text") << d << t << "2014-3-1 9:05:07" << at(1, 9, 5, 7);
    QTest::newRow("midnight is the date alone")
        << d << t << "2014-12-31" << QDateTime(QDate(2014, 12, 31), QTime(0, 0));
    // Midnight is written as the date alone, so the longer spelling is not a form the program
    // produces, and it is refused.
    QTest::newRow("midnight written out") << d << t << "2014-3-1 0:00:00" << QDateTime();
    QTest::newRow("leading zeros") << d << t << "2014-03-01 09:05:07" << QDateTime();
    // 2014 is no leap year, so the text has the right shape but names no day.
    QTest::newRow("no such day") << d << t << "2014-2-29 9:05:07" << QDateTime();
    QTest::newRow("hour 24") << d << t << "2014-3-1 24:00:00" << QDateTime();
    QTest::newRow("trailing blank") << d << t << "2014-3-1 9:05:07 " << QDateTime();
    QTest::newRow("raised") << d << t << "已提醒" << QDateTime();
    // With two-digit fields in the format, the padding that the default form refuses becomes
    // required.
    QTest::newRow("two-digit format") << "yyyy/MM/dd"
                                      << "HH:mm:ss"
                                      << "2014/03/01 09:05:07" << at(1, 9, 5, 7);
    QTest::newRow("two-digit format, one digit") << "yyyy/MM/dd"
                                                 << "HH:mm:ss"
                                                 << "2014/3/1 9:05:07" << QDateTime();
    // Formats with names or short years are read by QDateTime, as strictly.
    QTest::newRow("month names") << "d MMM yyyy" << t << "1 Mar 2014 9:05:07" << at(1, 9, 5, 7);
    // A single d in the format writes the day without a zero, so 01 is refused here as well.
    QTest::newRow("month names, other form") << "d MMM yyyy" << t << "01 Mar 2014 9:05:07" << QDateTime();
}

void TestRemind::reader()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, text);
    QFETCH(QDateTime, moment);
    const remind::ReminderTimeReader reader({date, time});
    const std::optional<qint64> seconds = reader.secondsOf(text);
    // An invalid moment in the data row stands for a text without a result, so both sides must
    // agree on whether there is one.
    QCOMPARE(seconds.has_value(), moment.isValid());
    if (moment.isValid())
        QCOMPARE(*seconds, remind::ReminderTimeReader::secondsOf(moment));
}

// The entries test the group borders: the current second is still today, one passed is overdue,
// and the last group ends with March 8 23:59:59, leaving out March 9. Raised, empty, padded and
// written-out midnight cells do not appear.
void TestRemind::today_listsByGroup()
{
    // The clock stands at 2014-3-1 9:05:07.
    Harness h(withReminders({"2014-3-1 18:30:00", "2014-3-8 23:59:59", "2014-3-1 9:00:00", "已提醒", "", "2014-3-9",
                             "2014-3-1 9:05:07", "2014-2-20 8:00:00", "2014-3-2", "2014-03-01 08:00:00",
                             "2014-3-1 0:00:00"}));
    QCOMPARE(h.fakes.clock.now(), at(1, 9, 5, 7));
    h.window->findChild<QAction *>(QStringLiteral("mnuToday"))->trigger();
    remind::TodayWindow *today = testing::latestWindow<remind::TodayWindow>(*h.window, "frmToday");
    QVERIFY(today && today->isVisible());
    // Stays attached for the rest of the test, so the regrouping after midnight is checked for
    // consistent model signals too.
    QAbstractItemModelTester tester(today->list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(today->objectName(), QStringLiteral("frmToday"));
    QCOMPARE(today->windowTitle(), QStringLiteral("今日提醒"));
    QStringList rows;
    const QAbstractItemModel *m = today->list()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        rows << m->index(r, 0).data().toString() + u'|' + m->index(r, 1).data().toString() + u'|'
                + m->index(r, 2).data().toString();
    // The groups come in the order overdue, today, seven days, and inside each the earliest time
    // is first, whatever the table order.
    QCOMPARE(rows,
             (QStringList {"已过期|2014-2-20 8:00:00|客7", "已过期|2014-3-1 9:00:00|客2", "今天|2014-3-1 9:05:07|客6",
                           "今天|2014-3-1 18:30:00|客0", "七天内|2014-3-2|客8", "七天内|2014-3-8 23:59:59|客1"}));
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    for (const char *wanted : {"昵称", "QQ号码", "提醒时间", "备注"})
        QVERIFY2(headers.contains(QString::fromUtf8(wanted)), wanted);

    // Opening it again brings the same window forward; nothing was written.
    QCOMPARE(h.window->hub().openToday(), today);
    // Row 9 holds the padded form. Opening the window must not rewrite it in the usual form.
    QCOMPARE(reminderCells(h.table)[9], QStringLiteral("2014-03-01 08:00:00"));
    QCOMPARE(h.window->undoStack().canUndo(), false);

    // Left open overnight, the window regroups just after midnight by itself.
    auto *midnight = today->findChild<QTimer *>(QStringLiteral("tmrMidnight"));
    QVERIFY(midnight && midnight->isActive());
    // From 9:05:07 to one second past midnight is 14 hours, 54 minutes and 54 seconds, or 53694000
    // milliseconds.
    const qint64 untilMidnight = at(1, 9, 5, 7).msecsTo(at(2, 0, 0, 1));
    // A coarse timer may be off by five percent, which over this span would be some 45 minutes.
    QCOMPARE(midnight->timerType(), Qt::PreciseTimer);
    const int remaining = midnight->remainingTime();
    // The timer runs on real time while the clock is a fake, so a few seconds already spent in the
    // test are allowed for.
    QVERIFY2(remaining > untilMidnight - 5000 && remaining <= untilMidnight + 1000, QByteArray::number(remaining));
    // The clock has to move before the timer fires, because the regrouping reads it.
    h.fakes.clock.set(at(2, 0, 0, 1));
    midnight->start(0); // as it fires
    // At 0:00:01 on March 2 the four rows of the day before are overdue, and 客8, due at midnight,
    // has just joined them as the fifth. It was in the seven-day group until now.
    QTRY_COMPARE(m->index(4, 0).data().toString(), QStringLiteral("已过期"));
    QCOMPARE(m->index(4, 2).data().toString(), QStringLiteral("客8"));
}

// Follows three customers through the notice, the window and the buttons. The clock stays at
// 9:05:07, so 8:00:00 and 9:00:00 are overdue and 20:00:00 is still to come.
void TestRemind::today_opensAndActsOnTheSelectedRows()
{
    Harness h(withReminders({"2014-3-1 8:00:00", "2014-3-1 9:00:00", "2014-3-1 20:00:00"}));
    remind::OverdueNotice *notice = testing::latestWindow<remind::OverdueNotice>(*h.window, "overdueNotice");
    // The notice is brought up to date after the change and not within it, hence the retries on
    // its text in this test.
    QTRY_COMPARE(notice->text(), QStringLiteral("有 2 个提醒已过期"));
    QVERIFY(!notice->isHidden());
    notice->click();
    remind::TodayWindow *today = testing::latestWindow<remind::TodayWindow>(*h.window, "frmToday");
    QVERIFY(today && today->isVisible());
    ReportList *list = today->list();
    QCOMPARE(list->model()->rowCount(), 3);

    // A double click shows that customer, also when the window shows another.
    for (const int row : {1, 0}) {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, h.rowPoint(list, row));
        QTRY_VERIFY(testing::latestWindow<entry::DetailWindow>(*h.window, "frmDetail")
                    && testing::latestWindow<entry::DetailWindow>(*h.window, "frmDetail")->isVisible());
        QCOMPARE(testing::latestWindow<entry::DetailWindow>(*h.window, "frmDetail")
                     ->findChild<QLineEdit *>(QStringLiteral("Text1"))
                     ->text(),
                 QStringLiteral("客%1").arg(row));
    }

    auto *clear = today->findChild<QPushButton *>(QStringLiteral("cmdClear"));
    // The double clicks left a row selected. Without a selection there is nothing to clear, so the
    // button must be disabled.
    list->clearSelection();
    QVERIFY(!clear->isEnabled());
    // 客0 put off by 30 minutes moves from overdue to today; its row stays selected.
    selectRows(list, {0});
    chooseSnooze(today, 30);
    // The new time counts from the clock, 9:05:07, and not from the overdue 8:00:00.
    QCOMPARE(h.table.cell(0, Column::RemindAt), QStringLiteral("2014-3-1 9:35:07"));
    QCOMPARE(today->model()->text(1, 1), QStringLiteral("2014-3-1 9:35:07"));
    // 客0 now sorts behind 客1 with its 9:00:00, from row 0 to row 1. The selection follows the
    // customer, so a next button press would not hit someone else.
    QCOMPARE(list->selectedRowNumbers(), QList<int> {1});
    QTRY_COMPARE(notice->text(), QStringLiteral("有 1 个提醒已过期"));

    // 清除提醒 on 客0 and 客1: one step, and the notice goes.
    selectRows(list, {0, 1});
    QVERIFY(clear->isEnabled());
    clear->click();
    // Clearing leaves an empty cell, not the raised text, and cleared customers leave the list.
    QCOMPARE(reminderCells(h.table), (QStringList {"", "", "2014-3-1 20:00:00"}));
    QCOMPARE(list->model()->rowCount(), 1);
    QTRY_VERIFY(notice->isHidden());
    QCOMPARE(h.window->undoStack().undoText(), QStringLiteral("清除提醒"));
    h.window->undoStack().undo();
    // The undo takes back the clearing alone: 客0 returns to the put-off 9:35:07 and not to its
    // first 8:00:00.
    QCOMPARE(reminderCells(h.table), (QStringList {"2014-3-1 9:35:07", "2014-3-1 9:00:00", "2014-3-1 20:00:00"}));
    // The window follows changes made elsewhere.
    QTRY_COMPARE(list->model()->rowCount(), 3);
    QTRY_COMPARE(notice->text(), QStringLiteral("有 1 个提醒已过期"));
    // Written straight to the table, past the window, with the text a raised reminder gets. It is
    // no time any more, so the row goes.
    h.table.setCell(2, Column::RemindAt, u"已提醒");
    QTRY_COMPARE(list->model()->rowCount(), 2);
    // A customer added with a reminder (an import, an undone delete) shows too.
    h.table.appendRow(store::CustomerRow::fromLine(u"\t客9\t99999\t\t\t\t\t\t2014-3-1 21:00:00\t\t"));
    QTRY_COMPARE(list->model()->rowCount(), 3);
    // 21:00:00 is the latest time left, so the new customer stands last, behind 客1 and 客0.
    QCOMPARE(today->model()->text(2, 2), QStringLiteral("客9"));
}

// Goes through the window with the keyboard alone: Enter on the list, Tab and Space to the snooze
// menu, Esc to close.
void TestRemind::today_keys()
{
    Harness h(withReminders({"2014-3-1 8:00:00", "2014-3-1 9:00:00", "2014-3-1 9:05:08"}));
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    remind::TodayWindow *today = h.window->hub().openToday();
    // Focus and key handling depend on the window being active, so this is made sure of again
    // after each detail window closes.
    QVERIFY(showActive(today));
    ReportList *list = today->list();
    list->setFocus();
    list->makeCurrent(1);

    // Enter opens the current customer; with Ctrl or Shift it does nothing.
    for (const Qt::KeyboardModifiers mods : {Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier})
        QTest::keyClick(list, Qt::Key_Return, mods);
    // Alt is tried along with the other two; none of them may open a customer.
    QVERIFY(!testing::latestWindow<entry::DetailWindow>(*h.window, "frmDetail"));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(testing::latestWindow<entry::DetailWindow>(*h.window, "frmDetail"));
    QCOMPARE(testing::latestWindow<entry::DetailWindow>(*h.window, "frmDetail")
                 ->findChild<QLineEdit *>(QStringLiteral("Text1"))
                 ->text(),
             QStringLiteral("客1"));
    testing::latestWindow<entry::DetailWindow>(*h.window, "frmDetail")->close();
    QVERIFY(showActive(today));
    list->setFocus();
    // The Enter key of the number pad arrives with the keypad modifier set, which must not be
    // mistaken for a held key like Ctrl.
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_VERIFY(testing::latestWindow<entry::DetailWindow>(*h.window, "frmDetail")
                && testing::latestWindow<entry::DetailWindow>(*h.window, "frmDetail")->isVisible());
    testing::latestWindow<entry::DetailWindow>(*h.window, "frmDetail")->close();
    // In a dialog Enter may also press a default button. The unchanged time shows that neither
    // snooze nor clear was set off.
    QCOMPARE(reminderCells(h.table)[1], QStringLiteral("2014-3-1 9:00:00")); // no button was pressed

    // Tab reaches 稍后提醒, Space opens its menu, the arrows and Enter choose.
    QVERIFY(showActive(today));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Tab);
    auto *snooze = today->findChild<QPushButton *>(QStringLiteral("cmdSnooze"));
    QTRY_VERIFY(snooze->hasFocus());
    // Opening the menu from the button blocks until the menu closes, so the keys for it have to be
    // queued before Space is sent.
    QTimer::singleShot(0, snooze, [snooze]() {
        QMenu *menu = snooze->menu();
        // If the menu does not appear in time it is closed, so that the blocked key press below
        // can return and the test fails instead of hanging.
        if (!QTest::qWaitFor([menu]() { return menu->isVisible(); })) {
            menu->close();
            return;
        }
        // Moves down until the entry whose data is 10 minutes is active. The limit of six presses
        // keeps a missing entry from looping forever.
        for (int i = 0; i < 6 && (!menu->activeAction() || menu->activeAction()->data().toInt() != 10); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::keyClick(snooze, Qt::Key_Space);
    // The row made current at the start is still the one acted on: 客1 goes to 9:05:07 plus ten
    // minutes.
    QTRY_COMPARE(reminderCells(h.table)[1], QStringLiteral("2014-3-1 9:15:07"));

    // Esc closes the window and nothing else.
    QWidget *focused = QApplication::focusWidget();
    // The key goes to the focused widget when it belongs to this window, as a real key press
    // would, and otherwise to the window itself.
    QTest::keyClick(focused && focused->window() == today ? focused : today, Qt::Key_Escape);
    QTRY_VERIFY(!testing::latestWindow<remind::TodayWindow>(*h.window, "frmToday"));
    QVERIFY(h.window->isVisible());
}

QTEST_MAIN(TestRemind)
#include "tst_remind.moc"
