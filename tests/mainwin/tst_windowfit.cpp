// Every window of the program on its screen, at the scale the desktop runs at
// (the test runs at 1, 2 and 3 on a 1600 x 1000 display: at 3 the screen is
// smaller than the main window's minimum): its frame within the screen's
// available geometry. A remembered layout comes back exactly where it fits, and
// fitted where it does not. A message box too long for the screen shows its
// beginning. And every one-line box holds a whole line.
#include "entry/DetailWindow.h"
#include "entry/FieldEditor.h"
#include "entry/QuickAddDialog.h"
#include "find/FindDialog.h"
#include "importing/MemorySheet.h"
#include "mainwin/AboutDialog.h"
#include "mainwin/ConflictDialog.h"
#include "mainwin/HistoryWindow.h"
#include "mainwin/OutsideChangeDialog.h"
#include "mainwin/TeamConnectDialog.h"
#include "mainwin/WindowLayout.h"
#include "platform/WholeLines.h"
#include "platform/Widgets.h"
#include "remind/ReminderEditor.h"
#include "remind/ReminderWindow.h"
#include "remind/TodayWindow.h"
#include "services/SendMailWindow.h"
#include "services/UploadDataWindow.h"
#include "stats/StatsWindow.h"
#include "store/DataKeeper.h"
#include "support/MainWindowHarness.h"
#include "team/LocalCache.h"
#include "team/LocalCopyKeeper.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QDataStream>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

using namespace testing;
using Field = entry::FieldEditor::Field;

namespace {

/// Customers, one of them with a reminder due a second after the fake clock's now.
QByteArray customers()
{
    return gbLines({QStringLiteral("\t张三\t12345678\t老客户\t朋友\t150\t\t\t2014-3-1 9:05:08\t\t2014-3-1 9:00"),
                    QStringLiteral("√\t李四\t87654321\t\t同事\t99\t\t\t\t\t2014-3-1 9:00")});
}

QRect roomOf(const QWidget *window)
{
    return window->screen()->availableGeometry();
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

/// Waits for `window` to be on the screen, framed by the window manager where
/// there is one (offscreen there is none), and placed.
void waitPlaced(QWidget *window)
{
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The window manager's frame, as the window system reports it: on a loaded
    // machine QWidget's own frameGeometry() can lag behind it until the window
    // next moves (seen under a busy processor, at every scale, before and after).
    const auto framed = [window]() {
        const QWindow *handle = window->windowHandle();
        return window->frameGeometry() != window->geometry() || (handle && !handle->frameMargins().isNull());
    };
    // The bound is for a loaded machine, where the window manager takes its time.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QVERIFY(QTest::qWaitFor(framed, 20000));
}

/// Opens the window `name` through the main window, as a user would.
QWidget *openWindow(Harness &h, const QString &name)
{
    MainWindow &w = *h.window;
    if (name == u"frmMain")
        return &w;
    if (name == u"frmAddItem")
        return w.hub().openAddDialog();
    if (name == u"frmQuickAdd")
        return w.hub().openQuickAdd();
    if (name == u"frmEditBeizhu")
        return w.hub().openFieldEditor(Field::Remark);
    if (name == u"frmFenzu")
        return w.hub().openFieldEditor(Field::Group);
    if (name == u"frmEditRevenue")
        return w.hub().openFieldEditor(Field::Revenue);
    if (name == u"frmDetail")
        return w.hub().openDetailWindow();
    if (name == u"frmFind")
        return w.hub().openFind();
    if (name == u"frmEditRemind")
        return w.hub().openReminderEditor();
    if (name == u"frmRemind") {
        h.fakes.clock.advance(std::chrono::seconds(1));
        w.reminders().check();
        return testing::latestWindow<remind::ReminderWindow>(w, "frmRemind");
    }
    if (name == u"frmToday")
        return w.hub().openToday();
    if (name == u"frmStats")
        return w.hub().openStats();
    if (name == u"frmHistory")
        return w.hub().openHistory();
    if (name == u"frmImport") {
        w.hub().setSheetOpener([](const QString &, const importing::OpenOptions &, QString *) {
            return std::make_unique<MemorySheet>(QList<QStringList> {{QStringLiteral("QQ号"), QStringLiteral("姓名")},
                                                                     {QStringLiteral("10001"), QStringLiteral("甲")}});
        });
        return w.hub().openImport(QStringLiteral("/客户.csv"));
    }
    if (name == u"frmAbout")
        return w.hub().openAbout();
    if (name == u"frmHelp") {
        h.fakes.shell.hasProgram = false; // no viewer: the help in a window of its own
        w.hub().openHelp();
        return w.findChild<QWidget *>(QStringLiteral("frmHelp"));
    }
    if (name == u"frmTeamConnect") {
        w.connectTeam();
        return testing::latestWindow<mainwin::TeamConnectDialog>(w, "frmTeamConnect");
    }
    if (name == u"frmTeamConflict") {
        team::Conflict conflict;
        conflict.rowId = h.table.rowId(0);
        conflict.serverId = 1;
        conflict.mine = h.table.rowText(0).toString().split(u'\t');
        conflict.theirs = conflict.mine;
        conflict.theirs[3] = QStringLiteral("同事改过的备注");
        conflict.changedBy = QStringLiteral("bob");
        auto *dialog = new mainwin::ConflictDialog({conflict}, &w);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        return dialog;
    }
    if (name == u"frmUploadData")
        return w.backupData();
    if (name == u"frmSendMail")
        return w.hub().sendMail();
    return nullptr;
}

const char *const kWindows[]
    = {"frmMain",  "frmAddItem",    "frmQuickAdd",    "frmEditBeizhu",   "frmFenzu",      "frmEditRevenue", "frmDetail",
       "frmFind",  "frmEditRemind", "frmRemind",      "frmToday",        "frmStats",      "frmHistory",     "frmImport",
       "frmAbout", "frmHelp",       "frmTeamConnect", "frmTeamConflict", "frmUploadData", "frmSendMail"};

/// The main window shown with its first customer current and selected.
void showMain(Harness &h)
{
    h.window->show();
    ReportList *list = h.list("ListView1");
    list->makeCurrent(0);
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

/// The frame the window manager draws around a window here, as a layout saved
/// on this desktop holds it.
QMargins desktopFrame()
{
    QWidget probe;
    probe.resize(300, 200);
    probe.show();
    waitPlaced(&probe);
    const QRect f = probe.frameGeometry();
    const QRect g = probe.geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

/// A geometry as QWidget::saveGeometry() writes it (version 3).
QByteArray savedGeometry(const QRect &frame, const QRect &normal, bool maximized, int screenWidth)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << normal << qint32(0) << quint8(maximized)
           << quint8(0) << qint32(screenWidth) << normal;
    return blob;
}

} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qInfo("screen %s, available %s, device pixel ratio %.1f",
              qPrintable(describe(QGuiApplication::primaryScreen()->geometry())),
              qPrintable(describe(QGuiApplication::primaryScreen()->availableGeometry())),
              QGuiApplication::primaryScreen()->devicePixelRatio());
    }

    void everyWindow_fitsItsScreen_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : kWindows)
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyWindow_fitsItsScreen()
    {
        QFETCH(QString, name);
        Harness h(customers());
        showMain(h);
        QWidget *window = openWindow(h, name);
        QVERIFY(window);
        QVERIFY(window->isWindow());
        waitPlaced(window);
        QTRY_VERIFY2(roomOf(window).contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("%1: frame %2, room %3")
                                    .arg(name, describe(window->frameGeometry()), describe(roomOf(window)))));
        if (name != u"frmMain")
            QTRY_VERIFY2(roomOf(h.window.get()).contains(h.window->frameGeometry()),
                         qPrintable(QStringLiteral("frmMain: frame %1").arg(describe(h.window->frameGeometry()))));
    }

    void everyBox_holdsAWholeLine_data() { everyWindow_fitsItsScreen_data(); }

    void everyBox_holdsAWholeLine()
    {
        // Qt's own 32,767 would cut a longer paste without a word.
        QFETCH(QString, name);
        Harness h(customers());
        showMain(h);
        QWidget *window = openWindow(h, name);
        QVERIFY(window);
        for (const QLineEdit *box : window->findChildren<QLineEdit *>()) {
            if (qobject_cast<const QAbstractSpinBox *>(box->parentWidget()) || box->window() != window)
                continue; // a date box checks its own text; another window's box is that window's
            QVERIFY2(box->maxLength() == platform::kMaxBoxChars,
                     qPrintable(QStringLiteral("%1/%2 (%3): %4")
                                    .arg(name, box->objectName(), box->parentWidget()->objectName())
                                    .arg(box->maxLength())));
        }
    }

    void messageBox_withALongTextFitsItsScreen()
    {
        // The program's boxes, as the program shows them (modal): a text longer
        // than the screen shows its beginning, the whole behind the box's details
        // button, named as it is shown; opened, the details fit the screen too.
        Harness h(customers());
        showMain(h);
        waitPlaced(h.window.get()); // the box stands over the window's middle
        // A sentence, then a long list of short lines (as the customers a box
        // names at exit), then a last paragraph.
        QString text = QStringLiteral("团队数据库没有响应，以下客户的修改没有得到服务器的确认，可能没有保存到服务器：");
        for (int i = 0; i < 400; ++i)
            text += QStringLiteral("\n客户%1（%2）").arg(i + 1).arg(100000 + i * 37);
        text += QStringLiteral("\n\n") + QStringLiteral("最后一段说明，").repeated(20) + QStringLiteral("最后一句。");
        QRect frame;
        QRect opened;
        QRect room;
        QString shown;
        QString detail;
        QString detailsButton;
        QTimer::singleShot(0, [&]() {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            const auto done = qScopeGuard([box]() { box->accept(); });
            waitPlaced(box);
            QTest::qWait(0);
            room = roomOf(box);
            QTRY_VERIFY(roomOf(box).contains(box->frameGeometry()));
            frame = box->frameGeometry();
            shown = box->text();
            detail = box->detailedText();
            for (QAbstractButton *b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole)
                    detailsButton = b->text();
            QVERIFY(!detailsButton.isEmpty());
            // Opened as a user opens it, once the box is placed and read.
            QTRY_VERIFY(std::none_of(box->children().cbegin(), box->children().cend(), [](const QObject *c) {
                auto *timer = qobject_cast<const QTimer *>(c);
                return timer && timer->objectName() == u"frameWatch" && timer->isActive();
            }));
            const QSize closed = box->size();
            for (QAbstractButton *b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole)
                    b->click();
            QTRY_VERIFY(box->height() > closed.height());
            opened = box->frameGeometry();
            QTRY_VERIFY((opened = box->frameGeometry(), room.contains(opened)));
        });
        platform::QtMessageBoxes().warning(h.window.get(), MainWindow::title(), text);
        QVERIFY2(room.contains(frame),
                 qPrintable(QStringLiteral("frame %1, room %2").arg(describe(frame), describe(room))));
        QVERIFY2(
            room.contains(opened),
            qPrintable(QStringLiteral("with its details: frame %1, room %2").arg(describe(opened), describe(room))));
        QVERIFY(shown.size() < text.size());
        detailsButton.remove(QRegularExpression(QStringLiteral("[.\u2026]+$")));
        QVERIFY2(shown.contains(QStringLiteral("“%1”").arg(detailsButton)),
                 qPrintable(shown.right(40) + u" / " + detailsButton));
        QCOMPARE(detail, text);
    }

    void boxAtStart_standsWhereTheWindowWill()
    {
        // A box of the window's start (here: the data directory cannot be
        // written) comes before the window is on the screen: it stands over the
        // window's place, not in a corner of the screen.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("offscreen, nothing places a box over its window");
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("data.xls")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(customers()) > 0);
        file.close();
        store::CustomerTable table;
        FakePlatform fakes;
        platform::QtMessageBoxes boxes;
        platform::Platform platform {boxes, fakes.shell, fakes.sound, fakes.clock, fakes.clipboard, fakes.fileDialogs};
        auto keeper
            = std::make_unique<store::DataKeeper>(table, file.fileName(), store::DataFormat(store::kDefaultEncoding));
        keeper->setReadOnly(QStringLiteral("不能在数据目录中写入：磁盘或文件夹是只读的"));
        QRect box;
        QTimer::singleShot(0, [&]() {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            const auto done = qScopeGuard([shown]() { shown->accept(); });
            waitPlaced(shown);
            box = shown->geometry();
        });
        MainWindow window(table, std::move(keeper), localSettings(), dir.path(), platform);
        QVERIFY(!box.isNull());
        window.show();
        waitPlaced(&window);
        const QRect place = window.geometry();
        QVERIFY2(std::abs(box.center().x() - place.center().x()) < place.width() / 4
                     && std::abs(box.center().y() - place.center().y()) < place.height() / 4,
                 qPrintable(QStringLiteral("box %1, window %2").arg(describe(box), describe(place))));
    }

    void statusBar_showsItsNoticesAndPanelsWhole_data()
    {
        QTest::addColumn<QString>("state");
        for (const char *state : {"outside change", "UTF-8 file", "read-only", "team's local copy", "overdue reminder"})
            QTest::newRow(state) << QString::fromLatin1(state);
    }

    void statusBar_showsItsNoticesAndPanelsWhole()
    {
        // The notices of the status bar beside its four panels, at the designed
        // size or the screen's (800 wide at a scale of 2): each notice whole,
        // and each panel's count whole where the screen has that room; where it
        // has not, a panel shortens its text with "…", never cutting a number.
        QFETCH(QString, state);
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data.xls"));
        QFile file(data);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A shop's counts of four digits and a sum of seven.
        QStringList lines;
        for (int i = 0; i < 2400; ++i)
            lines << QStringLiteral("%1\t客户%2\t%3\t\t\t%4")
                         .arg(i % 2 ? QStringLiteral("√") : QString())
                         .arg(i)
                         .arg(100000 + i)
                         .arg(i);
        QByteArray rows = customers() + gbLines(lines);
        if (state == u"UTF-8 file")
            file.write("\xEF\xBB\xBF" + decodeGb(rows).toUtf8());
        else if (state == u"overdue reminder") // due the day before
            file.write(rows.replace("2014-3-1 9:05:08", "2014-2-28 9:00:00"));
        else
            file.write(rows);
        file.close();
        store::CustomerTable table;
        FakePlatform fakes;
        std::unique_ptr<store::ChangeKeeper> keeper;
        if (state == u"team's local copy") {
            QString why;
            QVERIFY2(team::LocalCache::read(table, data, &why), qPrintable(why));
            keeper = std::make_unique<team::LocalCopyKeeper>(data);
        } else {
            auto local = std::make_unique<store::DataKeeper>(table, data, store::DataFormat(store::kDefaultEncoding));
            if (state == u"read-only")
                local->setReadOnly(QStringLiteral("不能在数据目录中写入：磁盘或文件夹是只读的"));
            keeper = std::move(local);
        }
        MainWindow window(table, std::move(keeper), localSettings(), dir.path(), fakes.platform);
        window.show();
        waitPlaced(&window);
        ReportList *list = window.findChild<ReportList *>(QStringLiteral("ListView1"));
        list->makeCurrent(0);
        window.statusPanels().note(mainwin::StatusPanels::Event::RowChosen, list->currentRow());
        if (state == u"outside change") {
            table.setCell(0, store::Column::Stars, QStringLiteral("☆☆"));
            QVERIFY(file.open(QIODevice::Append));
            file.write(gbLines({QStringLiteral("\t外部添加的\t55555")}));
            file.close();
            window.runAutosave();
            window.waitForAutosave();
            QTRY_VERIFY(testing::latestWindow<mainwin::OutsideChangeDialog>(window, "frmOutsideChange"));
            testing::latestWindow<mainwin::OutsideChangeDialog>(window, "frmOutsideChange")->hide();
        }
        QApplication::processEvents();
        const bool room = window.width() >= 780;
        int notices = 0;
        for (QWidget *w : window.statusBar()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible())
                continue;
            if (auto *panel = qobject_cast<platform::StatusPanel *>(w)) {
                const QString shown = panel->shownText();
                QVERIFY2(shown == panel->text() || (!room && shown.endsWith(QChar(0x2026))),
                         qPrintable(QStringLiteral("%1 (%2 wide): %3, shown as %4")
                                        .arg(panel->objectName())
                                        .arg(panel->width())
                                        .arg(panel->text(), shown)));
            } else if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)) {
                ++notices;
                QVERIFY2(w->width() >= w->sizeHint().width(),
                         qPrintable(QStringLiteral("%1: %2 wide, its text wants %3")
                                        .arg(w->objectName())
                                        .arg(w->width())
                                        .arg(w->sizeHint().width())));
            }
        }
        QCOMPARE(notices, 1);
    }

    void outsideChange_showsItsWholeText()
    {
        // frmOutsideChange's text, long and wrapped, is whole when the dialog
        // opens, and again each time it says something else (the file gone, the
        // file back): nothing cut at the bottom, where the choices are told.
        Harness h(customers());
        showMain(h);
        waitPlaced(h.window.get());
        const QByteArray ours = readAll(h.dataPath());
        h.table.setCell(0, store::Column::Stars, QStringLiteral("☆☆"));
        QFile file(h.dataPath());
        QVERIFY(file.open(QIODevice::Append));
        file.write(gbLines({QStringLiteral("\t外部添加的\t55555")}));
        file.close();
        h.window->runAutosave();
        h.window->waitForAutosave();
        QTRY_VERIFY(testing::latestWindow<mainwin::OutsideChangeDialog>(*h.window, "frmOutsideChange")
                    && testing::latestWindow<mainwin::OutsideChangeDialog>(*h.window, "frmOutsideChange")->isVisible());
        mainwin::OutsideChangeDialog *dialog
            = testing::latestWindow<mainwin::OutsideChangeDialog>(*h.window, "frmOutsideChange");
        auto *notice = h.window->findChild<QToolButton *>(QStringLiteral("outsideState"));
        const auto whole = [&](const char *when) {
            waitPlaced(dialog);
            QApplication::processEvents();
            const QLabel *text = dialog->findChild<QLabel *>(QStringLiteral("lblOutsideChange"));
            const auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("scrOutsideChange"));
            const QWidget *buttons = dialog->findChild<QPushButton *>(QStringLiteral("cmdLater"))->parentWidget();
            const QString where = QStringLiteral("%1: the text %2 high in %3, wanting %4, the buttons at %5")
                                      .arg(QLatin1String(when))
                                      .arg(text->height())
                                      .arg(describe(scroll->geometry()))
                                      .arg(text->heightForWidth(text->width()))
                                      .arg(describe(buttons->geometry()));
            QVERIFY2(text->heightForWidth(text->width()) <= text->height(), qPrintable(where));
            QVERIFY2(!scroll->geometry().intersects(buttons->geometry()),
                     qPrintable(where)); // nothing under the buttons
            // The whole text in view; where the screen is lower than it, the rest
            // a scroll away.
            QVERIFY2(scroll->viewport()->height() >= text->height() || scroll->verticalScrollBar()->isVisible(),
                     qPrintable(where));
            if (roomOf(dialog).height() >= 480)
                QVERIFY2(scroll->viewport()->height() >= text->height(), qPrintable(where));
        };
        whole("opened");
        QVERIFY(QFile::remove(h.dataPath()));
        notice->click();
        whole("the file gone");
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(ours) > 0);
        file.close();
        dialog->hide();
        notice->click();
        whole("the file back");
    }

    void rememberedLayout_comesBackExactlyOrFitted_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("from a 2560x1440 screen") << "larger";
        QTest::newRow("from a 2560x1440 screen, maximised") << "larger maximised";
        QTest::newRow("fitting") << "fits";
        QTest::newRow("fitting, maximised") << "fits maximised";
        QTest::newRow("off every screen") << "off";
    }

    void rememberedLayout_comesBackExactlyOrFitted()
    {
        QFETCH(QString, kind);
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        const QMargins frame = desktopFrame();
        QRect normal;
        int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
        if (kind.startsWith(u"larger")) {
            normal = QRect(101, 120, 2398, 1275);
            screenWidth = 2560;
        } else if (kind == u"off") {
            normal = QRect(room.right() + 2000, room.bottom() + 1000, 700, 400);
        } else {
            Harness probe(customers());
            const QSize least = probe.window->minimumSize();
            normal = QRect(
                room.topLeft() + QPoint(40, 50),
                QSize(std::max(least.width(), room.width() * 3 / 4), std::max(least.height(), room.height() * 3 / 4)));
            if (!room.contains(normal.marginsAdded(frame) + QMargins(0, 0, 12, 12)))
                QSKIP("the main window's least size does not fit this screen: nothing saved here could");
        }
        const bool maximized = kind.endsWith(u"maximised");
        QTemporaryDir config;
        mainwin::WindowLayout saved;
        saved.geometry = savedGeometry(normal.marginsAdded(frame), normal, maximized, screenWidth);
        QVERIFY(saved.write(config.filePath(QStringLiteral("window.ini"))));

        Harness h(customers());
        h.window->rememberLayoutIn(config.filePath(QStringLiteral("window.ini")));
        h.window->show();
        waitPlaced(h.window.get());
        QCOMPARE(h.window->isMaximized(), maximized);
        // A maximised window is the window manager's to fill the screen with: its
        // frame as Qt tells it may still be the normal window's, and at a scale
        // that is not whole an odd number of the screen's pixels rounds up.
        const auto fills = [&]() {
            const QRect filled
                = QGuiApplication::primaryScreen()->devicePixelRatio() > 1 ? room.adjusted(0, 0, 1, 1) : room;
            return maximized ? filled.contains(h.window->geometry()) : room.contains(h.window->frameGeometry());
        };
        QTRY_VERIFY2(fills(), qPrintable(describe(maximized ? h.window->geometry() : h.window->frameGeometry())));
        const QRect back = h.window->normalGeometry();
        if (kind.startsWith(u"fits")) {
            QCOMPARE(back, normal); // exactly as it was
            if (!maximized)
                QCOMPARE(h.window->frameGeometry(), normal.marginsAdded(frame));
        } else if (kind == u"larger") {
            // Made as big as the room, not put back to the designed size.
            QVERIFY2(h.window->frameGeometry().width() >= room.width() - 16
                         && h.window->frameGeometry().height() >= room.height() - 40,
                     qPrintable(describe(h.window->frameGeometry())));
        } else if (kind == u"off" && room.size().expandedTo(normal.size().grownBy(frame)) == room.size()) {
            QCOMPARE(h.window->size(), normal.size()); // moved onto the screen, its size kept
        }
        if (maximized) {
            // What un-maximising gives back fits as well.
            if (QGuiApplication::platformName() != QLatin1String("xcb"))
                return; // offscreen keeps no size of its own for a window that opened maximised
            const QSize filled = h.window->size();
            h.window->showNormal();
            QTRY_VERIFY(h.window->size() != filled);
            QTRY_VERIFY2(room.contains(h.window->frameGeometry()), qPrintable(describe(h.window->frameGeometry())));
            if (kind.startsWith(u"fits"))
                QTRY_COMPARE(h.window->geometry(), normal);
        }
    }
};

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
