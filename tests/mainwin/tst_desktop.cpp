// The program on the desktop: reminders as notifications on a private session bus
// with a notification service of the test's own, the autostart entry, the tray.
#include "history/UndoStack.h"
#include "platform/Autostart.h"
#include "remind/DesktopNotifier.h"
#include "remind/ReminderCheck.h"
#include "remind/ReminderWindow.h"
#include "remind/TodayWindow.h"
#include "remind/TrayIcon.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>

using namespace testing;
using store::Column;

namespace {

// The service's bus name and its interface share this string, so sendAction passes the same
// constant as the interface of the signal.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The day is fixed to the one the fake clock starts on, so a test names just the time of day.
QDateTime at(int h, int m, int s)
{
    return QDateTime(QDate(2014, 3, 1), QTime(h, m, s));
}

/// Customers 客0, 客1, ... with QQ numbers 10001, 10002, ... and these reminder cells.
QByteArray withReminders(const QStringList &times, const QString &firstNickname = {})
{
    // Cell order in a line: an empty status, the nickname, the QQ number, five empty cells, then
    // the reminder. Entry i of `times` goes to customer i, so entry 2 belongs to 客2 with number
    // 10003.
    QStringList lines;
    for (int i = 0; i < times.size(); ++i) {
        // Null means "no special name"; an empty but non-null string would be used as the
        // nickname.
        const QString nickname = i == 0 && !firstNickname.isNull() ? firstNickname : QStringLiteral("客%1").arg(i);
        // The arg calls run one after another, so a nickname that itself held %2 or %3 would be
        // filled in by the next call.
        lines << QStringLiteral("\t%1\t%2\t\t\t\t\t\t%3").arg(nickname).arg(10001 + i).arg(times[i]);
    }
    return gbLines(lines);
}

} // namespace

/// The desktop's notification service, as far as the program uses it.
class FakeNotifications final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The arguments of one Notify call that the tests compare; the replaced id and the timeout are
    // dropped.
    struct Call {
        QString app;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Call> calls;
    // Without "body-markup" the body counts as plain text. A test that wants markup adds the
    // capability before the program asks for it.
    QStringList capabilities {QStringLiteral("actions"), QStringLiteral("body")};

public Q_SLOTS:
    // QtDBus picks a slot by its argument types, so the unnamed uint and int must stay although
    // nothing reads them: without them the program's call would find no matching method.
    uint Notify(const QString &app, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        calls.append({app, icon, summary, body, actions, hints});
        // The call is appended first, so the first notification gets id 101 and the second 102.
        // The tests send their actions with 101.
        return uint(100 + calls.size());
    }
    QStringList GetCapabilities() { return capabilities; }
    void CloseNotification(uint) { }
};

class TestDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void notification_namesFiveAndOffersActions();
    void notification_snoozeAndOpen();
    void notification_withoutServiceOrBus();
    void autostart_writesAValidEntryAndRemovesIt();
    void autostart_failureIsTold();
    void tray_countsTodaysRemainingReminders();
    void tray_closingHidesOnlyWhenAsked_data();
    void tray_closingHidesOnlyWhenAsked();
    void tray_shownWhereTheDesktopHasOne();

private:
    /// A service connection that owns the notification name, with `fake` on it.
    QDBusConnection serveNotifications(FakeNotifications &fake);
    // The connection in `from` decides which sender the program sees, so a test can act as the
    // service or as a stranger.
    void sendAction(const QDBusConnection &from, uint id, const QString &action);

    // Holds the bus configuration, the bus socket and the autostart folder. It is declared before
    // m_bus so that it is destroyed after the process that uses it.
    QTemporaryDir m_busDir;
    QProcess m_bus;
    QString m_address;
    // Numbers the service connections: serveNotifications raises it to get a new name, and cleanup
    // uses the current value to find the connection to close.
    int m_connections = 0;
};

// Runs once before the tests. It starts the bus, learns its address and redirects the
// configuration folder; the notification tests need m_address, and the autostart tests need the
// redirected folder.
void TestDesktop::initTestCase()
{
    // A bus of the test's own that starts no services by itself: no notification
    // daemon of this machine can answer in the fake's place.
    const QString config = m_busDir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
            "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
            "</policy></busconfig>\n")
            .arg(m_busDir.path())
            .toUtf8());
    // Closing writes out the buffered text; the daemon started next would otherwise read an
    // incomplete configuration.
    file.close();
    // --nofork keeps the daemon as this object's own child, so kill() in cleanupTestCase reaches
    // it. --print-address makes it write the address, with the socket name it chose, to its
    // standard output.
    m_bus.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    QVERIFY2(m_bus.waitForStarted(10000), "dbus-daemon is missing: run scripts/install-deps.sh");
    // Also stops waiting when the daemon exits, for instance over a bad configuration. The address
    // is then empty and the next check shows the daemon's own error text.
    QVERIFY(QTest::qWaitFor([this]() { return m_bus.canReadLine() || m_bus.state() != QProcess::Running; }, 10000));
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY2(!m_address.isEmpty(), m_bus.readAllStandardError().constData());

    // Where the autostart entry goes.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_busDir.filePath(QStringLiteral("config"))));
}

void TestDesktop::cleanupTestCase()
{
    m_bus.kill();
    m_bus.waitForFinished();
}

// QtTest calls this after each test, failed ones included. Closing the connection makes the bus
// release the notification name. After a test that served nothing, the name is of a connection
// already closed or not yet made, and nothing happens.
void TestDesktop::cleanup()
{
    // The next test's service takes the name afresh.
    QDBusConnection::disconnectFromBus(QStringLiteral("service%1").arg(m_connections));
}

QDBusConnection TestDesktop::serveNotifications(FakeNotifications &fake)
{
    // QtDBus keeps the connection open under this name even when the returned object goes out of
    // scope, which is why cleanup has to close it.
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("service%1").arg(++m_connections));
    // The object is registered before the name is taken, so whoever sees the service also finds
    // its methods. ExportAllSlots is needed because the slots are not marked scriptable.
    bus.registerObject(kPath, &fake, QDBusConnection::ExportAllSlots);
    bus.registerService(kService);
    return bus;
}

// Builds the signal by hand, as the fake declares none. Sending does not wait for delivery, so
// callers wait for the effect with QTRY_COMPARE.
void TestDesktop::sendAction(const QDBusConnection &from, uint id, const QString &action)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    signal << id << action;
    from.send(signal);
}

void TestDesktop::notification_namesFiveAndOffersActions()
{
    FakeNotifications fake;
    // With markup offered, the body must escape the nickname, or <b> would be shown as bold type.
    fake.capabilities << QStringLiteral("body-markup");
    QDBusConnection service = serveNotifications(fake);
    // Seven due times with one later time inserted at index 2 make eight customers, of whom 客2 is
    // not due. The body names the first five due, 客0's place (renamed), 客1, 客3, 客4 and 客5, then
    // gives the total of 7.
    QStringList times(7, QStringLiteral("2014-3-1 9:05:08"));
    times.insert(2, QStringLiteral("2014-3-1 9:06:00")); // not due
    Harness h(withReminders(times, QStringLiteral("<b>张三</b>")));
    const QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client1"));
    h.window->reminderPresenter().notifyOnDesktop(client);
    h.fakes.clock.set(at(9, 5, 8));
    h.window->reminders().check();

    // The call travels over the bus and reaches the fake through the event loop, so it cannot be
    // expected right after check().
    QTRY_COMPARE(fake.calls.size(), 1);
    const FakeNotifications::Call &call = fake.calls.at(0);
    QCOMPARE(call.summary, QStringLiteral("客户提醒"));
    QCOMPARE(call.body,
             QStringLiteral("&lt;b&gt;张三&lt;/b&gt;（10001）\n客1（10002）\n客3（10004）\n客4（10005）\n"
                            "客5（10006）\n等 7 位客户"));
    QStringList labels; // every second entry is the label of the key before it
    for (int i = 1; i < call.actions.size(); i += 2)
        labels << call.actions.at(i);
    QVERIFY(call.actions.contains(QStringLiteral("default")));
    // The first label, that of the default action, is left out of the comparison; the other two
    // must come in this order.
    QCOMPARE(labels.mid(1), (QStringList {"打开", "10 分钟后再提醒"}));
    QCOMPARE(call.icon, QStringLiteral("qqcustomers"));
    QVERIFY(call.hints.contains(QStringLiteral("image-data")));
    // The reminder window is as it always was.
    QCOMPARE(testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")->list()->model()->rowCount(), 7);
    QCOMPARE(h.fakes.sound.played.size(), 1);
}

void TestDesktop::notification_snoozeAndOpen()
{
    FakeNotifications fake;
    QDBusConnection service = serveNotifications(fake);
    Harness h(withReminders({"2014-3-1 9:05:08", "2014-3-1 9:30:00", "2014-3-1 9:05:08"}));
    const QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client2"));
    h.window->reminderPresenter().notifyOnDesktop(client);
    remind::DesktopNotifier *notifier = testing::latestWindow<remind::DesktopNotifier>(*h.window, "desktopNotifier");
    h.fakes.clock.set(at(9, 5, 8));
    h.window->reminders().check();
    QTRY_COMPARE(fake.calls.size(), 1);
    QCOMPARE(fake.calls.at(0).body, QStringLiteral("客0（10001）\n客2（10003）"));
    // Closed here so that the visibility check at the end proves the second round of reminders
    // opened it again.
    testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")->close();

    // Another program on the bus cannot press the buttons; nor can an id of
    // another program's notification.
    QSignalSpy snoozed(notifier, &remind::DesktopNotifier::snoozed);
    QSignalSpy opened(notifier, &remind::DesktopNotifier::openRequested);
    QSignalSpy clicked(notifier, &remind::DesktopNotifier::notificationClicked);
    const QDBusConnection stranger = QDBusConnection::connectToBus(m_address, QStringLiteral("stranger"));
    sendAction(stranger, 101, QStringLiteral("snooze"));
    sendAction(service, 7, QStringLiteral("snooze"));
    // The user reads the notification a minute later and puts it off.
    h.fakes.clock.set(at(9, 6, 10));
    sendAction(service, 101, QStringLiteral("open"));
    QTRY_COMPARE(opened.size(), 1);
    // Signals from one connection arrive in order, so once "open" is here the one with id 7 has
    // already been received, and it snoozed nothing.
    QCOMPARE(snoozed.size(), 0);

    // A click on the notification brings the minimised main window back, with 今日提醒.
    h.window->showMinimized();
    sendAction(service, 101, QStringLiteral("default"));
    QTRY_COMPARE(clicked.size(), 1);
    QVERIFY(!h.window->isMinimized());
    QVERIFY(h.window->isVisible());
    QVERIFY(testing::latestWindow<remind::TodayWindow>(*h.window, "frmToday")
            && testing::latestWindow<remind::TodayWindow>(*h.window, "frmToday")->isVisible());
    testing::latestWindow<remind::TodayWindow>(*h.window, "frmToday")->close();

    sendAction(service, 101, QStringLiteral("snooze"));
    QTRY_COMPARE(snoozed.size(), 1);
    // The signal's argument counts the customers put off: rows 0 and 2, the two named in the
    // notification.
    QCOMPARE(snoozed.at(0).at(0).value<qsizetype>(), 2);
    // The ten minutes run from the moment of the click, not from the due time: 9:06:10 gives
    // 9:16:10, while 9:05:08 would have given 9:15:08.
    for (const int row : {0, 2})
        QCOMPARE(h.table.cell(row, Column::RemindAt), QStringLiteral("2014-3-1 9:16:10"));
    QCOMPARE(h.table.cell(1, Column::RemindAt), QStringLiteral("2014-3-1 9:30:00"));
    // The change goes on the undo stack under this name, so the user can take the snooze back.
    QCOMPARE(h.window->undoStack().undoText(), QStringLiteral("稍后提醒"));
    // And they come again then.
    h.fakes.clock.set(at(9, 16, 10));
    h.window->reminders().check();
    QVERIFY(testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")
            && testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")->isVisible());
    QTRY_COMPARE(fake.calls.size(), 2);
}

void TestDesktop::notification_withoutServiceOrBus()
{
    // A bus without a notification service, and no bus at all.
    for (const QDBusConnection &bus :
         {QDBusConnection::connectToBus(m_address, QStringLiteral("lonely")),
          QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nobus"))}) {
        Harness h(withReminders({"2014-3-1 9:05:08"}));
        // Neither connection can deliver a notification; the reminder window, the sound and the
        // mark in the cell must not depend on it.
        h.window->reminderPresenter().notifyOnDesktop(bus);
        h.fakes.clock.set(at(9, 5, 8));
        h.window->reminders().check();
        QVERIFY(testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")
                && testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")->isVisible());
        QCOMPARE(h.table.cell(0, Column::RemindAt), QStringLiteral("已提醒"));
        QCOMPARE(h.fakes.sound.played.size(), 1);
    }
}

void TestDesktop::autostart_writesAValidEntryAndRemovesIt()
{
    Harness h(withReminders({}));
    // The arguments cover the quoting rules: a space and Chinese letters in the program's path, a
    // plain option, and a folder with a space, %, a quotation mark, $ and a backslash.
    h.window->reminderPresenter().setStartCommand({QStringLiteral("/opt/客户 管理/qqcustomers"),
                                                   QStringLiteral("--data-dir"),
                                                   QStringLiteral("/home/u/数据 100%\"$x\\")});
    auto *item = h.window->findChild<QAction *>(QStringLiteral("mnuAutostart"));
    QVERIFY(item && item->isCheckable());
    QCOMPARE(item->text(), QStringLiteral("登录时自动启动"));
    const QString path = m_busDir.filePath(QStringLiteral("config/autostart/qqcustomers.desktop"));
    // The path follows XDG_CONFIG_HOME as set in initTestCase, so the test leaves the real user's
    // autostart folder alone.
    QCOMPARE(platform::Autostart::filePath(), path);
    QVERIFY(!item->isChecked());

    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(QFileInfo::exists(path));
    const QString entry = QString::fromUtf8(readAll(path));
    QVERIFY2(entry.contains(QStringLiteral("Exec=\"/opt/客户 管理/qqcustomers\" --data-dir "
                                           "\"/home/u/数据 100%%\\\\\"\\\\$x\\\\\\\\\"\n")),
             qPrintable(entry));
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    QVERIFY(validate.waitForFinished(30000));
    QCOMPARE(validate.readAll(), QByteArray());
    QCOMPARE(validate.exitCode(), 0);

    // Removed outside the program: the menu says so when it opens.
    QFile::remove(path);
    // Emitting the signal refreshes the check mark without opening a menu. With a stale mark the
    // next trigger would switch autostart off instead of writing the entry again.
    Q_EMIT h.window->findChild<QMenu *>(QStringLiteral("mnuManage"))->aboutToShow();
    QVERIFY(!item->isChecked());
    item->trigger();
    QVERIFY(QFileInfo::exists(path));
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
}

void TestDesktop::autostart_failureIsTold()
{
    Harness h(withReminders({}));
    // A file where the autostart folder belongs.
    const QString config = m_busDir.filePath(QStringLiteral("config"));
    // Clears what an earlier test left, since an existing autostart folder would keep the blocking
    // file from being created.
    QDir(config).removeRecursively();
    QVERIFY(QDir().mkpath(config));
    QFile blocker(config + QStringLiteral("/autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto *item = h.window->findChild<QAction *>(QStringLiteral("mnuAutostart"));
    item->trigger();
    // Triggering a checkable action flips its mark first; after the failure the mark must be back
    // to what is true on disk.
    QVERIFY(!item->isChecked());
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    QVERIFY2(h.fakes.messageBoxes.boxes.at(0).text.startsWith(QStringLiteral("无法设置登录时自动启动。")),
             qPrintable(h.fakes.messageBoxes.boxes.at(0).text));
    QVERIFY(blocker.remove());
}

void TestDesktop::tray_countsTodaysRemainingReminders()
{
    // The clock stands at 2014-3-1 9:05:07.
    Harness h(withReminders({"2014-3-1 10:00:00", "2014-3-1 9:00:00", "2014-3-2 8:00:00", "2014-3-1",
                             "2014-03-01 11:00:00", "2014-3-1 10:00:00", "2014-3-1 23:59:59", "已提醒"}));
    // Three count: both at 10:00:00 and the one at 23:59:59. Left out are 9:00:00 (past), 3-2
    // (tomorrow), the date without a time, the zero-padded 2014-03-01 and the cell already marked
    // 已提醒.
    QCOMPARE(remind::remindersLeftToday(h.table, h.fakes.clock.now(), {}), 3);
    h.window->reminderPresenter().showInTray();
    remind::TrayIcon *tray = testing::latestWindow<remind::TrayIcon>(*h.window, "trayIcon");
    QCOMPARE(tray->toolTip(), QStringLiteral("澜栖QQ客户管理系统\n今天还有 3 个提醒"));
    h.fakes.clock.set(at(10, 0, 0));
    h.window->reminders().check();
    // The check at 10:00:00 uses up both reminders of that time, leaving 23:59:59. The tooltip may
    // follow a change with a delay, hence the wait.
    QTRY_COMPARE(tray->toolTip(), QStringLiteral("澜栖QQ客户管理系统\n今天还有 1 个提醒"));
    h.table.setCell(6, Column::RemindAt, u"");
    QTRY_COMPARE(tray->toolTip(), QStringLiteral("澜栖QQ客户管理系统\n今天没有待提醒的客户"));
}

void TestDesktop::tray_closingHidesOnlyWhenAsked_data()
{
    // Closing hides the window just in the last row, where the setting and a tray come together;
    // in the other two it ends the program.
    QTest::addColumn<bool>("keepRunning");
    QTest::addColumn<bool>("tray");
    QTest::newRow("default") << false << true;
    QTest::newRow("asked, no tray") << true << false;
    QTest::newRow("asked, with a tray") << true << true;
}

void TestDesktop::tray_closingHidesOnlyWhenAsked()
{
    QFETCH(bool, keepRunning);
    QFETCH(bool, tray);
    store::AppSettings settings = localSettings();
    settings.keepRunningInTray = keepRunning;
    // The reminder is due two seconds after the clock's start, so it stays pending until the
    // hidden window is tested.
    Harness h(withReminders({"2014-3-1 9:05:09"}), true, settings);
    // The main window may have made an icon by itself where the desktop has a tray; the case
    // without one cannot be tested there and is skipped.
    if (tray)
        h.window->reminderPresenter().showInTray();
    else if (testing::latestWindow<remind::TrayIcon>(*h.window, "trayIcon"))
        QSKIP("this desktop has a tray");
    QSignalSpy ending(h.window.get(), &MainWindow::programEnding);
    h.window->show();
    // An unsaved edit, so that finding it in the file proves that closing saved, whether the
    // window hides or the program ends.
    h.table.setCell(0, Column::Remark, u"关闭前改的");
    h.window->close();

    const bool hides = keepRunning && tray;
    QCOMPARE(ending.size(), hides ? 0 : 1);
    QVERIFY(!h.window->isVisible());
    QVERIFY(decodeGb(readAll(h.dataPath())).contains(QStringLiteral("关闭前改的"))); // saved as on close
    if (!hides)
        return;
    // Hidden, the reminders keep coming.
    h.fakes.clock.set(at(9, 5, 9));
    h.window->reminders().check();
    QVERIFY(testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")
            && testing::latestWindow<remind::ReminderWindow>(*h.window, "frmRemind")->isVisible());
    // A click on the icon brings the window back; "退出" in its menu ends the program.
    Q_EMIT testing::latestWindow<remind::TrayIcon>(*h.window, "trayIcon")->activated(QSystemTrayIcon::Trigger);
    QVERIFY(h.window->isVisible());
    h.table.setCell(0, Column::Remark, u"退出前改的");
    testing::latestWindow<remind::TrayIcon>(*h.window, "trayIcon")->quitAction()->trigger();
    // Still one in total: hiding emitted nothing, and the menu's quit ends the program even though
    // keepRunningInTray is set.
    QCOMPARE(ending.size(), 1);
    QVERIFY(decodeGb(readAll(h.dataPath())).contains(QStringLiteral("退出前改的")));
}

void TestDesktop::tray_shownWhereTheDesktopHasOne()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("no system tray on this display");
    Harness h(withReminders({}));
    // showInTray is not called here, unlike in the other tray tests: the window must have made the
    // icon on its own.
    QVERIFY(testing::latestWindow<remind::TrayIcon>(*h.window, "trayIcon"));
    QVERIFY(testing::latestWindow<remind::TrayIcon>(*h.window, "trayIcon")->isVisible());
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
