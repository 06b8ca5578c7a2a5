// The main window on a generated data file: opening it, scrolling, sorting by a
// header click, "待办" and "主页", the filter box, exporting the list.
#include "BenchSupport.h"
#include "SilentPlatform.h"

#include "find/CustomerIndex.h"
#include "mainwin/CustomerWorkspace.h"
#include "mainwin/ListFiltering.h"
#include "mainwin/MainWindow.h"
#include "platform/Platform.h"
#include "reportlist/ReportList.h"
#include "store/CustomerTable.h"
#include "store/DataFile.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>
#include <string_view>

namespace {

void settle()
{
    QApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_window DATAFILE\n");
        return 2;
    }
    const QString source = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir dir;
    QFile::link(source, dir.filePath(QStringLiteral("data.xls")));

    platform::SystemClock clock;
    bench::SilentPlatform silent(clock);
    store::CustomerTable table;
    std::unique_ptr<mainwin::MainWindow> window;
    const double open = bench::seconds([&] {
        store::AppSettings settings;
        settings.autosave = false; // the generated file is the benchmark's input: never written
        window = std::make_unique<mainwin::MainWindow>(table, settings, dir.path(), silent.platform);
        window->show();
        settle();
        window->repaint();
    });
    std::printf("%s: main window on %lld rows\n", argv[1], static_cast<long long>(table.rowCount()));
    bench::line("open the window (load, figures, first paint)", open, "s");

    auto *list = window->findChild<reportlist::ReportList *>(QStringLiteral("ListView1"));
    bench::line("scroll to the end and paint", bench::seconds([&] {
                    list->scrollToBottom();
                    list->viewport()->repaint();
                }),
                "s");
    bench::line("scroll back to the top and paint", bench::seconds([&] {
                    list->scrollToTop();
                    list->viewport()->repaint();
                }),
                "s");
    QScrollBar *bar = list->verticalScrollBar();
    const int steps = 200;
    const double paging = bench::seconds([&] {
        for (int i = 0; i < steps; ++i) {
            bar->setValue(bar->value() + bar->pageStep() * 997);
            list->viewport()->repaint();
        }
    });
    bench::line("one page jump and paint (average)", paging / steps * 1000, "ms");

    // A letter typed in the list looks for the next row beginning with it; one no
    // row begins with reads every row once.
    list->setCurrentIndex(list->model()->index(0, 1));
    bench::line("a letter typed in the list, no row begins with it", bench::seconds([&] {
                    list->keyboardSearch(QStringLiteral("§"));
                    list->viewport()->repaint();
                }),
                "s");

    // A header click, with a thousand rows selected as a user might have them.
    list->selectionModel()->select(QItemSelection(list->model()->index(1000, 0), list->model()->index(1999, 10)),
                                   QItemSelectionModel::Select);
    QHeaderView *header = list->horizontalHeader();
    auto clickHeader = [&](int section) {
        return bench::seconds([&] {
            Q_EMIT header->sectionClicked(section);
            list->viewport()->repaint();
        });
    };
    // The first sort after start takes memory the process never had: on a virtual
    // machine each fresh page costs far more than on a desktop. A second click, the
    // other way, takes pages the process has used and given back.
    bench::line("header click: sort by 昵称 and paint", clickHeader(1), "s");
    bench::line("header click again: 昵称 the other way", clickHeader(1), "s");
    // At start, a sort remembered from the last run is taken up when the rows still
    // stand in its order: one pass comparing neighbours, here over rows that do
    // (the whole pass). Beside it what a stable re-sort of the same rows costs.
    bench::line("take up the remembered sort by 昵称 (check)",
                bench::seconds([&] { table.resumeSort(store::Column::Nickname, header->sortIndicatorOrder()); }), "s",
                "stable re-sort of the sorted rows",
                bench::seconds([&] { table.sortByColumn(store::Column::Nickname, header->sortIndicatorOrder()); }));
    table.sortByColumn(store::Column::Qq, Qt::AscendingOrder); // every neighbour differs
    bench::line("take up the remembered sort by QQ号码 (check)",
                bench::seconds([&] { table.resumeSort(store::Column::Qq, Qt::AscendingOrder); }), "s",
                "stable re-sort of the sorted rows",
                bench::seconds([&] { table.sortByColumn(store::Column::Qq, Qt::AscendingOrder); }));
    // A double click on a divider fits the column to the rows in view and a
    // thousand more, whatever the row count.
    bench::line("double click on the 备注 divider: fit",
                bench::seconds([&] {
                    Q_EMIT header->sectionHandleDoubleClicked(3);
                    list->viewport()->repaint();
                }) * 1000,
                "ms");
    bench::line("header click: sort by 收入 and paint", clickHeader(5), "s");
    bench::line("header click again: 收入 the other way", clickHeader(5), "s");
    bench::line("header click: sort by 备注 and paint", clickHeader(3), "s");

    auto *todo = window->findChild<QToolButton *>(QStringLiteral("cmdTodo"));
    auto *home = window->findChild<QToolButton *>(QStringLiteral("cmdhome"));
    bench::line("待办: build the to-do list and paint", bench::seconds([&] {
                    todo->click();
                    window->workspace().visibleList()->viewport()->repaint();
                }),
                "s");
    std::printf("  (%d to-do rows)\n", window->workspace().visibleList()->model()->rowCount());
    bench::line("主页: back to all customers, total revenue", bench::seconds([&] {
                    home->click();
                    window->workspace().visibleList()->viewport()->repaint();
                }),
                "s");
    // The filter box over all customers, key after key as a user types a name:
    // the filter, the list's rows and a repaint. The key index is built by now,
    // as it is a second after a load.
    const auto *filtering = window->findChild<mainwin::ListFiltering *>();
    while (filtering && !filtering->index().isReady())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    auto *box = window->findChild<QLineEdit *>(QStringLiteral("txtFilter"));
    for (const QString &word : {QStringLiteral("zhangw"), QStringLiteral("lml"), QStringLiteral("31415")}) {
        for (qsizetype n = 1; n <= word.size(); ++n) {
            const QString typed = word.first(n);
            const double keyed = bench::seconds([&] {
                box->setText(typed);
                window->workspace().visibleList()->viewport()->repaint();
            });
            const QByteArray what = "filter box: \"" + typed.toUtf8() + "\" ("
                + QByteArray::number(window->workspace().visibleList()->model()->rowCount())
                + " rows), the list repainted";
            bench::line(what.constData(), keyed * 1000, "ms");
        }
        // The rows below the best, read while nobody types, and a repaint.
        const double rest = bench::seconds([&] {
            while (!filtering->showsEveryMatch())
                QApplication::processEvents();
            window->workspace().visibleList()->viewport()->repaint();
        });
        const QByteArray below = "  the rest below them: all "
            + QByteArray::number(window->workspace().visibleList()->model()->rowCount()) + " rows, after the last key";
        bench::line(below.constData(), rest * 1000, "ms");
        bench::line("filter box cleared: every row back, repainted",
                    bench::seconds([&] {
                        box->clear();
                        window->workspace().visibleList()->viewport()->repaint();
                    }) * 1000,
                    "ms");
    }

    // Both exports of the whole list, into the benchmark's own folder: time, file
    // size, and how far the peak memory rose above what the window already held.
    for (const auto format : {"xlsx", "csv"}) {
        const bool xlsx = format == std::string_view("xlsx");
        silent.files.saveTo = dir.filePath(QStringLiteral("export.") + QLatin1String(format));
        QAction *action
            = window->findChild<QAction *>(xlsx ? QStringLiteral("mnuExportXlsx") : QStringLiteral("mnuExportCsv"));
        bench::resetPeak();
        const long before = bench::statusKb("VmRSS");
        bench::line(xlsx ? "导出为Excel: every row to .xlsx" : "导出为CSV: every row to .csv",
                    bench::seconds([&] { action->trigger(); }), "s");
        std::printf("  (%.1f MB written, peak memory +%.0f MB)\n", QFileInfo(silent.files.saveTo).size() / 1e6,
                    (bench::statusKb("VmHWM") - before) / 1024.0);
        QFile::remove(silent.files.saveTo);
    }

    // A search whose results fill the results list with about 100,000 rows.
    bench::line("find \"朋友\": mark, fill the results list, paint", bench::seconds([&] {
                    window->workspace().runFind(QStringLiteral("朋友"));
                    window->workspace().visibleList()->viewport()->repaint();
                }),
                "s");
    std::printf("  (%d results)\n", window->workspace().visibleList()->model()->rowCount());

    // Deleting 10,000 rows spread over the list, in the all-customers list and in
    // the to-do list (where each view row takes its customer out by QQ number).
    auto selectSpread = [](reportlist::ReportList *l, int count) {
        QItemSelection selection;
        const int step = l->model()->rowCount() / count;
        for (int i = 0; i < count; ++i)
            selection.select(l->model()->index(i * step, 0), l->model()->index(i * step, 0));
        l->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    // Marking 10,000 selected to-do rows handled, carried into the table by QQ number.
    todo->click();
    selectSpread(window->workspace().visibleList(), 10000);
    bench::line("已处理 on 10,000 to-do rows",
                bench::seconds([&] { window->findChild<QAction *>(QStringLiteral("MnuHavedone"))->trigger(); }), "s");
    home->click();
    selectSpread(list, 10000);
    bench::line("☆☆ on 10,000 selected customers",
                bench::seconds([&] { window->findChild<QAction *>(QStringLiteral("mnu2star"))->trigger(); }), "s");

    auto *remove = window->findChild<QToolButton *>(QStringLiteral("cmddeleteitem"));
    home->click();
    selectSpread(list, 10000);
    const qsizetype before = table.rowCount();
    bench::line("delete 10,000 selected rows from the list", bench::seconds([&] { remove->click(); }), "s");
    std::printf("  (%lld rows left of %lld)\n", static_cast<long long>(table.rowCount()),
                static_cast<long long>(before));
    todo->click();
    selectSpread(window->workspace().visibleList(), 10000);
    const double viewDelete = bench::seconds([&] { remove->click(); });
    bench::line("delete 10,000 to-do rows and their customers", viewDelete, "s");
    std::printf("  (%lld rows left)\n", static_cast<long long>(table.rowCount()));
    // 撤销 and 重做 of that delete: the customers and the to-do rows back at their
    // places, the figures as before, and painted.
    QAction *undo = window->findChild<QAction *>(QStringLiteral("mnuUndo"));
    QAction *redo = window->findChild<QAction *>(QStringLiteral("mnuRedo"));
    bench::line("撤销: the 10,000 back, list painted", bench::seconds([&] {
                    undo->trigger();
                    window->workspace().visibleList()->viewport()->repaint();
                }),
                "s", "baseline: the delete", viewDelete);
    std::printf("  (%lld rows)\n", static_cast<long long>(table.rowCount()));
    bench::line("重做: deleted again, list painted", bench::seconds([&] {
                    redo->trigger();
                    window->workspace().visibleList()->viewport()->repaint();
                }),
                "s", "baseline: the delete", viewDelete);

    window.reset(); // no save: the generated file stays as it is
    return 0;
}
