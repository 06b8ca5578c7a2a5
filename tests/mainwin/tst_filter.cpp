// The filter box over the lists: each list filtered best first and restored,
// commands on the rows shown, the keys that reach the box, and the filter
// following an edit.
#include "mainwin/ListFiltering.h"
#include "reportlist/FilterProxy.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>

using namespace testing;
using store::Column;

namespace {

// status, nickname, QQ number, remark, group, revenue and the five cells after
const QStringList kLines {
    QStringLiteral("\t老张三\t10001\t\t北京\t\t\t\t\t\t"), QStringLiteral("\t李明朗\t51234\t\t上海\t\t\t\t\t\t"),
    QStringLiteral("\t张三丰\t10002\t\t北京\t\t\t\t\t\t"), QStringLiteral("\t王五\t10003\t找张三\t北京\t\t\t\t\t\t"),
    QStringLiteral("\t張三\t10004\t\t北京\t\t\t\t\t\t"),   QStringLiteral("\t重庆客户\t10005\t\t北京\t\t\t\t\t\t"),
};

void press(QWidget *window, QKeyCombination key)
{
    QTest::keyClick(window->windowHandle(), key.key(), key.keyboardModifiers());
}

QLineEdit *box(const Harness &h)
{
    return h.window->findChild<QLineEdit *>(QStringLiteral("txtFilter"));
}

// Shows the list `name` names with every customer in it.
void showList(Harness &h, const QString &name)
{
    if (name == QLatin1String("ListView3"))
        h.click("cmdTodo");
    else if (name == QLatin1String("ListView2"))
        h.window->workspace().runFind(QStringLiteral("1"));
    QCOMPARE(h.window->workspace().visibleList(), h.list(name.toLatin1().constData()));
}

QString status(const Harness &h, const QString &qq)
{
    const qsizetype row = h.table.lastRowWithQq(qq);
    return row < 0 ? QStringLiteral("(gone)") : h.table.cell(row, Column::Status).toString();
}

} // namespace

class TestFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachList_showsMatchesBestFirstAndRestores_data();
    void eachList_showsMatchesBestFirstAndRestores();
    void commands_actOnTheRowsShown();
    void keys_reachTheBoxAndLeaveIt();
    void filter_followsAnEditAndNewRows();
    void manyRows_bestFirstThenTheRestBelow();
};

void TestFilter::eachList_showsMatchesBestFirstAndRestores_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("all customers") << QStringLiteral("ListView1");
    QTest::newRow("find results") << QStringLiteral("ListView2");
    QTest::newRow("to-do") << QStringLiteral("ListView3");
}

void TestFilter::eachList_showsMatchesBestFirstAndRestores()
{
    QFETCH(QString, list);
    Harness h(gbLines(kLines));
    QAbstractItemModelTester tester(h.list(list.toLatin1().constData())->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    showList(h, list);
    const QByteArray name = list.toLatin1();
    const QStringList all = h.column(name.constData(), 1);
    QCOMPARE(all.size(), kLines.size());
    const QString panel4 = h.panel(4);

    QTest::keyClicks(box(h), QStringLiteral("zs"));
    // Whole name, then prefix, then initials, then elsewhere (the remark).
    QCOMPARE(h.column(name.constData(), 1),
             (QStringList {QStringLiteral("張三"), QStringLiteral("张三丰"), QStringLiteral("老张三"),
                           QStringLiteral("王五")}));
    QTest::keyClicks(box(h), QStringLiteral("f"));
    QCOMPARE(h.column(name.constData(), 1), QStringList {QStringLiteral("张三丰")});
    box(h)->setText(QStringLiteral("zq"));
    QCOMPARE(h.column(name.constData(), 1), QStringList {QStringLiteral("重庆客户")});

    box(h)->clear();
    QCOMPARE(h.column(name.constData(), 1), all);
    QCOMPARE(h.panel(4), panel4); // no figure moved
    QCOMPARE(h.table.rowCount(), kLines.size());

    // A sort by a header shows the rows the filter keeps in the sorted order.
    if (list != QLatin1String("ListView3")) {
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        box(h)->setText(QStringLiteral("zs"));
        h.clickHeader(h.list(name.constData()), 1);
        QStringList sorted;
        const QStringList kept = h.column(name.constData(), 1);
        box(h)->clear();
        for (const QString &n : h.column(name.constData(), 1))
            if (kept.contains(n))
                sorted << n;
        QCOMPARE(kept, sorted);
        QCOMPARE(kept.size(), 4);
        QVERIFY(kept
                != (QStringList {QStringLiteral("張三"), QStringLiteral("张三丰"), QStringLiteral("老张三"),
                                 QStringLiteral("王五")}));
    }
}

void TestFilter::commands_actOnTheRowsShown()
{
    Harness h(gbLines(kLines));
    ReportList *list = h.list("ListView1");
    h.window->workspace().customerModel()->setTicked(1, true); // 李明朗, hidden by the filter below
    box(h)->setText(QStringLiteral("zs"));
    QCOMPARE(list->model()->rowCount(), 4);

    // Every shown row selected and marked handled: the hidden ones keep their status.
    list->selectAll();
    h.window->findChild<QAction *>(QStringLiteral("MnuHavedone"))->trigger();
    for (const char *qq : {"10001", "10002", "10003", "10004"})
        QCOMPARE(status(h, QLatin1String(qq)), QStringLiteral("√"));
    QCOMPARE(status(h, QStringLiteral("51234")), QString());
    QCOMPARE(status(h, QStringLiteral("10005")), QString());

    // Deleting one shown row takes that customer, not the one ticked out of sight.
    list->clearSelection();
    list->makeCurrent(1); // 张三丰
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::Yes);
    h.window->workspace().deleteMarkedRows(mainwin::CustomerWorkspace::DeleteFrom::Menu);
    QCOMPARE(status(h, QStringLiteral("10002")), QStringLiteral("(gone)"));
    QCOMPARE(status(h, QStringLiteral("51234")), QString());
    QCOMPARE(h.table.rowCount(), kLines.size() - 1);
    QCOMPARE(h.column("ListView1", 1),
             (QStringList {QStringLiteral("張三"), QStringLiteral("老张三"), QStringLiteral("王五")}));

    // An export writes the rows shown, in their order.
    h.fakes.fileDialogs.nextSaveFile = h.dir.filePath(QStringLiteral("shown.csv"));
    h.window->workspace().exportVisibleList(exporting::Format::Csv);
    const QString csv = QString::fromUtf8(readAll(h.fakes.fileDialogs.nextSaveFile));
    const qsizetype first = csv.indexOf(QStringLiteral("張三")), second = csv.indexOf(QStringLiteral("老张三"));
    QVERIFY2(first > 0 && second > first && csv.contains(QStringLiteral("王五")), qPrintable(csv));
    QVERIFY(!csv.contains(QStringLiteral("李明朗")));
    QVERIFY(!csv.contains(QStringLiteral("重庆")));
}

void TestFilter::keys_reachTheBoxAndLeaveIt()
{
    Harness h(gbLines(kLines));
    QVERIFY(showActive(h.window.get()));
    ReportList *list = h.list("ListView1");
    QTRY_VERIFY(list->hasFocus());

    // Keys with Ctrl or Alt stay the list's; a plain letter starts the filter.
    press(h.window.get(), Qt::ALT | Qt::Key_L);
    press(h.window.get(), Qt::CTRL | Qt::Key_L);
    QCOMPARE(box(h)->text(), QString());
    press(h.window.get(), QKeyCombination(Qt::Key_L));
    QTRY_VERIFY(box(h)->hasFocus());
    press(h.window.get(), QKeyCombination(Qt::Key_M));
    press(h.window.get(), QKeyCombination(Qt::Key_L));
    QCOMPARE(box(h)->text(), QStringLiteral("lml"));
    QCOMPARE(h.column("ListView1", 1), QStringList {QStringLiteral("李明朗")});

    // Down goes to the rows; Ctrl+K comes back with the text selected.
    press(h.window.get(), QKeyCombination(Qt::Key_Down));
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(list->currentRow(), 0);
    press(h.window.get(), Qt::CTRL | Qt::Key_K);
    QTRY_VERIFY(box(h)->hasFocus());
    QCOMPARE(box(h)->selectedText(), QStringLiteral("lml"));

    // Esc empties the box and restores the list; Esc again goes back to the list.
    press(h.window.get(), QKeyCombination(Qt::Key_Escape));
    QCOMPARE(box(h)->text(), QString());
    QCOMPARE(list->model()->rowCount(), kLines.size());
    QVERIFY(box(h)->hasFocus());
    press(h.window.get(), QKeyCombination(Qt::Key_Escape));
    QTRY_VERIFY(list->hasFocus());
    QVERIFY(h.window->isVisible()); // Esc closed nothing
}

void TestFilter::filter_followsAnEditAndNewRows()
{
    Harness h(gbLines(kLines));
    QTRY_VERIFY(h.window->workspace().filtering().index().isReady());
    box(h)->setText(QStringLiteral("w"));
    QCOMPARE(h.column("ListView1", 1), QStringList {QStringLiteral("王五")});
    // The pause after a key: the next key's ranks are worked out, then the work stops.
    QTRY_VERIFY(!h.window->workspace().filtering().isWorkingAhead());
    // 李明朗 renamed while the filter shows "w": the longer query finds it; 王五
    // renamed: what the pause worked out for it no longer holds.
    h.table.setCell(h.table.lastRowWithQq(QStringLiteral("51234")), Column::Nickname, u"吴文");
    h.table.setCell(h.table.lastRowWithQq(QStringLiteral("10003")), Column::Nickname, u"王");
    box(h)->setText(QStringLiteral("ww"));
    QCOMPARE(h.column("ListView1", 1), (QStringList {QStringLiteral("吴文")}));
    // A customer added meanwhile shows when it matches.
    h.table.appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("魏伟"), QStringLiteral("20001")}));
    QCOMPARE(h.column("ListView1", 1).size(), 2);
    QVERIFY(h.column("ListView1", 1).contains(QStringLiteral("魏伟")));
}

void TestFilter::manyRows_bestFirstThenTheRestBelow()
{
    // A key that reads many rows shows those that start with the query at once
    // and the others below them a moment later: the rows shown and the current
    // row stay where they are. An edit meanwhile shows the rest at once.
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("\t%1\t%2\t\t\t\t\t\t\t\t").arg(i % 2 ? u"老张三"_qs : u"张三丰"_qs).arg(30000 + i);
    for (const bool edit : {false, true}) {
        Harness h(gbLines(lines));
        QTRY_VERIFY(h.window->workspace().filtering().index().isReady());
        h.window->workspace().filtering().setShowBestFirstFrom(1);
        QAbstractItemModel *model = h.list("ListView1")->model();
        box(h)->setText(QStringLiteral("zs"));
        QCOMPARE(model->rowCount(), 200);
        QCOMPARE(h.column("ListView1", 1).filter(QStringLiteral("张三丰")).size(), 200);
        const QStringList first = h.column("ListView1", 2);
        h.list("ListView1")->setCurrentIndex(model->index(5, 1));
        if (edit)
            h.table.setCell(h.table.lastRowWithQq(QStringLiteral("30001")), Column::Remark, u"备注");
        else
            QTRY_VERIFY(!h.window->workspace().filtering().isWorkingAhead());
        QCOMPARE(model->rowCount(), 400);
        QCOMPARE(h.column("ListView1", 2).mid(0, 200), first);
        QCOMPARE(h.column("ListView1", 1).mid(200).filter(QStringLiteral("老张三")).size(), 200);
        QCOMPARE(h.list("ListView1")->currentIndex().row(), 5);
    }
}

QTEST_MAIN(TestFilter)
#include "tst_filter.moc"
