// The main window in team mode against a real PostgreSQL server: the start, the
// server going away and coming back, conflicts, duplicates, the export and the
// connect dialog.
#include "ServerFixture.h"
#include "app/TeamStart.h"
#include "entry/AddDialog.h"
#include "history/UndoStack.h"
#include "mainwin/ConflictDialog.h"
#include "mainwin/MainWindow.h"
#include "mainwin/TeamConnectDialog.h"
#include "mainwin/TeamMode.h"
#include "reportlist/ReportList.h"
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DataFile.h"
#include "store/DataKeeper.h"
#include "store/DateTimeText.h"
#include "store/UserStep.h"
#include "support/Fakes.h"
#include "team/LocalCache.h"
#include "team/PasswordFile.h"
#include "team/ServerKeeper.h"
#include "team/ServerSettings.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using store::Column;
using testing::FakePlatform;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Lines of a data file, as the program writes them.
QByteArray dataLines(const QString &text)
{
    QStringEncoder gb("GB18030");
    return gb.encode(QString(text).replace(u'\n', QStringLiteral("\r\n")));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

/// A copy of the program on a data directory of its own, started as main() starts it.
struct TeamCopy {
    QTemporaryDir dir;
    store::CustomerTable table;
    FakePlatform fakes;
    std::unique_ptr<mainwin::MainWindow> window;
    app::TeamStart start;

    /// settings.ini's [team] for `user` on `database`; the password is in the
    /// password file, as the connect dialog leaves it.
    void configure(const QString &user, const QString &database)
    {
        team::ServerSettings s;
        s.enabled = true;
        s.user = user;
        s.database = database;
        s.save(dir.filePath(QStringLiteral("settings.ini")));
    }
    bool begin()
    {
        start = app::chooseKeeper(table, dir.path(), store::AppSettings(), fakes.messageBoxes);
        if (!start.keeper)
            return false;
        window = std::make_unique<mainwin::MainWindow>(table, std::move(start.keeper), store::AppSettings(), dir.path(),
                                                       fakes.platform);
        return true;
    }
    team::ServerKeeper *server() const { return window->teamMode()->server(); }
    QLabel *statePanel() const { return window->teamMode()->statePanel(); }
    QString lastBox() const
    {
        return fakes.messageBoxes.boxes.isEmpty() ? QString() : fakes.messageBoxes.boxes.last().text;
    }
    qsizetype rowOf(const QString &qq) const { return table.lastRowWithQq(qq); }
    QString cellOf(const QString &qq, Column c) const
    {
        const qsizetype r = rowOf(qq);
        return r < 0 ? QStringLiteral("<none>") : table.cell(r, c).toString();
    }
    void select(const QString &qq)
    {
        auto *list = window->findChild<reportlist::ReportList *>(QStringLiteral("ListView1"));
        list->makeCurrent(int(rowOf(qq)));
    }
    /// A change made by a command, before this copy has read others' news.
    void edit(const QString &qq, Column c, const QString &text)
    {
        store::UserStep step(table, QStringLiteral("编辑"));
        table.setCell(rowOf(qq), c, text);
    }
};

} // namespace

class TeamWindowTest : public QObject
{
    Q_OBJECT

private:
    team::PgConnection m_super;
    QByteArray m_superPassword;
    QByteArray m_db;
    int m_dbCount = 0;
    QTemporaryDir m_home;
    bool m_stopped = false;

    bool superExec(const QByteArray &sql)
    {
        team::PgResult r = m_super.exec(sql.constData());
        if (!r.ok())
            qWarning() << sql << r.error();
        return r.ok();
    }
    /// A shop's database with three customers; alice and bob are staff, carol a
    /// viewer; every password is in the password file.
    void makeShop()
    {
        m_db = "win" + QByteArray::number(++m_dbCount);
        QCOMPARE(teamServerScript(QString::fromLatin1(m_db),
                                  {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("--viewer"),
                                   QStringLiteral("carol")}),
                 0);
        for (const QByteArray user : {"qqc_admin", "alice", "bob", "carol"}) {
            QVERIFY(superExec("ALTER ROLE " + user + " PASSWORD 'pw-" + user + "'"));
            QString error;
            QVERIFY2(team::storePassword(team::passwordFilePath(),
                                         {QString(), QString::fromUtf8(qgetenv("PGPORT")), QString::fromLatin1(m_db),
                                          QString::fromLatin1(user), QString::fromLatin1("pw-" + user)},
                                         &error),
                     qPrintable(error));
        }
        store::CustomerTable table;
        team::ServerKeeper admin(table, login("qqc_admin", m_db));
        QString error;
        QVERIFY2(admin.open(&error), qPrintable(error));
        store::UserStep step(table, QStringLiteral("添加"));
        for (const char *qq : {"10001", "10002", "10003"})
            table.appendRow(store::CustomerRow::fromCells(
                {QString(), QStringLiteral("客户%1").arg(QLatin1String(qq)), QLatin1String(qq)}));
    }
    /// Stops or starts the throwaway cluster.
    void cluster(const char *action)
    {
        static QStringList vn;
        if (vn.isEmpty())
            vn = m_super.exec("SHOW cluster_name").text(0, 0).split(u'/'); // "15/regress"
        m_stopped = QByteArray(action) == "stop";
        if (m_stopped)
            m_super.close();
        QStringList args {vn.value(0), vn.value(1), QLatin1String(action)};
        if (QByteArray(action) == "stop")
            args << QStringLiteral("-m") << QStringLiteral("fast");
        QCOMPARE(runTool(QStringLiteral("pg_ctlcluster"), args), 0);
        if (QByteArray(action) == "start") {
            QString error;
            QVERIFY2(m_super.open({{"dbname", "postgres"}, {"password", m_superPassword}}, &error), qPrintable(error));
        }
    }
    /// A colleague's change, made in one step through a copy of her own that is
    /// gone after it; false, with the reason shown, when her copy cannot open.
    bool colleagueChanges(const QString &stepText, const std::function<void(store::CustomerTable &)> &change)
    {
        store::CustomerTable table;
        team::ServerKeeper alice(table, login("alice", m_db));
        QString error;
        if (!alice.open(&error)) {
            qWarning("alice's copy: %s", qPrintable(error));
            return false;
        }
        store::UserStep step(table, stepText);
        change(table);
        return true;
    }
    QStringList shopRows()
    {
        team::PgConnection db;
        QString error;
        if (!db.open(login("qqc_admin", m_db), &error))
            return {error};
        return serverRows(db);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A copy without team mode opens on its data file and never loads libpq
        // (seen here, before this test connects anywhere).
        {
            TeamCopy copy;
            writeFile(copy.dir.filePath(QStringLiteral("data.xls")), dataLines(QStringLiteral("\t甲\t10001\n")));
            QVERIFY(copy.begin());
            QVERIFY(!copy.window->teamMode());
            QFile maps(QStringLiteral("/proc/self/maps"));
            QVERIFY(maps.open(QIODevice::ReadOnly));
            QVERIFY(!maps.readAll().contains("libpq"));
        }
        // The copies find their passwords in a password file of the test's own,
        // not in the cluster superuser's PGPASSWORD, and log in as whom [team] says.
        // The cluster's tools (team-server.sh's psql) find the superuser's there too.
        m_superPassword = qgetenv("PGPASSWORD");
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", m_home.filePath(QStringLiteral("pgpass")).toUtf8());
        QString error;
        QVERIFY2(team::storePassword(team::passwordFilePath(),
                                     {QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("*"),
                                      qEnvironmentVariable("PGUSER", QStringLiteral("postgres")),
                                      QString::fromUtf8(m_superPassword)},
                                     &error),
                 qPrintable(error));
        QVERIFY2(m_super.open({{"dbname", "postgres"}, {"password", m_superPassword}}, &error), qPrintable(error));
    }

    void cleanup()
    {
        if (m_stopped) // a test that failed with the server stopped
            cluster("start");
    }

    void start_withoutTeamIsTheDataFile()
    {
        TeamCopy copy;
        writeFile(copy.dir.filePath(QStringLiteral("data.xls")), dataLines(QStringLiteral("\t甲\t10001\n")));
        writeFile(copy.dir.filePath(QStringLiteral("settings.ini")), "[team]\nhost=nowhere.invalid\n");
        QVERIFY(copy.begin());
        QVERIFY(copy.window->dataKeeper());
        QVERIFY(!copy.window->teamMode());
        QCOMPARE(copy.table.rowCount(), 1);
        QVERIFY2(copy.fakes.messageBoxes.boxes.isEmpty(), qPrintable(copy.lastBox()));
        QVERIFY(!copy.window->findChild<QAction *>(QStringLiteral("mnuTeamDisconnect"))->isEnabled());
    }

    void start_unreachable_data()
    {
        QTest::addColumn<QString>("answers"); // R 重试, O 只读打开本地副本, C 退出, K OK
        QTest::addColumn<bool>("withCache");
        QTest::addColumn<QString>("opened"); // server, copy or nothing
        QTest::newRow("重试 once the server lets her in") << "R" << false << "server";
        QTest::newRow("只读打开本地副本") << "O" << true << "copy";
        QTest::newRow("只读 without a copy, then 退出") << "OKC" << false << "nothing";
        QTest::newRow("退出") << "C" << true << "nothing";
    }
    void start_unreachable()
    {
        QFETCH(QString, answers);
        QFETCH(bool, withCache);
        QFETCH(QString, opened);
        makeShop();
        TeamCopy copy;
        copy.configure(QStringLiteral("alice"), QString::fromLatin1(m_db));
        if (withCache)
            writeFile(app::teamCachePath(copy.dir.path()),
                      dataLines(QStringLiteral("\t旧客户\t10001\n\t旧客户二\t10002\n")));
        QVERIFY(superExec("ALTER ROLE alice NOLOGIN"));
        auto &boxes = copy.fakes.messageBoxes;
        for (const QChar a : answers)
            boxes.setNextAnswer(a == u'R'       ? QMessageBox::Retry
                                    : a == u'O' ? QMessageBox::Open
                                    : a == u'K' ? QMessageBox::Ok
                                                : QMessageBox::Close);
        if (answers == u"R") // the administrator lets her in while the box is up
            boxes.onShow = [this](const testing::FakeMessageBoxes::Box &) { superExec("ALTER ROLE alice LOGIN"); };
        const bool began = copy.begin();
        superExec("ALTER ROLE alice LOGIN");
        const auto &first = boxes.boxes.front();
        QVERIFY2(first.text.contains(QStringLiteral("无法打开团队数据库")), qPrintable(first.text));
        QCOMPARE(first.buttons, QMessageBox::Retry | QMessageBox::Open | QMessageBox::Close);
        QCOMPARE(began, opened != u"nothing");
        QCOMPARE(copy.start.quit, opened == u"nothing");
        if (answers == u"OKC") {
            QVERIFY2(boxes.boxes.at(1).text.contains(QStringLiteral("没有团队数据库的副本")),
                     qPrintable(boxes.boxes.at(1).text));
            QCOMPARE(boxes.boxes.size(), 3); // asked again
        }
        if (opened == u"server") {
            QVERIFY(copy.server() && copy.server()->isConnected());
            QCOMPARE(copy.table.rowCount(), 3);
            QVERIFY(copy.statePanel()->isHidden());
        } else if (opened == u"copy") {
            QVERIFY(!copy.window->teamMode()->server());
            QCOMPARE(copy.cellOf(QStringLiteral("10002"), Column::Nickname), QStringLiteral("旧客户二"));
            QVERIFY(!copy.statePanel()->isHidden());
            // Read-only: a command is refused before it changes anything.
            copy.select(QStringLiteral("10001"));
            const qsizetype boxesBefore = boxes.boxes.size();
            copy.window->markHandled();
            QCOMPARE(boxes.boxes.size(), boxesBefore + 1);
            QVERIFY2(copy.lastBox().contains(QStringLiteral("只读")), qPrintable(copy.lastBox()));
            QCOMPARE(copy.cellOf(QStringLiteral("10001"), Column::Status), QString());
            QVERIFY(!copy.window->openAddDialog());
        }
    }

    void connectionLost_redPanel_refusesChanges_thenRefreshedKeepingSelection()
    {
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        bob.server()->setReconnectInterval(3600 * 1000); // reconnected by hand below
        bob.select(QStringLiteral("10002"));
        bob.edit(QStringLiteral("10001"), Column::Remark, QStringLiteral("停机前"));
        const QStringList before = shopRows();
        QVERIFY(before.join(u'\n').contains(QStringLiteral("停机前")));

        cluster("stop");
        // The connection's socket tells it is gone, with nobody changing anything.
        QTRY_VERIFY(!bob.statePanel()->isHidden());
        QCOMPARE(bob.statePanel()->text(), QStringLiteral("团队数据库已断开，正在重连…"));
        // A change is refused up front, with a message; nothing changes here.
        const QString pending = bob.cellOf(QStringLiteral("10002"), Column::Status);
        bob.window->markHandled();
        QVERIFY2(bob.lastBox().contains(QStringLiteral("已断开")), qPrintable(bob.lastBox()));
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), Column::Status), pending);
        QVERIFY(!bob.window->openQuickAdd());

        cluster("start");
        // A colleague's change made before this copy is back comes with the refresh.
        QVERIFY(colleagueChanges(QStringLiteral("编辑"), [](store::CustomerTable &table) {
            table.setCell(table.lastRowWithQq(u"10003"), Column::Remark, QStringLiteral("同事在断开时改的"));
        }));
        bob.server()->setReconnectInterval(20);
        bob.server()->reconnectInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(bob.server()->isConnected(), 20000);
        QVERIFY(bob.statePanel()->isHidden());
        QCOMPARE(bob.cellOf(QStringLiteral("10003"), Column::Remark), QStringLiteral("同事在断开时改的"));
        QCOMPARE(bob.cellOf(QStringLiteral("10001"), Column::Remark), QStringLiteral("停机前"));
        auto *list = bob.window->findChild<reportlist::ReportList *>(QStringLiteral("ListView1"));
        QCOMPARE(list->currentRow(), int(bob.rowOf(QStringLiteral("10002"))));
        // And works again.
        bob.window->markHandled();
        QTRY_VERIFY(shopRows().join(u'\n').contains(QStringLiteral("√\t客户10002")));
    }

    void viewer_isReadOnlyWithAMessage()
    {
        makeShop();
        TeamCopy carol;
        carol.configure(QStringLiteral("carol"), QString::fromLatin1(m_db));
        QVERIFY(carol.begin());
        QTRY_VERIFY(carol.lastBox().contains(QStringLiteral("只能查看")));
        carol.select(QStringLiteral("10001"));
        carol.window->markHandled();
        QVERIFY2(carol.lastBox().contains(QStringLiteral("只能查看")), qPrintable(carol.lastBox()));
        QCOMPARE(carol.cellOf(QStringLiteral("10001"), Column::Status), QString());
        // Her copy keeps the list for a start while the server is away.
        carol.window.reset();
        store::CustomerTable cached;
        QVERIFY(team::LocalCache::read(cached, app::teamCachePath(carol.dir.path()), nullptr));
        QCOMPARE(cached.rowCount(), 3);
    }

    void sessionEnd_sendsWhatWaits_thenEnds()
    {
        // SIGTERM, SIGHUP, SIGINT and logging out end team mode as closing does:
        // what this copy changed is on the server before the program ends.
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        QSignalSpy ending(bob.window.get(), &mainwin::MainWindow::programEnding);
        bob.edit(QStringLiteral("10002"), Column::Remark, QStringLiteral("会话结束前改的"));
        bob.window->endSession();
        QCOMPARE(ending.count(), 1);
        QVERIFY(shopRows().join(u'\n').contains(QStringLiteral("会话结束前改的")));
        bob.window->endSession(); // a second signal: only the end again
        QCOMPARE(ending.count(), 2);
    }

    void conflict_userChoosesEachSide_data()
    {
        QTest::addColumn<bool>("keepMine");
        QTest::newRow("保留我的") << true;
        QTest::newRow("采用他们的") << false;
    }
    void conflict_userChoosesEachSide()
    {
        QFETCH(bool, keepMine);
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        QVERIFY(colleagueChanges(QStringLiteral("编辑"), [](store::CustomerTable &table) {
            table.setCell(table.lastRowWithQq(u"10001"), Column::Remark, QStringLiteral("甲的备注"));
        }));
        entry::AddDialog *add = bob.window->openAddDialog(); // open before, confirmed meanwhile
        QVERIFY(add);
        // Bob's copy has not read the news yet.
        bob.edit(QStringLiteral("10001"), Column::Remark, QStringLiteral("乙的备注"));
        mainwin::ConflictDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = bob.window->findChild<mainwin::ConflictDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->objectName(), QStringLiteral("frmTeamConflict"));
        const QTableWidget *cells = dialog->cells();
        QCOMPARE(cells->rowCount(), 1); // only the cell that differs
        QCOMPARE(cells->item(0, 1)->text(), QStringLiteral("备注"));
        QCOMPARE(cells->item(0, 2)->text(), QStringLiteral("乙的备注"));
        QCOMPARE(cells->item(0, 3)->text(), QStringLiteral("甲的备注"));
        QCOMPARE(cells->item(0, 4)->text(), QStringLiteral("alice"));
        // Until the user chooses, other changes wait for the choice, and Esc is no choice.
        bob.window->markHandled();
        QVERIFY2(bob.lastBox().contains(QStringLiteral("冲突")), qPrintable(bob.lastBox()));
        add->findChild<QComboBox *>(QStringLiteral("CBoxqqhao"))->setEditText(QStringLiteral("20002"));
        const qsizetype boxes = bob.fakes.messageBoxes.boxes.size();
        add->findChild<QPushButton *>(QStringLiteral("CmdAddItem"))->click();
        QCOMPARE(bob.fakes.messageBoxes.boxes.size(), boxes + 1);
        QVERIFY2(bob.lastBox().contains(QStringLiteral("冲突")), qPrintable(bob.lastBox()));
        QCOMPARE(bob.rowOf(QStringLiteral("20002")), -1);
        QCOMPARE(add->findChild<QComboBox *>(QStringLiteral("CBoxqqhao"))->currentText(), QStringLiteral("20002"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        dialog->findChild<QPushButton *>(keepMine ? "cmdKeepMine" : "cmdTakeTheirs")->click();
        const QString want = keepMine ? QStringLiteral("乙的备注") : QStringLiteral("甲的备注");
        QCOMPARE(bob.cellOf(QStringLiteral("10001"), Column::Remark), want);
        QVERIFY(shopRows().join(u'\n').contains(want));
        QVERIFY(bob.server()->mayChange());
    }

    void conflict_sameTextsBothSides_isNoQuestion()
    {
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        QVERIFY(colleagueChanges(QStringLiteral("提醒"), [](store::CustomerTable &table) {
            table.setCell(table.lastRowWithQq(u"10001"), Column::RemindAt, QStringLiteral("已提醒"));
        }));
        bob.edit(QStringLiteral("10001"), Column::RemindAt, QStringLiteral("已提醒"));
        QTRY_VERIFY(bob.server()->conflicts().empty());
        QVERIFY(!bob.window->findChild<mainwin::ConflictDialog *>());
        QVERIFY(bob.fakes.messageBoxes.boxes.isEmpty());
        QVERIFY(bob.server()->mayChange());
    }

    void undo_passesOverOthersChanges()
    {
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        bob.select(QStringLiteral("10002"));
        bob.window->markHandled();
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), Column::Status), QStringLiteral("√"));
        // A colleague adds one customer, removes another and changes a third.
        QVERIFY(colleagueChanges(QStringLiteral("改"), [](store::CustomerTable &table) {
            table.appendRow(
                store::CustomerRow::fromCells({QString(), QStringLiteral("甲加的"), QStringLiteral("40001")}));
            table.removeRow(table.lastRowWithQq(u"10003"));
            table.setCell(table.lastRowWithQq(u"10001"), Column::Remark, QStringLiteral("甲改的"));
        }));
        QTRY_COMPARE(bob.cellOf(QStringLiteral("40001"), Column::Nickname), QStringLiteral("甲加的"));
        QTRY_COMPARE(bob.rowOf(QStringLiteral("10003")), -1);
        QTRY_COMPARE(bob.cellOf(QStringLiteral("10001"), Column::Remark), QStringLiteral("甲改的"));
        // Undo takes back bob's own step, and only that.
        QCOMPARE(bob.window->undoStack().undoCount(), 1);
        bob.window->undo();
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), Column::Status), QString());
        QCOMPARE(bob.cellOf(QStringLiteral("40001"), Column::Nickname), QStringLiteral("甲加的"));
        QCOMPARE(bob.cellOf(QStringLiteral("10001"), Column::Remark), QStringLiteral("甲改的"));
        QCOMPARE(bob.rowOf(QStringLiteral("10003")), -1);
        QCOMPARE(shopRows().join(u'\n').contains(QStringLiteral("√\t客户10002")), false);
        QCOMPARE(shopRows().size(), 3);
    }

    void reminder_ringsOnTheSettersCopyOnly()
    {
        makeShop();
        TeamCopy alice, bob;
        alice.configure(QStringLiteral("alice"), QString::fromLatin1(m_db));
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(alice.begin());
        QVERIFY(bob.begin());
        const QDateTime at = alice.fakes.clock.now().addSecs(60);
        const QString text = store::generalDateTimeText(at, store::AppSettings().dateTime);
        alice.edit(QStringLiteral("10001"), Column::RemindAt, text);
        QTRY_COMPARE(bob.cellOf(QStringLiteral("10001"), Column::RemindAt), text);
        for (TeamCopy *copy : {&alice, &bob}) {
            copy->fakes.clock.set(at);
            copy->window->CheckRemind();
        }
        QVERIFY(alice.window->reminderWindow());
        QVERIFY(!bob.window->reminderWindow());
        // Marked once, by the setter's copy; the others see it.
        QTRY_COMPARE(bob.cellOf(QStringLiteral("10001"), Column::RemindAt), QStringLiteral("已提醒"));
        QVERIFY(alice.fakes.messageBoxes.boxes.isEmpty());
        QVERIFY(bob.fakes.messageBoxes.boxes.isEmpty());
    }

    void duplicate_toldWithTheProgramsMessage()
    {
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        QVERIFY(colleagueChanges(QStringLiteral("添加"), [](store::CustomerTable &table) {
            table.appendRow(
                store::CustomerRow::fromCells({QString(), QStringLiteral("甲加的"), QStringLiteral("30001")}));
        }));
        {
            store::UserStep step(bob.table, QStringLiteral("添加"));
            bob.table.appendRow(
                store::CustomerRow::fromCells({QString(), QStringLiteral("乙加的"), QStringLiteral("30001")}));
        }
        QTRY_COMPARE(bob.lastBox(), QStringLiteral("此QQ已经添加！请不要重复添加。"));
        QTRY_COMPARE(bob.cellOf(QStringLiteral("30001"), Column::Nickname), QStringLiteral("甲加的"));
    }

    void firstStart_uploadsTheDataFile_exportGivesItBackByteForByte_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("上传") << true;
        QTest::newRow("不上传") << false;
    }
    void firstStart_uploadsTheDataFile_exportGivesItBackByteForByte()
    {
        QFETCH(bool, upload);
        // An empty shop: the tables made by the administrator's first connection.
        m_db = "empty" + QByteArray::number(++m_dbCount);
        QCOMPARE(teamServerScript(QString::fromLatin1(m_db), {QStringLiteral("alice")}), 0);
        QVERIFY(superExec("ALTER ROLE alice PASSWORD 'pw-alice'"));
        QVERIFY(team::storePassword(team::passwordFilePath(),
                                    {QString(), QString::fromUtf8(qgetenv("PGPORT")), QString::fromLatin1(m_db),
                                     QStringLiteral("alice"), QStringLiteral("pw-alice")},
                                    nullptr));
        QVERIFY(superExec("ALTER ROLE qqc_admin PASSWORD 'pw-qqc_admin'"));
        {
            store::CustomerTable none;
            team::ServerKeeper admin(none, login("qqc_admin", m_db));
            QVERIFY(admin.open(nullptr));
        }
        const QString fixture = qEnvironmentVariable("QQC_FIXTURES") + QStringLiteral("/gbk-customers.xls");
        TeamCopy copy;
        QVERIFY(QFile::copy(fixture, copy.dir.filePath(QStringLiteral("data.xls"))));
        copy.configure(QStringLiteral("alice"), QString::fromLatin1(m_db));
        copy.fakes.messageBoxes.setNextAnswer(upload ? QMessageBox::Yes : QMessageBox::No);
        QVERIFY(copy.begin());
        const QString offer = copy.fakes.messageBoxes.boxes.front().text;
        QVERIFY2(offer.contains(QStringLiteral("上传")), qPrintable(offer));
        if (!upload) {
            QCOMPARE(copy.table.rowCount(), 0);
            QVERIFY(shopRows().isEmpty());
            QCOMPARE(fileBytes(copy.dir.filePath(QStringLiteral("data.xls"))), fileBytes(fixture));
            return;
        }
        QVERIFY2(copy.lastBox().contains(QStringLiteral("已把")), qPrintable(copy.lastBox()));
        QCOMPARE(copy.table.rowCount(), shopRows().size());
        QVERIFY(copy.server()->serverRef(copy.table.rowId(0)).id != 0); // known by id: changes reach the server
        // What the data file's keeper writes for the same rows.
        QTemporaryDir fileDir;
        QFile::copy(fixture, fileDir.filePath(QStringLiteral("data.xls")));
        store::CustomerTable fileTable;
        store::DataKeeper fileKeeper(fileTable, fileDir.filePath(QStringLiteral("data.xls")), store::DataFormat());
        QVERIFY(fileKeeper.open(QDateTime::currentDateTime()).load.ok());
        QVERIFY(fileKeeper.flush());
        copy.fakes.fileDialogs.nextSaveFile = copy.dir.filePath(QStringLiteral("导出.xls"));
        copy.window->findChild<QAction *>(QStringLiteral("mnuExportDataFile"))->trigger();
        const QByteArray exported = fileBytes(copy.fakes.fileDialogs.nextSaveFile);
        QCOMPARE(exported, fileBytes(fileDir.filePath(QStringLiteral("data.xls"))));
        QCOMPARE(exported, fileBytes(fixture));
    }

    void connectDialog_testsThenKeepsTeamWithoutThePassword()
    {
        makeShop();
        TeamCopy copy; // a copy on its data file
        QVERIFY(copy.begin());
        const QString pgpass = team::passwordFilePath();
        {
            QFile f(pgpass);
            QVERIFY(f.open(QIODevice::Append));
            f.write("# the user's own\nother:5432:*:me:secret\\:1\n");
        }
        copy.window->findChild<QAction *>(QStringLiteral("mnuTeamConnect"))->trigger();
        mainwin::TeamConnectDialog *dialog = copy.window->teamConnectDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->objectName(), QStringLiteral("frmTeamConnect"));
        const auto field = [dialog](const char *name) { return dialog->findChild<QLineEdit *>(QLatin1String(name)); };
        field("txtHost")->setText(qEnvironmentVariable("PGHOST"));
        field("txtPort")->setText(qEnvironmentVariable("PGPORT"));
        field("txtDatabase")->setText(QString::fromLatin1(m_db));
        field("txtUser")->setText(QStringLiteral("alice"));
        auto *ssl = dialog->findChild<QComboBox *>(QStringLiteral("cboSslMode"));
        ssl->setCurrentIndex(ssl->findData(QStringLiteral("prefer")));
        const QString ini = copy.dir.filePath(QStringLiteral("settings.ini"));
        // A wrong password: told in the dialog, nothing kept.
        field("txtPassword")->setText(QStringLiteral("wrong:pw"));
        dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect"))->click();
        QVERIFY(dialog->isVisible());
        QVERIFY2(dialog->resultText().startsWith(QStringLiteral("连接失败")), qPrintable(dialog->resultText()));
        QVERIFY(!team::ServerSettings::load(ini).enabled);
        // The right one: kept, and the program asks to start again (not now).
        field("txtPassword")->setText(QStringLiteral("pw-alice"));
        copy.fakes.messageBoxes.setNextAnswer(QMessageBox::No);
        dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect"))->click();
        QTRY_VERIFY(!copy.window->teamConnectDialog());
        QVERIFY2(copy.lastBox().contains(QStringLiteral("重新启动")), qPrintable(copy.lastBox()));
        QVERIFY(!copy.window->restartRequested());
        const team::ServerSettings kept = team::ServerSettings::load(ini);
        QVERIFY(kept.enabled);
        QCOMPARE(kept.user, QStringLiteral("alice"));
        QCOMPARE(kept.database, QString::fromLatin1(m_db));
        QCOMPARE(kept.sslmode, QStringLiteral("prefer"));
        QVERIFY(!fileBytes(ini).contains("pw-alice"));
        const QByteArray pass = fileBytes(pgpass);
        // Other lines stay; the one for this login is replaced, not added twice.
        QVERIFY2(pass.contains("# the user's own\nother:5432:*:me:secret\\:1\n"), pass.constData());
        QCOMPARE(pass.count(QByteArray(":" + m_db + ":alice:")), 1);
        QVERIFY2(pass.contains(QByteArray(":" + m_db + ":alice:pw-alice\n")), pass.constData());
        QCOMPARE(QFile::permissions(pgpass) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A line break in any field would make a line of its own: refused, the file as it was.
        for (const team::PasswordEntry &broken :
             {team::PasswordEntry {u"h"_qs, u"1"_qs, u"d"_qs, u"u"_qs, u"p\n*:*:*:*:x"_qs},
              team::PasswordEntry {u"h\n*"_qs, u"1"_qs, u"d"_qs, u"u"_qs, u"p"_qs},
              team::PasswordEntry {u"h"_qs, u"1"_qs, u"d"_qs, u"u\r"_qs, u"p"_qs}}) {
            QString why;
            QVERIFY(!team::storePassword(pgpass, broken, &why));
            QVERIFY2(why.contains(u"换行"_qs), qPrintable(why));
        }
        QCOMPARE(fileBytes(pgpass), pass);
        // The next start is in team mode, with the password from the file.
        TeamCopy next;
        QFile::copy(ini, next.dir.filePath(QStringLiteral("settings.ini")));
        QVERIFY(next.begin());
        QVERIFY(next.server() && next.server()->isConnected());
        QCOMPARE(next.table.rowCount(), 3);
    }
};

QTEST_MAIN(TeamWindowTest)
#include "tst_teamwindow.moc"
