// The ten mark commands in the three lists, through the context menu's actions.
#include "entry/FieldEditor.h"
#include "mainwin/ConflictDialog.h"
#include "store/UserStep.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QPushButton>
#include <QTableWidget>

using namespace testing;
using store::Column;
using View = MainWindow::View;

namespace {

const QString kStamp = QStringLiteral("2014-3-1 9:05");
const QString kOld = QStringLiteral("2013-1-1 8:00");

// Five customers; the first and third share QQ number 111.
QByteArray customers()
{
    return gbLines({QStringLiteral("\t客A\t111\t\t\t\t\t\t\t\t2013-1-1 8:00"),
                    QStringLiteral("√\t客B\t222\t\t\t\t☆\t⊙\t\t2013-1-1 8:00\t2013-1-1 8:00"),
                    QStringLiteral(" \t客C\t111\t\t\t\t\t\t\t\t2013-1-1 8:00"),
                    QStringLiteral("x\t客D\t333\t\t\t\t\t\t\t\t2013-1-1 8:00"),
                    QStringLiteral("\t客E\t444\t\t\t\t\t\t\t\t2013-1-1 8:00")});
}

struct Command {
    const char *action;
    Column column; // the cell written
    const char *text;
    Column stampColumn; // HandledAt for status marks means "stamp or clear"
};

// clang-format off
const Command kCommands[] = {
    {"MnuHavedone",        Column::Status,    "√",   Column::HandledAt},
    {"MnuNotdone",         Column::Status,    "",    Column::HandledAt},
    {"mnu1star",           Column::Stars,     "☆",   Column::ModifiedAt},
    {"mnu2star",           Column::Stars,     "☆☆",  Column::ModifiedAt},
    {"mnu3star",           Column::Stars,     "☆☆☆", Column::ModifiedAt},
    {"mnuCancleStar",      Column::Stars,     "",    Column::ModifiedAt},
    {"mnuOne",             Column::Potential, "⊙",   Column::HandledAt},
    {"mnuTwo",             Column::Potential, "⊙⊙",  Column::HandledAt},
    {"mnuThree",           Column::Potential, "⊙⊙⊙", Column::HandledAt},
    {"mnuCanclePotential", Column::Potential, "",    Column::ModifiedAt},
};
// clang-format on

/// Selects `rows` of the visible list after showing `view`.
void prepare(Harness &h, View view, const QList<int> &rows)
{
    h.window->show();
    if (view == View::Todo)
        h.click("cmdTodo"); // 客A 111, 客C 111, 客E 444
    else if (view == View::Found)
        h.window->workspace().runFind(QStringLiteral("客")); // all five, in table order
    ReportList *list = h.window->workspace().visibleList();
    for (const int r : rows)
        list->selectionModel()->select(list->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

class TestMarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void command_data();
    void command();
    void handledInTheTodoView_staysListedAndIsSkippedByRatings();
    void nothingSelected_changesNothing();
    void inAView_aStatusChangedSinceIsNotMarkedOver_data();
    void inAView_aStatusChangedSinceIsNotMarkedOver();
};

void TestMarks::command_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("view");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("changed"); // one letter per customer: c changed, - as it was
    QTest::addColumn<QList<int>>("viewChanged");

    for (int c = 0; c < int(std::size(kCommands)); ++c) {
        const QString name = QString::fromLatin1(kCommands[c].action);
        const bool handled = c == 0, pending = c == 1, rating = c > 1;
        // All customers: 客A "", 客B √, 客C " ", 客D x selected; 客E not.
        QTest::addRow("%s all", qPrintable(name)) << c << int(View::All) << QList<int> {0, 1, 2, 3}
                                                  << (handled       ? "c-c--"
                                                          : pending ? "-c---"
                                                                    : "cccc-")
                                                  << QList<int> {};
        // To-do: 客A 111 and 客E 444 selected; each takes every customer with its number.
        QTest::addRow("%s todo", qPrintable(name))
            << c << int(View::Todo) << QList<int> {0, 2} << (pending ? "-----" : "c-c-c")
            << (pending ? QList<int> {} : QList<int> {0, 2});
        // Results: 客B √, 客C " ", 客D x selected.
        QTest::addRow("%s found", qPrintable(name))
            << c << int(View::Found) << QList<int> {1, 2, 3} << (pending ? "-c---" : "c-c--")
            << (pending ? QList<int> {1} : QList<int> {2});
        (void)rating;
    }
}

void TestMarks::command()
{
    QFETCH(int, command);
    QFETCH(int, view);
    QFETCH(QList<int>, selected);
    QFETCH(QString, changed);
    QFETCH(QList<int>, viewChanged);
    const Command &cmd = kCommands[command];
    const bool statusMark = cmd.column == Column::Status;

    Harness h(customers());
    prepare(h, View(view), selected);
    std::vector<store::CustomerRow> before;
    for (qsizetype r = 0; r < h.table.rowCount(); ++r)
        before.push_back(h.table.row(r));
    h.window->statusPanels().panel(2)->setText(QStringLiteral("before"));
    h.window->statusPanels().panel(3)->setText(QStringLiteral("before"));

    h.window->findChild<QAction *>(QLatin1String(cmd.action))->trigger();

    const QString text = QString::fromUtf8(cmd.text);
    for (qsizetype r = 0; r < h.table.rowCount(); ++r) {
        if (changed.at(r) == u'-') {
            QCOMPARE(h.table.row(r), before[std::size_t(r)]);
            continue;
        }
        store::CustomerRow expected = before[std::size_t(r)];
        expected.setCell(cmd.column, text);
        // "未处理" clears the handled time; every other command stamps its cell.
        expected.setCell(cmd.stampColumn, command == 1 ? QString() : kStamp);
        QCOMPARE(h.table.row(r), expected);
    }
    if (View(view) != View::All) {
        const QAbstractItemModel *model = h.window->workspace().visibleList()->model();
        for (const int r : viewChanged) {
            QCOMPARE(model->index(r, store::columnIndex(cmd.column)).data().toString(), text);
            QCOMPARE(model->index(r, 7).data().toString() == kStamp, false); // a view row shows no stamp
        }
    }
    // Status marks refresh the figures; "已处理" in a view opens the revenue editor.
    QCOMPARE(h.panel(3) == QLatin1String("before"), !statusMark);
    QCOMPARE(h.panel(2) == QLatin1String("before"), !statusMark);
    QCOMPARE(testing::latestFieldEditor(*h.window, entry::FieldEditor::Field::Revenue) != nullptr,
             command == 0 && View(view) != View::All);
}

void TestMarks::handledInTheTodoView_staysListedAndIsSkippedByRatings()
{
    Harness h(customers());
    prepare(h, View::Todo, {0});
    h.window->findChild<QAction *>(QStringLiteral("MnuHavedone"))->trigger();
    QCOMPARE(h.column("ListView3", 0), (QStringList {"√", " ", ""})); // still listed, now handled
    QCOMPARE(h.panel(3), QStringLiteral("已处理客户数：3；待处理客户数：2"));
    h.window->findChild<QAction *>(QStringLiteral("mnu3star"))->trigger();
    QCOMPARE(h.table.cell(0, Column::Stars), QString()); // a handled view row is skipped
    h.window->findChild<QAction *>(QStringLiteral("MnuNotdone"))->trigger();
    QCOMPARE(h.column("ListView3", 0), (QStringList {"", " ", ""}));
    QCOMPARE(h.table.cell(0, Column::Status), QString());
    QCOMPARE(h.table.cell(2, Column::Status), QString()); // 客C shares the number
    QCOMPARE(h.table.cell(0, Column::HandledAt), QString());
    QCOMPARE(h.table.cell(0, Column::ModifiedAt), kOld); // "未处理" leaves the modified time
}

void TestMarks::nothingSelected_changesNothing()
{
    Harness h(customers());
    prepare(h, View::Found, {});
    std::vector<store::CustomerRow> before;
    for (qsizetype r = 0; r < h.table.rowCount(); ++r)
        before.push_back(h.table.row(r));
    h.window->findChild<QAction *>(QStringLiteral("MnuHavedone"))->trigger();
    h.window->findChild<QAction *>(QStringLiteral("mnuOne"))->trigger();
    for (qsizetype r = 0; r < h.table.rowCount(); ++r)
        QCOMPARE(h.table.row(r), before[std::size_t(r)]);
    QCOMPARE(h.panel(3), QStringLiteral("已处理客户数：1；待处理客户数：4"));
    QVERIFY(testing::latestFieldEditor(*h.window, entry::FieldEditor::Field::Revenue)); // opened all the same
}

void TestMarks::inAView_aStatusChangedSinceIsNotMarkedOver_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("column"); // what a colleague changes of 客A once the to-do list is made
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asked");
    const int status = store::columnIndex(Column::Status);
    QTest::newRow("已处理 over a status of its own") << "MnuHavedone" << status << "x" << true;
    QTest::newRow("已处理 over one handled meanwhile") << "MnuHavedone" << status << "√" << false;
    QTest::newRow("已处理, the remark changed")
        << "MnuHavedone" << store::columnIndex(Column::Remark) << "同事的" << false;
    QTest::newRow("☆ writes no status") << "mnu1star" << status << "x" << false;
}

void TestMarks::inAView_aStatusChangedSinceIsNotMarkedOver()
{
    // The to-do list's rows are copies: a colleague's change of a customer does
    // not reach them. What the row showed goes with the mark.
    QFETCH(QString, action);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, asked);
    Harness h(customers());
    prepare(h, View::Todo, {0}); // 客A 111, which takes 客C 111 along
    {
        const store::OthersChange colleague(h.table);
        h.table.setCell(0, store::columnAt(column), text);
    }
    const QString rowBefore = h.table.rowText(0).toString();
    h.window->findChild<QAction *>(action)->trigger();
    const bool status = action == u"MnuHavedone";
    const Column written = status ? Column::Status : Column::Stars;
    const QString mark = status ? QStringLiteral("√") : QStringLiteral("☆");
    QCOMPARE(h.table.cell(2, written), mark); // 客C, unchanged since, is marked
    if (!asked) {
        QCOMPARE(h.table.cell(0, written), mark);
        QCOMPARE(h.column("ListView3", 0).first(), status ? mark : QString());
        QTest::qWait(0);
        QVERIFY(!h.window->findChild<mainwin::ConflictDialog *>());
        return;
    }
    QCOMPARE(h.table.rowText(0), rowBefore);
    QCOMPARE(h.column("ListView3", 0).first(), QString()); // the view row shows what it showed
    mainwin::ConflictDialog *choice = nullptr;
    QTRY_VERIFY((choice = h.window->findChild<mainwin::ConflictDialog *>()) && choice->isVisible());
    QCOMPARE(choice->cells()->item(0, 1)->text(), QStringLiteral("状态"));
    QCOMPARE(choice->cells()->item(0, 2)->text(), mark);
    QCOMPARE(choice->cells()->item(0, 3)->text(), text);
    choice->findChild<QPushButton *>("cmdKeepMine")->click();
    QCOMPARE(h.table.cell(0, Column::Status), mark);
    QCOMPARE(h.table.cell(0, Column::HandledAt), kStamp);
}

QTEST_MAIN(TestMarks)
#include "tst_marks.moc"
