// 统计: opened from the 管理 menu over the main window, its labels beside the
// status bar's, the scope choice, when it computes, and its charts as pictures.
#include "stats/Charts.h"
#include "stats/StatsWindow.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <set>

using namespace testing;
using stats::StatsWindow;
using store::Column;

namespace {

const QStringList kLines {
    QStringLiteral("√\t张三\t10001\t老客户\t北京\t100\t☆\t⊙\t\t2014-3-2 9:00\t2014-3-1 8:00"),
    QStringLiteral("\t李四\t10002\t\t上海\t50.5元\t☆☆\t\t\t\t2014-2-1 8:00"),
    QStringLiteral(" \t王五\t10003\t\t北京\tabc\t\t⊙⊙⊙\t\t\t2013-12-1 8:00"),
    QStringLiteral("x\t赵六\t10004\t\t\t0.25\t☆☆☆\t\t\t\t以前"),
};

const char *const kCharts[] = {"chartGroups", "chartStatus", "chartRatings", "chartMonths"};

StatsWindow *openStats(Harness &h)
{
    QAction *action = h.window->findChild<QAction *>(QStringLiteral("mnuStats"));
    if (!action)
        return nullptr;
    action->trigger();
    auto *window = h.window->findChild<StatsWindow *>(QStringLiteral("frmStats"));
    if (window && !QTest::qWaitFor([window] { return !window->computing(); }))
        return nullptr;
    return window;
}

QString label(QWidget *window, const char *name)
{
    return window->findChild<QLabel *>(QLatin1String(name))->text();
}

/// Colours in a picture: a blank one has one or two.
std::size_t colours(const QImage &image)
{
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

} // namespace

class TestStatsWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
    void menu_opensOneWindowWithTheStatusBarsFigures();
    void changes_recomputeOnceAfterADelayWhileShown();
    void scope_chartsTheVisibleList();
    void charts_arePicturesToCopyAndSave();
};

void TestStatsWindow::menu_opensOneWindowWithTheStatusBarsFigures()
{
    Harness h(gbLines(kLines));
    h.window->show();
    // 统计… follows 历史版本… in 管理.
    const QList<QAction *> manage = h.window->findChild<QMenu *>(QStringLiteral("mnuManage"))->actions();
    const auto history = std::find_if(manage.begin(), manage.end(),
                                      [](QAction *a) { return a->objectName() == QLatin1String("mnuHistory"); });
    QVERIFY(history != manage.end() && history + 1 != manage.end());
    QCOMPARE((*(history + 1))->objectName(), QStringLiteral("mnuStats"));
    QCOMPARE((*(history + 1))->text(), QStringLiteral("统计…"));

    StatsWindow *window = openStats(h);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("统计"));
    QVERIFY(window->isVisible() && window->isWindow() && !window->isModal());
    QCOMPARE(window->parentWidget(), h.window.get());
    // The status bar's exact total and counts, read by the same rules.
    QCOMPARE(label(window, "lblRevenueTotal"), h.panel(4));
    QCOMPARE(h.panel(4), QStringLiteral("总收入：150.75"));
    QCOMPARE(h.panel(3), QStringLiteral("已处理客户数：1；待处理客户数：3"));
    QCOMPARE(label(window, "lblHandled"), QStringLiteral("已处理：1（25.0%）"));
    QCOMPARE(label(window, "lblPending"), QStringLiteral("待处理：3（75.0%）"));
    const stats::Figures &f = window->figures();
    QCOMPARE(f.groups.size(), 3u);
    QCOMPARE(f.groups[0].group, QStringLiteral("北京"));
    QCOMPARE(store::formatRevenue(f.groups[0].total), QStringLiteral("100"));
    QCOMPARE(f.groups[2].group, QString()); // shown as 未分组

    // Asked again, the open window comes to the front as it is.
    QCOMPARE(openStats(h), window);
    QCOMPARE(h.window->findChildren<StatsWindow *>().size(), 1);

    // Esc closes it, and it goes.
    QPointer<StatsWindow> closing = window;
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!closing);
}

void TestStatsWindow::changes_recomputeOnceAfterADelayWhileShown()
{
    Harness h(gbLines(kLines));
    h.window->show();
    StatsWindow *window = openStats(h);
    QVERIFY(window);
    auto *delay = window->findChild<QTimer *>(QStringLiteral("tmrRecompute"));
    QVERIFY(delay && !delay->isActive());
    QCOMPARE(delay->interval(), 1000);

    // Many changes: the figures stay until the one delayed computation.
    for (int i = 0; i < 50; ++i)
        h.table.setCell(1, Column::Revenue, QString::number(i));
    h.table.setCell(2, Column::Status, u"√");
    QVERIFY(delay->isActive());
    QVERIFY(!window->computing());
    QCOMPARE(label(window, "lblRevenueTotal"), QStringLiteral("总收入：150.75"));
    window->recompute(); // what the timer does when it runs out
    QVERIFY(!delay->isActive());
    QTRY_VERIFY(!window->computing());
    QCOMPARE(label(window, "lblRevenueTotal"), QStringLiteral("总收入：149.25"));
    QCOMPARE(label(window, "lblHandled"), QStringLiteral("已处理：2（50.0%）"));

    // A change while a computation runs is taken up right after it.
    window->recompute();
    QVERIFY(window->computing());
    h.table.removeRow(0);
    window->recompute();
    QTRY_VERIFY(!window->computing() && window->figures().customers == 3);
    QCOMPARE(label(window, "lblRevenueTotal"), QStringLiteral("总收入：49.25"));

    // Hidden, it does nothing until shown again, and then computes at once.
    window->hide();
    h.table.removeRow(0);
    QVERIFY(!delay->isActive());
    window->show();
    QTRY_VERIFY(!window->computing() && window->figures().customers == 2);
}

void TestStatsWindow::scope_chartsTheVisibleList()
{
    Harness h(gbLines(kLines));
    h.window->show();
    StatsWindow *window = openStats(h);
    QVERIFY(window);
    auto *scope = window->findChild<QComboBox *>(QStringLiteral("cboScope"));
    QCOMPARE(scope->count(), 2);

    // The to-do list: the two customers whose status is empty or a blank; their
    // ratings and dates are their customers'.
    h.click("cmdTodo");
    scope->setCurrentIndex(1);
    QTRY_VERIFY(!window->computing() && window->figures().customers == 2);
    QCOMPARE(label(window, "lblRevenueTotal"), QStringLiteral("总收入：50.5"));
    QCOMPARE(label(window, "lblHandled"), QStringLiteral("已处理：0（0.0%）"));
    QCOMPARE(window->figures().stars.marks, (std::array<qsizetype, 3> {0, 1, 0}));
    QCOMPARE(window->figures().potential.marks, (std::array<qsizetype, 3> {0, 0, 1}));
    QCOMPARE(window->figures().added.months[23 - 1], 1); // 2014-2, with the clock in 2014-3

    // Another list shown: followed within the delay.
    auto *delay = window->findChild<QTimer *>(QStringLiteral("tmrRecompute"));
    h.click("cmdhome");
    QVERIFY(delay->isActive());
    window->recompute();
    QTRY_VERIFY(!window->computing() && window->figures().customers == 4);
    // The list filtered: only the rows it shows.
    h.window->findChild<QLineEdit *>(QStringLiteral("txtFilter"))->setText(QStringLiteral("北京"));
    QTRY_COMPARE(h.window->workspace().visibleList()->model()->rowCount(), 2);
    window->recompute();
    QTRY_VERIFY(!window->computing() && window->figures().customers == 2);
    QCOMPARE(label(window, "lblRevenueTotal"), QStringLiteral("总收入：100"));

    // Back to every customer: the filter no longer matters.
    scope->setCurrentIndex(0);
    QTRY_VERIFY(!window->computing() && window->figures().customers == 4);
}

void TestStatsWindow::charts_arePicturesToCopyAndSave()
{
    Harness h(gbLines(kLines));
    h.window->show();
    StatsWindow *window = openStats(h);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    for (const char *name : kCharts) {
        auto *chart = window->findChild<stats::Chart *>(QLatin1String(name));
        QVERIFY2(chart, name);
        const QImage picture = chart->picture();
        const qreal ratio = chart->devicePixelRatioF();
        QVERIFY2(chart->width() >= 200 && chart->height() >= 80, name);
        QCOMPARE(picture.size(), (chart->size() * ratio));
        QVERIFY2(colours(picture) > 3, name); // background, text and bars

        chart->findChild<QAction *>(QStringLiteral("mnuCopyChart"))->trigger();
        QCOMPARE(h.fakes.clipboard.image.size(), picture.size());
    }

    // Saved as PNG; a name without the suffix gets it.
    auto *chart = window->findChild<stats::Chart *>(QStringLiteral("chartMonths"));
    h.fakes.fileDialogs.nextSaveFile = h.dir.filePath(QStringLiteral("每月"));
    chart->findChild<QAction *>(QStringLiteral("mnuSaveChart"))->trigger();
    QCOMPARE(h.fakes.fileDialogs.saveRequests.size(), 1);
    QVERIFY(h.fakes.fileDialogs.saveRequests[0][0].contains(QStringLiteral("保存为图片")));
    const QImage saved(h.dir.filePath(QStringLiteral("每月.png")), "PNG");
    QCOMPARE(saved.size(), chart->picture().size());
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());

    // Cancelled: nothing asked, nothing written.
    h.fakes.fileDialogs.nextSaveFile.clear();
    chart->findChild<QAction *>(QStringLiteral("mnuSaveChart"))->trigger();
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());

    // A folder that cannot be written: said plainly.
    h.fakes.fileDialogs.nextSaveFile = h.dir.filePath(QStringLiteral("没有这个文件夹/图.png"));
    chart->findChild<QAction *>(QStringLiteral("mnuSaveChart"))->trigger();
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    QVERIFY(h.fakes.messageBoxes.boxes[0].text.startsWith(QStringLiteral("无法保存图片")));
}

QTEST_MAIN(TestStatsWindow)
#include "tst_statswindow.moc"
