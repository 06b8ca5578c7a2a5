// The main window in team mode against a real PostgreSQL server: the start, the
// server going away and coming back, conflicts, duplicates, the export and the
// connect dialog.
#include "Heartbeat.h"
#include "ServerFixture.h"
#include "StallingProxy.h"
#include "app/TeamStart.h"
#include "entry/AddDialog.h"
#include "entry/FieldEditor.h"
#include "history/UndoStack.h"
#include "mainwin/ConflictDialog.h"
#include "mainwin/CustomerWorkspace.h"
#include "mainwin/MainWindow.h"
#include "mainwin/TeamConnectDialog.h"
#include "mainwin/TeamMode.h"
#include "mainwin/WindowHub.h"
#include "remind/ReminderWindow.h"
#include "reportlist/ReportList.h"
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DataFile.h"
#include "store/DataKeeper.h"
#include "store/DateTimeText.h"
#include "store/UserStep.h"
#include "support/Fakes.h"
#include "support/MainWindowHarness.h"
#include "team/LocalCache.h"
#include "team/PasswordFile.h"
#include "team/ServerKeeper.h"
#include "team/ServerSettings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <csignal>

using store::Column;
using testing::FakePlatform;

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike to
// the callers, which compare the result with another file's bytes or search it for text.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Lines of a data file, as the program writes them.
QByteArray dataLines(const QString &text)
{
    // The callers write bare line feeds; each becomes CR LF before the encoding, on a copy of the
    // text. "\t甲\t10001\n" is thus one line of three cells, the first of them empty.
    QStringEncoder gb("GB18030");
    return gb.encode(QString(text).replace(u'\n', QStringLiteral("\r\n")));
}

// QVERIFY returns from the function it stands in, so the function has to be void. On a failure
// only this helper ends; the test that called it runs on, already marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

/// Whether `box` is wide enough for a title bar to show its title whole beside
/// the window manager's buttons (a progress box has no parent to take a width from).
bool titleFits(const QWidget *box)
{
    // The 150 pixels stand for the buttons and margins: a title 200 pixels wide needs a box of at
    // least 350.
    return box->width() >= box->fontMetrics().horizontalAdvance(box->windowTitle()) + 150;
}

/// A copy of the program on a data directory of its own, started as main() starts it.
struct TeamCopy {
    // The order of these members matters: they are destroyed from the last to the first. The
    // window goes before the table and the fakes it was given by reference, and the directory goes
    // last, when nothing writes into it any more.
    QTemporaryDir dir;
    store::CustomerTable table;
    FakePlatform fakes;
    std::unique_ptr<mainwin::MainWindow> window;
    // Kept after begin() because the tests read its `quit`. Its keeper is moved into the window,
    // so `start.keeper` is empty once begin() has returned true.
    app::TeamStart start;

    /// settings.ini's [team] for `user` on `database`; the password is in the
    /// password file, as the connect dialog leaves it.
    void configure(const QString &user, const QString &database)
    {
        // Host, port and sslmode keep their defaults here. configureThroughProxy() writes a host
        // and a port as well, and the plain text test loads this file again to add its sslmode.
        team::ServerSettings s;
        s.enabled = true;
        s.user = user;
        s.database = database;
        s.save(dir.filePath(QStringLiteral("settings.ini")));
    }
    // Goes the way of a program start: first the keeper is chosen, which may show boxes, then the
    // window takes it over. Answers to those boxes have to be queued in `fakes.messageBoxes`
    // before the call. When it returns false there is no window, so server(), statePanel() and
    // select() must not be used.
    bool begin()
    {
        start = app::chooseKeeper(table, dir.path(), store::AppSettings(), fakes.messageBoxes);
        if (!start.keeper)
            return false;
        window = std::make_unique<mainwin::MainWindow>(table, std::move(start.keeper), store::AppSettings(), dir.path(),
                                                       fakes.platform);
        return true;
    }
    // Needs a window in team mode, as teamMode() is null for a copy on its data file. The result
    // itself is null when the copy was opened read-only from the local copy.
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
    // The list is found by its object name, and its rows are numbered like the table's. The row is
    // looked up at the time of the call, so the customer has to be in the table by then.
    void select(const QString &qq)
    {
        auto *list = window->findChild<reportlist::ReportList *>(QStringLiteral("ListView1"));
        list->makeCurrent(int(rowOf(qq)));
    }
    /// A change made by a command, before this copy has read others' news.
    void edit(const QString &qq, Column c, const QString &text)
    {
        // The step ends when the function returns, so the change of the cell is one step by
        // itself, with no window command and none of its checks before it.
        store::UserStep step(table, QStringLiteral("编辑"));
        table.setCell(rowOf(qq), c, text);
    }
};

} // namespace

// Each test makes a shop database of its own, starts one or two copies of the program on it inside
// this process and plays the colleague through a connection beside them. What the copies hear from
// the server comes in through the event loop, so the tests wait for it with the QTRY macros; a
// plain QCOMPARE after an action says the result must be there at once. What is really stored is
// read by shopRows() and historyOf(), which ask the server itself and not a copy's table.
class TeamWindowTest : public QObject
{
    Q_OBJECT

private:
    // The superuser's connection to the database "postgres", open for the whole run except while
    // the cluster is stopped. It changes roles and asks the server for its name and data
    // directory.
    team::PgConnection m_super;
    // Remembered here because initTestCase() takes PGPASSWORD out of the environment, and
    // cluster("start") needs it to open `m_super` again.
    QByteArray m_superPassword;
    // The database of the running test. makeShop() or the first start test sets it, and the
    // helpers that log in read it, so they can be used only after one of these.
    QByteArray m_db;
    // One counter for both kinds of names, so no name comes twice in a run: win1, win2, then
    // perhaps empty3.
    int m_dbCount = 0;
    // Holds the password file that PGPASSFILE names. It lives as long as the test object, since
    // every login of the run reads from it.
    QTemporaryDir m_home;
    // Set while the cluster is down through cluster("stop"), so that cleanup() knows to start it
    // again.
    bool m_stopped = false;

    // Reports a failure as a warning and a false result instead of ending the test, so it can also
    // be called from a callback while a box is up.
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
        // A new database at every call, which is also once for every data row, keeps customers,
        // versions and history of earlier tests out of the counts below.
        m_db = "win" + QByteArray::number(++m_dbCount);
        QCOMPARE(teamServerScript(QString::fromLatin1(m_db),
                                  {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("--viewer"),
                                   QStringLiteral("carol")}),
                 0);
        // Roles belong to the whole cluster and databases do not. The passwords set here are the
        // same each time, but the password file needs new lines for each database, because the
        // database's name is part of the entry.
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
        // Declared after the keeper, so it is destroyed first: the step with the three customers
        // ends while the administrator's keeper is still there to send it. The rows have an empty
        // status, then for instance 客户10001 and 10001.
        store::UserStep step(table, QStringLiteral("添加"));
        for (const char *qq : {"10001", "10002", "10003"})
            table.appendRow(store::CustomerRow::fromCells(
                {QString(), QStringLiteral("客户%1").arg(QLatin1String(qq)), QLatin1String(qq)}));
    }
    /// Stops or starts the throwaway cluster.
    void cluster(const char *action)
    {
        // The cluster's name can be asked only while the server runs, so it is read at the first
        // call and kept for the later start. "15/regress" is split at the slash, because
        // pg_ctlcluster takes the version and the name as two arguments.
        static QStringList vn;
        if (vn.isEmpty())
            vn = m_super.exec("SHOW cluster_name").text(0, 0).split(u'/'); // "15/regress"
        // Set before the tool runs, so that a stop that goes wrong halfway still makes cleanup()
        // start the cluster again.
        m_stopped = QByteArray(action) == "stop";
        if (m_stopped)
            m_super.close();
        QStringList args {vn.value(0), vn.value(1), QLatin1String(action)};
        // A fast shutdown ends the sessions of connected clients instead of waiting for them to
        // leave. Bob's copy is still connected at this point and would not leave by itself. The
        // whole call is then: 15 regress stop -m fast.
        if (QByteArray(action) == "stop")
            args << QStringLiteral("-m") << QStringLiteral("fast");
        QCOMPARE(runTool(QStringLiteral("pg_ctlcluster"), args), 0);
        if (QByteArray(action) == "start") {
            QString error;
            // The connection was closed before the stop, and the helpers of the following tests
            // count on it, so the start is done only when it is open again.
            QVERIFY2(m_super.open({{"dbname", "postgres"}, {"password", m_superPassword}}, &error), qPrintable(error));
        }
    }
    /// A colleague's change, made in one step through a copy of her own that is
    /// gone after it; false, with the reason shown, when her copy cannot open.
    bool colleagueChanges(const QString &stepText, const std::function<void(store::CustomerTable &)> &change)
    {
        // The colleague has a whole copy without a window: a table, and a keeper that fills it
        // from the server when it opens. Her change therefore carries the current versions and is
        // accepted like one from another machine.
        store::CustomerTable table;
        team::ServerKeeper alice(table, login("alice", m_db));
        QString error;
        if (!alice.open(&error)) {
            qWarning("alice's copy: %s", qPrintable(error));
            return false;
        }
        // As the last object made it is the first destroyed, so on return the step ends before the
        // keeper and its connection do.
        store::UserStep step(table, stepText);
        change(table);
        return true;
    }
    /// A colleague's change straight to the server on her own connection: no
    /// event of this test runs meanwhile, so no copy here has heard of it yet.
    bool colleagueSql(const char *sql, const QList<QByteArray> &values)
    {
        // The statement runs and ends on this connection without the event loop, so a copy that is
        // edited next still holds the old version of the row. The conflict and duplicate tests
        // rest on that; colleagueChanges() is for changes that the copy is meant to hear of.
        team::PgConnection db;
        QString error;
        if (!db.open(login("alice", m_db), &error)) {
            qWarning("alice's connection: %s", qPrintable(error));
            return false;
        }
        team::PgResult r = db.exec(sql, values);
        if (!r.ok() || r.affectedRows() != 1)
            qWarning() << sql << r.error();
        return r.ok();
    }

    /// How many rows the server's history holds for the customer, and its version.
    std::pair<qint64, qint64> historyOf(const QByteArray &qq)
    {
        // Both numbers come from one statement, so they belong to the same state of the row. Tests
        // take the pair before and after an action and compare.
        team::PgConnection db;
        QString error;
        if (!db.open(login("qqc_admin", m_db), &error))
            return {-1, -1};
        team::PgResult r = db.exec("SELECT (SELECT count(*) FROM customer_history h WHERE h.customer_id = c.id),"
                                   " c.version FROM customers c WHERE c.qq = $1",
                                   {qq});
        // Without exactly one row for the customer the result is {-1, -1}, a pair that no stored
        // customer can have.
        return r.ok() && r.rows() == 1 ? std::pair {r.number(0, 0), r.number(0, 1)}
                                       : std::pair<qint64, qint64> {-1, -1};
    }
    // Each call logs in anew and so sees what is committed, whatever the copies believe. Inside a
    // QTRY macro this happens at every poll. When the login fails, its error text is the only row,
    // which puts the reason into a failed comparison.
    QStringList shopRows()
    {
        team::PgConnection db;
        QString error;
        if (!db.open(login("qqc_admin", m_db), &error))
            return {error};
        return serverRows(db);
    }

private Q_SLOTS:
    // The order here is fixed: first the copy that must do without libpq, then the environment,
    // then the password file, and only after that the first connection.
    void initTestCase()
    {
        // A copy without team mode opens on its data file and never loads libpq
        // (seen here, before this test connects anywhere).
        {
            TeamCopy copy;
            writeFile(copy.dir.filePath(QStringLiteral("data.xls")), dataLines(QStringLiteral("\t甲\t10001\n")));
            QVERIFY(copy.begin());
            QVERIFY(!copy.window->teamMode());
            // On Linux this file lists every library mapped into the process. Once any test has
            // connected, libpq stays in the list, so the check means something only at the very
            // beginning.
            QFile maps(QStringLiteral("/proc/self/maps"));
            QVERIFY(maps.open(QIODevice::ReadOnly));
            QVERIFY(!maps.readAll().contains("libpq"));
        }
        // The copies find their passwords in a password file of the test's own,
        // not in the cluster superuser's PGPASSWORD, and log in as whom [team] says.
        // The cluster's tools (team-server.sh's psql) find the superuser's there too.
        m_superPassword = qgetenv("PGPASSWORD");
        // libpq takes PGPASSWORD before it looks into a password file, so with the variable left
        // in place alice and the others would log in with the superuser's password and be turned
        // away.
        qunsetenv("PGPASSWORD");
        // Set before passwordFilePath() is first used, so that the entries go into the file under
        // `m_home` and not into the one of whoever runs the tests.
        qputenv("PGPASSFILE", m_home.filePath(QStringLiteral("pgpass")).toUtf8());
        QString error;
        // Host, port and database are wildcards, so one line serves the superuser in every
        // database the tests make later.
        QVERIFY2(team::storePassword(team::passwordFilePath(),
                                     {QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("*"),
                                      qEnvironmentVariable("PGUSER", QStringLiteral("postgres")),
                                      QString::fromUtf8(m_superPassword)},
                                     &error),
                 qPrintable(error));
        QVERIFY2(m_super.open({{"dbname", "postgres"}, {"password", m_superPassword}}, &error), qPrintable(error));
    }

    // Qt Test calls this after every test and every data row, failed ones too. Without it one
    // failure between stop and start would make each later makeShop() fail as well.
    void cleanup()
    {
        if (m_stopped) // a test that failed with the server stopped
            cluster("start");
    }

    void start_withoutTeamIsTheDataFile()
    {
        TeamCopy copy;
        writeFile(copy.dir.filePath(QStringLiteral("data.xls")), dataLines(QStringLiteral("\t甲\t10001\n")));
        // A [team] section alone does not switch team mode on: it names a host but nothing enables
        // it. The ending .invalid is reserved and resolves to no machine, so an attempt to connect
        // would end in a box, and the test wants none.
        writeFile(copy.dir.filePath(QStringLiteral("settings.ini")), "[team]\nhost=nowhere.invalid\n");
        QVERIFY(copy.begin());
        QVERIFY(copy.window->dataKeeper());
        QVERIFY(!copy.window->teamMode());
        QCOMPARE(copy.table.rowCount(), 1);
        QVERIFY2(copy.fakes.messageBoxes.boxes.isEmpty(), qPrintable(copy.lastBox()));
        // There is nothing to disconnect from, so the command is there but disabled.
        QVERIFY(!copy.window->findChild<QAction *>(QStringLiteral("mnuTeamDisconnect"))->isEnabled());
    }

    void start_unreachable_data()
    {
        // Each letter answers one box, in the order in which the boxes come.
        QTest::addColumn<QString>("answers"); // R 重试, O 只读打开本地副本, C 退出, K OK
        QTest::addColumn<bool>("withCache");
        QTest::addColumn<QString>("opened"); // server, copy or nothing
        QTest::newRow("重试 once the server lets her in") << "R" << false << "server";
        QTest::newRow("只读打开本地副本") << "O" << true << "copy";
        // Traced: O asks for the local copy, K confirms the message that there is none, and C
        // leaves at the first question, which is asked again. That makes three boxes.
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
        // The cached names differ from those on the server: 10002 is 旧客户二 here and 客户10002 there.
        // The nickname therefore shows which of the two was opened.
        if (withCache)
            writeFile(app::teamCachePath(copy.dir.path()),
                      dataLines(QStringLiteral("\t旧客户\t10001\n\t旧客户二\t10002\n")));
        // The server runs and the password is right; only the role is kept from logging in. The
        // refusal comes at once, without a timeout to wait for.
        QVERIFY(superExec("ALTER ROLE alice NOLOGIN"));
        auto &boxes = copy.fakes.messageBoxes;
        for (const QChar a : answers)
            boxes.setNextAnswer(a == u'R'       ? QMessageBox::Retry
                                    : a == u'O' ? QMessageBox::Open
                                    : a == u'K' ? QMessageBox::Ok
                                                : QMessageBox::Close);
        if (answers == u"R") // the administrator lets her in while the box is up
            boxes.onShow = [this](const testing::FakeMessageBoxes::Box &) { superExec("ALTER ROLE alice LOGIN"); };
        // The result is kept and checked later, because the role has to be allowed in again before
        // any check can end the test. The role is shared by all databases, and the later tests log
        // in as alice.
        const bool began = copy.begin();
        superExec("ALTER ROLE alice LOGIN");
        // This refers into the fake's own list, so it is read before markHandled() further down
        // adds another box.
        const auto &first = boxes.boxes.front();
        QVERIFY2(first.text.contains(QStringLiteral("无法打开团队数据库")), qPrintable(first.text));
        // Why, in Chinese; libpq's own words behind the box's details.
        QVERIFY2(first.text.contains(QStringLiteral("用户“alice”不能登录")), qPrintable(first.text));
        QVERIFY2(!first.text.contains(u"FATAL"), qPrintable(first.text));
        QVERIFY2(first.details.contains(u"is not permitted to log in"), qPrintable(first.details));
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
            // Team mode is there, with its red panel, but it has no server behind it. That is how
            // a read-only start from the copy differs from a lost connection, where the keeper
            // stays and tries again.
            QVERIFY(!copy.window->teamMode()->server());
            QCOMPARE(copy.cellOf(QStringLiteral("10002"), Column::Nickname), QStringLiteral("旧客户二"));
            QVERIFY(!copy.statePanel()->isHidden());
            // Read-only: a command is refused before it changes anything.
            copy.select(QStringLiteral("10001"));
            // The boxes of the start are already in the list, so the refusal is recognised by the
            // count going up by exactly one.
            const qsizetype boxesBefore = boxes.boxes.size();
            copy.window->workspace().markHandled();
            QCOMPARE(boxes.boxes.size(), boxesBefore + 1);
            QVERIFY2(copy.lastBox().contains(QStringLiteral("只读")), qPrintable(copy.lastBox()));
            QCOMPARE(copy.cellOf(QStringLiteral("10001"), Column::Status), QString());
            QVERIFY(!copy.window->hub().openAddDialog());
        }
    }

    void connectionLost_redPanel_refusesChanges_thenRefreshedKeepingSelection()
    {
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        // An hour is longer than any test runs, so no timer can bring the connection back between
        // the stop and the checks of the disconnected state.
        bob.server()->setReconnectInterval(3600 * 1000); // reconnected by hand below
        bob.select(QStringLiteral("10002"));
        bob.edit(QStringLiteral("10001"), Column::Remark, QStringLiteral("停机前"));
        // The edit has to be on the server before the stop, because the end of the test expects
        // the text back from there with the refresh.
        const QStringList before = shopRows();
        QVERIFY(before.join(u'\n').contains(QStringLiteral("停机前")));

        cluster("stop");
        // The connection's socket tells it is gone, with nobody changing anything.
        QTRY_VERIFY(!bob.statePanel()->isHidden());
        QCOMPARE(bob.statePanel()->text(), QStringLiteral("团队数据库已断开，正在重连…"));
        // A change is refused up front, with a message; nothing changes here.
        const QString pending = bob.cellOf(QStringLiteral("10002"), Column::Status);
        bob.window->workspace().markHandled();
        QVERIFY2(bob.lastBox().contains(QStringLiteral("已断开")), qPrintable(bob.lastBox()));
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), Column::Status), pending);
        QVERIFY(!bob.window->hub().openQuickAdd());

        cluster("start");
        // A colleague's change made before this copy is back comes with the refresh.
        QVERIFY(colleagueChanges(QStringLiteral("编辑"), [](store::CustomerTable &table) {
            table.setCell(table.lastRowWithQq(u"10003"), Column::Remark, QStringLiteral("同事在断开时改的"));
        }));
        // The colleague is done by now and Bob was not connected to hear of it, so her text can
        // come only from reading everything again. The short interval matters if the first attempt
        // fails: the next one follows after 20 ms instead of an hour.
        bob.server()->setReconnectInterval(20);
        bob.server()->reconnectInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(bob.server()->isConnected(), 20000);
        QVERIFY(bob.statePanel()->isHidden());
        QCOMPARE(bob.cellOf(QStringLiteral("10003"), Column::Remark), QStringLiteral("同事在断开时改的"));
        QCOMPARE(bob.cellOf(QStringLiteral("10001"), Column::Remark), QStringLiteral("停机前"));
        // The selection is checked through the customer's present row and not through a fixed
        // number, since the table was filled again and only the customer has to stay the same.
        auto *list = bob.window->findChild<reportlist::ReportList *>(QStringLiteral("ListView1"));
        QCOMPARE(list->currentRow(), int(bob.rowOf(QStringLiteral("10002"))));
        // And works again.
        bob.window->workspace().markHandled();
        // Status and nickname stand side by side in a row's text, so the tick, a tab and 客户10002
        // prove that the mark belongs to this customer and not to another.
        QTRY_VERIFY(shopRows().join(u'\n').contains(QStringLiteral("√\t客户10002")));
    }

    void plainTextConnection_isShownInTheStatusBar_data()
    {
        QTest::addColumn<QString>("sslmode");
        QTest::addColumn<bool>("warned");
        QTest::newRow("as by default") << QString() << false;
        QTest::newRow("sslmode=disable") << QStringLiteral("disable") << true;
    }
    void plainTextConnection_isShownInTheStatusBar()
    {
        QFETCH(QString, sslmode);
        QFETCH(bool, warned);
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        // Loaded, changed and saved again, so that user and database from configure() stay. It has
        // to happen before begin(), which reads the file.
        team::ServerSettings s = team::ServerSettings::load(bob.dir.filePath(QStringLiteral("settings.ini")));
        s.sslmode = sslmode;
        s.save(bob.dir.filePath(QStringLiteral("settings.ini")));
        QVERIFY(bob.begin());
        // isVisible() is false for every child of a window that is not shown, so the window has to
        // be shown first. Other tests ask isHidden(), which tells only whether the panel itself
        // was hidden and works without this.
        bob.window->show();
        QLabel *panel = bob.window->teamMode()->plainTextPanel();
        QCOMPARE(panel->objectName(), QStringLiteral("teamPlainText"));
        QCOMPARE(panel->isVisible(), warned);
        QCOMPARE(bob.server()->isPlainText(), warned);
        if (warned) {
            QCOMPARE(panel->text(), QStringLiteral("连接未加密"));
            QVERIFY(panel->toolTip().contains(QStringLiteral("没有加密")));
        }
    }

    void viewer_isReadOnlyWithAMessage()
    {
        makeShop();
        TeamCopy carol;
        carol.configure(QStringLiteral("carol"), QString::fromLatin1(m_db));
        QVERIFY(carol.begin());
        // Waited for, since the message need not be up yet when begin() returns.
        QTRY_VERIFY(carol.lastBox().contains(QStringLiteral("只能查看")));
        carol.select(QStringLiteral("10001"));
        carol.window->workspace().markHandled();
        QVERIFY2(carol.lastBox().contains(QStringLiteral("只能查看")), qPrintable(carol.lastBox()));
        QCOMPARE(carol.cellOf(QStringLiteral("10001"), Column::Status), QString());
        // Her copy keeps the list for a start while the server is away.
        carol.window.reset();
        // Read into a table of its own after the window is gone, so the three rows can come only
        // from the file her copy left behind.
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
        // The server is asked right after this call, without waiting. The change must therefore
        // have been sent and stored by the time endSession() returns, as the program may be gone a
        // moment later.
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
        // Opening a dialog and confirming one are refused in different places. With this one open
        // from the start, the test reaches the second check, the one at the moment of confirming.
        entry::AddDialog *add = bob.window->hub().openAddDialog(); // open before, confirmed meanwhile
        // The row on the server moves on while Bob's copy still holds the earlier version. His
        // edit below is sent with that old version, and so the server finds the conflict.
        QVERIFY(colleagueSql("UPDATE customers SET remark = $1 WHERE qq = '10001'", {"甲的备注"}));
        QVERIFY(add);
        // Bob's copy has not read the news yet.
        bob.edit(QStringLiteral("10001"), Column::Remark, QStringLiteral("乙的备注"));
        mainwin::ConflictDialog *dialog = nullptr;
        // The dialog comes only after the server's answer has been read, so it is looked up again
        // at every poll until it exists and is visible.
        QTRY_VERIFY((dialog = bob.window->findChild<mainwin::ConflictDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->objectName(), QStringLiteral("frmTeamConflict"));
        // In the columns checked here, 1 names the cell, 2 holds my text, 3 theirs and 4 who wrote
        // it.
        const QTableWidget *cells = dialog->cells();
        QCOMPARE(cells->rowCount(), 1); // only the cell that differs
        QCOMPARE(cells->item(0, 1)->text(), QStringLiteral("备注"));
        QCOMPARE(cells->item(0, 2)->text(), QStringLiteral("乙的备注"));
        QCOMPARE(cells->item(0, 3)->text(), QStringLiteral("甲的备注"));
        QCOMPARE(cells->item(0, 4)->text(), QStringLiteral("alice"));
        // Until the user chooses, other changes wait for the choice, and Esc is no choice.
        bob.window->workspace().markHandled();
        QVERIFY2(bob.lastBox().contains(QStringLiteral("冲突")), qPrintable(bob.lastBox()));
        add->findChild<QComboBox *>(QStringLiteral("CBoxqqhao"))->setEditText(QStringLiteral("20002"));
        // The box before this one also speaks of the conflict, so its words alone would not prove
        // a new refusal; the count does.
        const qsizetype boxes = bob.fakes.messageBoxes.boxes.size();
        add->findChild<QPushButton *>(QStringLiteral("CmdAddItem"))->click();
        QCOMPARE(bob.fakes.messageBoxes.boxes.size(), boxes + 1);
        QVERIFY2(bob.lastBox().contains(QStringLiteral("冲突")), qPrintable(bob.lastBox()));
        // The refused customer is not in the table, and the number stays in the field, so the user
        // can confirm the same dialog again after choosing.
        QCOMPARE(bob.rowOf(QStringLiteral("20002")), -1);
        QCOMPARE(add->findChild<QComboBox *>(QStringLiteral("CBoxqqhao"))->currentText(), QStringLiteral("20002"));
        // Escape closes an ordinary QDialog. Here that would leave the step without a decision, so
        // the dialog has to stay open.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        dialog->findChild<QPushButton *>(keepMine ? "cmdKeepMine" : "cmdTakeTheirs")->click();
        const QString want = keepMine ? QStringLiteral("乙的备注") : QStringLiteral("甲的备注");
        // Keeping mine sends the text once more, so the results are read only when nothing waits
        // for an answer.
        QTRY_VERIFY(!bob.server()->hasUnanswered());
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
        // The row's version moves on here too, so Bob's edit meets a changed row as in the test
        // before. Both sides hold 已提醒, however, so there is nothing to choose between and no
        // dialog may come.
        QVERIFY(colleagueSql("UPDATE customers SET remind_at = $1 WHERE qq = '10001'", {"已提醒"}));
        bob.edit(QStringLiteral("10001"), Column::RemindAt, QStringLiteral("已提醒"));
        QTRY_VERIFY(bob.server()->conflicts().empty());
        QVERIFY(!bob.window->findChild<mainwin::ConflictDialog *>());
        QVERIFY(bob.fakes.messageBoxes.boxes.isEmpty());
        QVERIFY(bob.server()->mayChange());
    }

    void openEditor_colleagueChangesTheCustomer_isAskedAndTheirsStaysUntilChosen_data()
    {
        QTest::addColumn<bool>("keepMine");
        QTest::newRow("保留我的") << true;
        QTest::newRow("采用他们的") << false;
    }
    void openEditor_colleagueChangesTheCustomer_isAskedAndTheirsStaysUntilChosen()
    {
        // Bob opens 编辑备注 on "起始"; a colleague changes that remark and it is
        // saved, and her change reaches Bob's copy while his dialog is open (so the
        // server's version check would pass); Bob types and confirms.
        QFETCH(bool, keepMine);
        makeShop();
        // Done before Bob's start, so his copy reads 起始 when it opens and his editor begins with
        // it.
        QVERIFY(colleagueChanges(QStringLiteral("编辑"), [](store::CustomerTable &table) {
            table.setCell(table.lastRowWithQq(u"10001"), Column::Remark, QStringLiteral("起始"));
        }));
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        bob.select(QStringLiteral("10001"));
        entry::FieldEditor *editor = bob.window->hub().openFieldEditor(entry::FieldEditor::Field::Remark);
        QVERIFY(editor);
        QCOMPARE(editor->value(), QStringLiteral("起始"));
        QVERIFY(colleagueChanges(QStringLiteral("编辑"), [](store::CustomerTable &table) {
            table.setCell(table.lastRowWithQq(u"10001"), Column::Remark, QStringLiteral("同事改的"));
        }));
        // The wait is the point of the test. Once the news is in, Bob's copy has the current
        // version and the server would accept his text. The conflict can then be noticed only by
        // comparing what the editor began with, 起始, with what the cell holds now, 同事改的.
        QTRY_COMPARE(bob.cellOf(QStringLiteral("10001"), Column::Remark), QStringLiteral("同事改的"));
        QCOMPARE(editor->value(), QStringLiteral("起始"));
        editor->findChild<QPlainTextEdit *>(QStringLiteral("Text1"))->setPlainText(QStringLiteral("我的备注"));
        editor->findChild<QPushButton *>(QStringLiteral("cmdEditBeizhu"))->click();

        mainwin::ConflictDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = bob.window->findChild<mainwin::ConflictDialog *>()) && dialog->isVisible());
        const QTableWidget *cells = dialog->cells();
        QCOMPARE(cells->item(0, 1)->text(), QStringLiteral("备注"));
        QCOMPARE(cells->item(0, 2)->text(), QStringLiteral("我的备注"));
        QCOMPARE(cells->item(0, 3)->text(), QStringLiteral("同事改的"));
        QCOMPARE(cells->item(0, 4)->text(), QStringLiteral("alice"));
        // Until Bob chooses, the colleague's text is what the server and his list hold.
        QCOMPARE(bob.cellOf(QStringLiteral("10001"), Column::Remark), QStringLiteral("同事改的"));
        QVERIFY(shopRows().join(u'\n').contains(QStringLiteral("同事改的")));
        QVERIFY(!shopRows().join(u'\n').contains(QStringLiteral("我的备注")));
        dialog->findChild<QPushButton *>(keepMine ? "cmdKeepMine" : "cmdTakeTheirs")->click();
        const QString want = keepMine ? QStringLiteral("我的备注") : QStringLiteral("同事改的");
        // The choice shows in his list at once, hence no waiting; the server follows, so that one
        // is waited for. If he takes theirs, the text is there already.
        QCOMPARE(bob.cellOf(QStringLiteral("10001"), Column::Remark), want);
        QTRY_VERIFY(shopRows().join(u'\n').contains(want));
        QVERIFY(bob.server()->mayChange());
        QVERIFY2(bob.fakes.messageBoxes.boxes.isEmpty(), qPrintable(bob.lastBox()));
    }

    void undo_afterAColleaguesChange_takesBackOnlyWhatIsStillBobs_data()
    {
        QTest::addColumn<bool>("sameCell"); // she changed the remark Bob wrote, or the group
        QTest::newRow("another cell, in the same minute") << false;
        QTest::newRow("the same cell, in the same minute") << true;
    }
    void undo_afterAColleaguesChange_takesBackOnlyWhatIsStillBobs()
    {
        QFETCH(bool, sameCell);
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        bob.select(QStringLiteral("10002"));
        entry::FieldEditor *editor = bob.window->hub().openFieldEditor(entry::FieldEditor::Field::Remark);
        editor->findChild<QPlainTextEdit *>(QStringLiteral("Text1"))->setPlainText(QStringLiteral("乙的备注"));
        editor->findChild<QPushButton *>(QStringLiteral("cmdEditBeizhu"))->click();
        // The copy runs on the fake clock, so the stamp is a known text that the colleague can
        // write as well.
        const QString minute = bob.cellOf(QStringLiteral("10002"), Column::ModifiedAt);
        QCOMPARE(minute, QStringLiteral("2014-3-1 9:05"));
        // Her change to the row carries the same ModifiedAt text as Bob's. Comparing the stamps
        // therefore cannot tell whose change came last, and undo has to find that out in another
        // way.
        QVERIFY(colleagueChanges(QStringLiteral("编辑"), [sameCell, minute](store::CustomerTable &table) {
            const qsizetype r = table.lastRowWithQq(u"10002");
            table.setCell(r, sameCell ? Column::Remark : Column::Group, QStringLiteral("甲改的"));
            table.setCell(r, Column::ModifiedAt, minute); // her stamp reads the same minute
        }));
        const Column hers = sameCell ? Column::Remark : Column::Group;
        QTRY_COMPARE(bob.cellOf(QStringLiteral("10002"), hers), QStringLiteral("甲改的"));
        // Taken after her change has arrived, so the difference below comes from the undo alone.
        const auto [historyBefore, versionBefore] = historyOf("10002");
        bob.window->workspace().undo();
        // In the same cell her text has replaced Bob's, so nothing of his is left to take back. In
        // the other case his remark goes back to empty, and her group stays as the next check
        // shows.
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), Column::Remark), sameCell ? QStringLiteral("甲改的") : QString());
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), hers), QStringLiteral("甲改的"));
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), Column::ModifiedAt), minute); // hers, not rewound
        // The whole row is compared, so a cell changed only here or only on the server would show.
        QTRY_VERIFY(shopRows().contains(bob.table.rowText(bob.rowOf(QStringLiteral("10002"))).toString()));
        // The undo sent what it changed, and where it changed nothing, nothing.
        const auto [historyAfter, versionAfter] = historyOf("10002");
        // With another cell changed, the undo is one more write: one history row and one version
        // more. With the same cell it writes nothing, and both numbers stay.
        QCOMPARE(historyAfter, historyBefore + (sameCell ? 0 : 1));
        QCOMPARE(versionAfter, versionBefore + (sameCell ? 0 : 1));
    }

    void commandThatChangesNothing_sendsNothing()
    {
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        bob.select(QStringLiteral("10002"));
        bob.window->findChild<QAction *>(QStringLiteral("mnu2star"))->trigger();
        QTRY_VERIFY(shopRows().join(u'\n').contains(QStringLiteral("☆☆")));
        const auto before = historyOf("10002");
        // Read before the second trigger. A mark that changes no cell may not leave a step behind
        // either, or the user's next undo would seem to do nothing.
        const int steps = bob.window->undoStack().undoCount();
        // The same mark again, in the same minute: every cell holds it already.
        bob.window->findChild<QAction *>(QStringLiteral("mnu2star"))->trigger();
        QCOMPARE(historyOf("10002"), before);
        QCOMPARE(bob.window->undoStack().undoCount(), steps); // no step of nothing either
    }

    void undo_passesOverOthersChanges()
    {
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        bob.select(QStringLiteral("10002"));
        bob.window->workspace().markHandled();
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), Column::Status), QStringLiteral("√"));
        // A colleague adds one customer, removes another and changes a third.
        QVERIFY(colleagueChanges(QStringLiteral("改"), [](store::CustomerTable &table) {
            table.appendRow(
                store::CustomerRow::fromCells({QString(), QStringLiteral("甲加的"), QStringLiteral("40001")}));
            table.removeRow(table.lastRowWithQq(u"10003"));
            table.setCell(table.lastRowWithQq(u"10001"), Column::Remark, QStringLiteral("甲改的"));
        }));
        // Each of the three is waited for, because the undo has to run with all of them already in
        // Bob's table.
        QTRY_COMPARE(bob.cellOf(QStringLiteral("40001"), Column::Nickname), QStringLiteral("甲加的"));
        QTRY_COMPARE(bob.rowOf(QStringLiteral("10003")), -1);
        QTRY_COMPARE(bob.cellOf(QStringLiteral("10001"), Column::Remark), QStringLiteral("甲改的"));
        // Undo takes back bob's own step, and only that.
        QCOMPARE(bob.window->undoStack().undoCount(), 1);
        bob.window->workspace().undo();
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), Column::Status), QString());
        QCOMPARE(bob.cellOf(QStringLiteral("40001"), Column::Nickname), QStringLiteral("甲加的"));
        QCOMPARE(bob.cellOf(QStringLiteral("10001"), Column::Remark), QStringLiteral("甲改的"));
        QCOMPARE(bob.rowOf(QStringLiteral("10003")), -1);
        QCOMPARE(shopRows().join(u'\n').contains(QStringLiteral("√\t客户10002")), false);
        // Three at the start, one added and one removed: still three, so the undo neither brought
        // 10003 back nor took 40001 away.
        QCOMPARE(shopRows().size(), 3);
    }

    void reminder_ringsOnTheSettersCopyOnly()
    {
        makeShop();
        // Two copies in one process, each with its own directory, table, clock and boxes, so only
        // the server connects them.
        TeamCopy alice, bob;
        alice.configure(QStringLiteral("alice"), QString::fromLatin1(m_db));
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(alice.begin());
        QVERIFY(bob.begin());
        const QDateTime at = alice.fakes.clock.now().addSecs(60);
        const QString text = store::generalDateTimeText(at, store::AppSettings().dateTime);
        alice.edit(QStringLiteral("10001"), Column::RemindAt, text);
        // Bob's copy has to know of the reminder before the clocks move. Otherwise his silence
        // would only show that the news had not arrived.
        QTRY_COMPARE(bob.cellOf(QStringLiteral("10001"), Column::RemindAt), text);
        // Both clocks are set to the due time, and the check is called directly instead of waiting
        // for a timer. Both copies hold the same due reminder; only who set it differs.
        for (TeamCopy *copy : {&alice, &bob}) {
            copy->fakes.clock.set(at);
            copy->window->reminders().check();
        }
        QVERIFY(testing::latestWindow<remind::ReminderWindow>(*alice.window, "frmRemind"));
        QVERIFY(!testing::latestWindow<remind::ReminderWindow>(*bob.window, "frmRemind"));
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
        // Bob's table does not hold 30001, so nothing on his side can notice the duplicate. The
        // server finds it when his step arrives.
        QVERIFY(colleagueSql("INSERT INTO customers (nickname, qq) VALUES ($1, '30001')", {"甲加的"}));
        {
            store::UserStep step(bob.table, QStringLiteral("添加"));
            bob.table.appendRow(
                store::CustomerRow::fromCells({QString(), QStringLiteral("乙加的"), QStringLiteral("30001")}));
        }
        // The message comes with the server's answer. After it Bob's own row is gone and the
        // colleague's has taken its place under the same number.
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
        // Queued before begin(), because the offer is made while the start is still choosing its
        // keeper.
        copy.fakes.messageBoxes.setNextAnswer(upload ? QMessageBox::Yes : QMessageBox::No);
        QVERIFY(copy.begin());
        const QString offer = copy.fakes.messageBoxes.boxes.front().text;
        QVERIFY2(offer.contains(QStringLiteral("上传")), qPrintable(offer));
        if (!upload) {
            // Having said no, the user has an empty list and an empty server, and the data file is
            // as it was, byte for byte.
            QCOMPARE(copy.table.rowCount(), 0);
            QVERIFY(shopRows().isEmpty());
            QCOMPARE(fileBytes(copy.dir.filePath(QStringLiteral("data.xls"))), fileBytes(fixture));
            return;
        }
        QVERIFY2(copy.lastBox().contains(QStringLiteral("已把")), qPrintable(copy.lastBox()));
        QCOMPARE(copy.table.rowCount(), shopRows().size());
        // The uploaded rows have to carry the ids the server gave them. Without one a later edit
        // could not name its row there.
        QVERIFY(copy.server()->serverRef(copy.table.rowId(0)).id != 0); // known by id: changes reach the server
        // What the data file's keeper writes for the same rows.
        QTemporaryDir fileDir;
        // The data file's keeper writes into the file it opened, so it works on a copy and the
        // fixture itself stays untouched.
        QFile::copy(fixture, fileDir.filePath(QStringLiteral("data.xls")));
        store::CustomerTable fileTable;
        store::DataKeeper fileKeeper(fileTable, fileDir.filePath(QStringLiteral("data.xls")), store::DataFormat());
        QVERIFY(fileKeeper.open(QDateTime::currentDateTime()).load.ok());
        QVERIFY(fileKeeper.flush());
        // This is the name the fake save dialog will return, so it has to be set before the
        // command is triggered.
        copy.fakes.fileDialogs.nextSaveFile = copy.dir.filePath(QStringLiteral("导出.xls"));
        copy.window->findChild<QAction *>(QStringLiteral("mnuExportDataFile"))->trigger();
        const QByteArray exported = fileBytes(copy.fakes.fileDialogs.nextSaveFile);
        // Compared twice: with what the data file's keeper writes for the same rows, and with the
        // original. If only the second fails, the writing of data files has changed; if both do,
        // look at the export first.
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
            // A comment and a line for another server, which the dialog has to leave alone. The
            // backslash keeps the colon inside the password: the file says secret\:1, which means
            // secret:1.
            f.write("# the user's own\nother:5432:*:me:secret\\:1\n");
        }
        copy.window->findChild<QAction *>(QStringLiteral("mnuTeamConnect"))->trigger();
        mainwin::TeamConnectDialog *dialog
            = testing::latestWindow<mainwin::TeamConnectDialog>(*copy.window, "frmTeamConnect");
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->objectName(), QStringLiteral("frmTeamConnect"));
        const auto field = [dialog](const char *name) { return dialog->findChild<QLineEdit *>(QLatin1String(name)); };
        field("txtHost")->setText(qEnvironmentVariable("PGHOST"));
        field("txtPort")->setText(qEnvironmentVariable("PGPORT"));
        field("txtDatabase")->setText(QString::fromLatin1(m_db));
        field("txtUser")->setText(QStringLiteral("alice"));
        // Encrypted unless told otherwise: the first choice, kept as no sslmode at all.
        auto *ssl = dialog->findChild<QComboBox *>(QStringLiteral("cboSslMode"));
        QCOMPARE(ssl->currentIndex(), 0);
        QCOMPARE(ssl->currentData().toString(), QString());
        QVERIFY2(ssl->currentText().startsWith(QStringLiteral("自动：必须加密")), qPrintable(ssl->currentText()));
        const QString ini = copy.dir.filePath(QStringLiteral("settings.ini"));
        // A wrong password: told in the dialog in Chinese, libpq's words below, nothing kept.
        field("txtPassword")->setText(QStringLiteral("wrong:pw"));
        // This button tests the connection first and keeps the settings only if that works, so
        // after a wrong password the dialog stays open and settings.ini does not enable team mode.
        dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect"))->click();
        QVERIFY(dialog->isVisible());
        QVERIFY2(dialog->resultText().startsWith(QStringLiteral("连接失败。用户名或密码不对")),
                 qPrintable(dialog->resultText()));
        const QLabel *details = dialog->findChild<QLabel *>(QStringLiteral("lblDetails"));
        QVERIFY2(details->text().contains(u"password authentication failed"), qPrintable(details->text()));
        QVERIFY(!team::ServerSettings::load(ini).enabled);
        // A port where nothing answers: said as such.
        field("txtPort")->setText(QStringLiteral("1"));
        field("txtHost")->setText(QStringLiteral("127.0.0.1"));
        QVERIFY(!dialog->testConnection());
        QVERIFY2(dialog->resultText().startsWith(QStringLiteral("连接失败。服务器拒绝连接")),
                 qPrintable(dialog->resultText()));
        QVERIFY2(details->text().contains(u"Connection refused"), qPrintable(details->text()));
        // Put back, since the remaining attempts need the real server again.
        field("txtHost")->setText(qEnvironmentVariable("PGHOST"));
        field("txtPort")->setText(qEnvironmentVariable("PGPORT"));
        // Without encryption it connects, and says so.
        ssl->setCurrentIndex(ssl->findData(QStringLiteral("disable")));
        field("txtPassword")->setText(QStringLiteral("pw-alice"));
        QVERIFY(dialog->testConnection());
        QVERIFY2(dialog->resultText().contains(QStringLiteral("没有加密")), qPrintable(dialog->resultText()));
        // Back to the first choice before the settings are kept; the check for an empty sslmode
        // further down depends on it. The second result also shows that the words about encryption
        // follow each attempt.
        ssl->setCurrentIndex(0);
        QVERIFY(dialog->testConnection());
        QVERIFY2(dialog->resultText().contains(QStringLiteral("连接已加密")), qPrintable(dialog->resultText()));
        QVERIFY(details->isHidden());
        // The right one: kept, and the program asks to start again (not now).
        field("txtPassword")->setText(QStringLiteral("pw-alice"));
        // The question about starting again comes during the click below, so its answer has to be
        // waiting already.
        copy.fakes.messageBoxes.setNextAnswer(QMessageBox::No);
        dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect"))->click();
        QTRY_VERIFY(!testing::latestWindow<mainwin::TeamConnectDialog>(*copy.window, "frmTeamConnect"));
        QVERIFY2(copy.lastBox().contains(QStringLiteral("重新启动")), qPrintable(copy.lastBox()));
        QVERIFY(!copy.window->restartRequested());
        const team::ServerSettings kept = team::ServerSettings::load(ini);
        QVERIFY(kept.enabled);
        QCOMPARE(kept.user, QStringLiteral("alice"));
        QCOMPARE(kept.database, QString::fromLatin1(m_db));
        QCOMPARE(kept.sslmode, QString()); // decided at each connection
        QVERIFY(!fileBytes(ini).contains("pw-alice"));
        const QByteArray pass = fileBytes(pgpass);
        // Other lines stay; the one for this login is replaced, not added twice.
        QVERIFY2(pass.contains("# the user's own\nother:5432:*:me:secret\\:1\n"), pass.constData());
        // makeShop() had already written a line for alice in this database, so a second one from
        // the dialog would make the count 2.
        QCOMPARE(pass.count(QByteArray(":" + m_db + ":alice:")), 1);
        QVERIFY2(pass.contains(QByteArray(":" + m_db + ":alice:pw-alice\n")), pass.constData());
        // Qt reports the rights of the owner and, besides, those of the current user. The latter
        // are masked out, and what remains has to be reading and writing by the owner alone. libpq
        // ignores a password file that others can read.
        QCOMPARE(QFile::permissions(pgpass) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A line break in any field would make a line of its own: refused, the file as it was.
        for (const team::PasswordEntry &broken :
             {team::PasswordEntry {u"h"_qs, u"1"_qs, u"d"_qs, u"u"_qs, u"p\n*:*:*:*:x"_qs},
              team::PasswordEntry {u"h\n*"_qs, u"1"_qs, u"d"_qs, u"u"_qs, u"p"_qs},
              team::PasswordEntry {u"h"_qs, u"1"_qs, u"d"_qs, u"u\r"_qs, u"p"_qs}}) {
            // The three entries have the break in the password, the host and the user. The first
            // would come out as two lines, and the second of them, *:*:*:*:x, would match every
            // login.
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

    /// A copy of bob's whose connection goes through a relay of the test's own.
    void beginThroughProxy(TeamCopy &bob, testing::StallingProxy &proxy)
    {
        configureThroughProxy(bob, proxy);
        QVERIFY(bob.begin());
        // A quick answer shows nothing; these tests wait on purpose.
        bob.server()->setAnswerDelays(50, 400);
        bob.server()->setReconnectInterval(3600 * 1000);
    }
    void configureThroughProxy(TeamCopy &bob, testing::StallingProxy &proxy)
    {
        // libpq chooses the line by host, port, database and user. The relay has a port of its
        // own, so the line that makeShop() wrote for bob does not match, and he needs another.
        QString error;
        QVERIFY2(team::storePassword(team::passwordFilePath(),
                                     {QStringLiteral("127.0.0.1"), QString::number(proxy.port()),
                                      QString::fromLatin1(m_db), QStringLiteral("bob"), QStringLiteral("pw-bob")},
                                     &error),
                 qPrintable(error));
        team::ServerSettings s;
        s.enabled = true;
        s.host = QStringLiteral("127.0.0.1");
        s.port = QString::number(proxy.port());
        s.user = QStringLiteral("bob");
        s.database = QString::fromLatin1(m_db);
        s.save(bob.dir.filePath(QStringLiteral("settings.ini")));
    }

    void start_stalledServer_cancelledInTheProgressBox()
    {
        makeShop();
        testing::StallingProxy proxy(qEnvironmentVariableIntValue("PGPORT"));
        TeamCopy bob;
        configureThroughProxy(bob, proxy);
        // Held before begin(), so that not even the first answer of the connection comes through.
        proxy.hold(true); // the server never answers the connection
        bob.fakes.messageBoxes.setNextAnswer(QMessageBox::Close);
        bool cancelled = false;
        bool roomy = false;
        QTimer click;
        // begin() does not return while it waits, but its waiting runs the event loop, so this
        // timer can press the button from inside. The box has no parent and is searched for among
        // the top-level windows; the flag keeps it to one click.
        QObject::connect(&click, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QProgressDialog *>(w);
                if (box && box->objectName() == u"frmTeamOpening" && box->isVisible() && !cancelled) {
                    cancelled = true;
                    roomy = titleFits(box);
                    box->findChild<QPushButton *>()->click();
                }
            }
        });
        click.start(20);
        QElapsedTimer t;
        t.start();
        QVERIFY(!bob.begin());
        QVERIFY(cancelled);
        QVERIFY(roomy);
        // The bound lies well below the connection's own timeout, so passing it shows that the
        // click ended the wait and not the timeout.
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed()))); // not the connection's 10 s
        QVERIFY(bob.start.quit);
        QVERIFY2(bob.lastBox().contains(QStringLiteral("已取消")), qPrintable(bob.lastBox()));
        // Released before the copy and the relay are destroyed at the end of the test.
        proxy.hold(false);
    }
    void start_stalledServer_endedByAnEndSignal()
    {
        // SIGTERM, SIGHUP or SIGINT while the start waits for a server that never
        // answers: the end signals end the start (QCoreApplication::exit), and the
        // wait for the connection ends with it. It once went on waiting for the
        // connection's timeouts (over half a minute with the server stopped), every
        // nested loop returning at once meanwhile.
        makeShop();
        testing::StallingProxy proxy(qEnvironmentVariableIntValue("PGPORT"));
        TeamCopy bob;
        configureThroughProxy(bob, proxy);
        proxy.hold(true);
        bob.fakes.messageBoxes.setNextAnswer(QMessageBox::NoButton); // what a box returns once exit() was called
        bool ended = false;
        QTimer signal;
        QObject::connect(&signal, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QProgressDialog *>(w);
                if (box && box->objectName() == u"frmTeamOpening" && box->isVisible() && !ended) {
                    ended = true;
                    // Ends every event loop of the thread, the nested one in which the start is
                    // waiting included.
                    QCoreApplication::exit(0);
                }
            }
        });
        signal.start(20);
        QElapsedTimer t;
        t.start();
        // Only remembered here. A QVERIFY at this point could leave the function before the loops
        // are put right below, and later tests would suffer from it.
        const bool began = bob.begin();
        signal.stop();
        // The loops of this test run again (exec() takes the end back).
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        // After exit() nested loops return at once until QCoreApplication::exec() runs again. So
        // it is run once here, and the single shot above ends it straight away.
        QCoreApplication::exec();
        QVERIFY(ended);
        QVERIFY(!began);
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(bob.start.quit);
        proxy.hold(false);
    }
    /// The remark of the current customer written by its editor's 确定; how long
    /// the click held the window's thread.
    qint64 confirmRemark(TeamCopy &copy, const QString &qq, const QString &text)
    {
        // The editor is opened for the selected customer, so the selection comes first. When it
        // does not open, the result is -1, which no measured time can be. Only the click on 确定 is
        // timed, not the opening.
        copy.select(qq);
        entry::FieldEditor *editor = copy.window->hub().openFieldEditor(entry::FieldEditor::Field::Remark);
        if (!editor)
            return -1;
        editor->findChild<QPlainTextEdit *>(QStringLiteral("Text1"))->setPlainText(text);
        QElapsedTimer t;
        t.start();
        editor->findChild<QPushButton *>(QStringLiteral("cmdEditBeizhu"))->click();
        return t.elapsed();
    }
    /// The pids of the throwaway cluster's server processes.
    QList<qint64> serverPids()
    {
        // Asks the server where its data lies, so it has to be called while the server still
        // answers. The first line of postmaster.pid is the number of the main process; the others
        // are found as its children.
        QFile pidFile(m_super.exec("SHOW data_directory").text(0, 0) + QStringLiteral("/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return {};
        const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
        QList<qint64> pids {postmaster};
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            // Names that are no number, such as "self", convert to 0 and are passed over. A
            // process that has ended since the listing cannot be opened and is passed over too.
            if (entry.toLongLong() > 0 && stat.open(QIODevice::ReadOnly)) {
                const QByteArray s = stat.readAll();
                // The line reads like "123 (postgres) S 100 ...". The name in the brackets may
                // itself hold spaces or brackets, so the split begins after the last closing one.
                // For this line the fields are then "S" and "100", and the second is the parent.
                const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
                if (fields.size() > 1 && fields[1].toLongLong() == postmaster)
                    pids << entry.toLongLong();
            }
        }
        return pids;
    }

    void stall_editorReturnsAtOnce_redPanel_thenConfirmed()
    {
        makeShop();
        testing::StallingProxy proxy(qEnvironmentVariableIntValue("PGPORT"));
        TeamCopy bob;
        beginThroughProxy(bob, proxy);
        // Beats in the window's thread, so its longest gap shows how long that thread was kept
        // from its event loop.
        testing::Heartbeat beat;
        proxy.hold(true);
        // 确定 returns at once; the list shows the change, waiting for the server.
        QVERIFY(confirmRemark(bob, QStringLiteral("10002"), QStringLiteral("等服务器")) < 1000);
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), Column::Remark), QStringLiteral("等服务器"));
        // The first of the two signs, after 50 ms without an answer; the red panel follows at 400
        // ms.
        QTRY_VERIFY(!bob.window->teamMode()->savingPanel()->isHidden());
        // Seconds without an answer: the red panel, and changes refused up front.
        QTRY_VERIFY(!bob.statePanel()->isHidden());
        QVERIFY2(bob.statePanel()->text().contains(QStringLiteral("没有响应")), qPrintable(bob.statePanel()->text()));
        bob.select(QStringLiteral("10003"));
        bob.window->workspace().markHandled();
        QVERIFY2(bob.lastBox().contains(QStringLiteral("没有响应")), qPrintable(bob.lastBox()));
        QCOMPARE(bob.cellOf(QStringLiteral("10003"), Column::Status), QString());
        // shopRows() connects to the server directly and not through the relay. It can therefore
        // show that the held change has not arrived.
        QVERIFY(!shopRows().join(u'\n').contains(QStringLiteral("等服务器")));
        // Released: confirmed, and every sign of waiting gone.
        proxy.hold(false);
        QTRY_VERIFY(!bob.server()->hasUnanswered());
        QVERIFY(shopRows().join(u'\n').contains(QStringLiteral("等服务器")));
        QVERIFY(bob.statePanel()->isHidden());
        QVERIFY(bob.window->teamMode()->savingPanel()->isHidden());
        QVERIFY(bob.server()->mayChange());
        // The window never waited for the server meanwhile (the bound is generous:
        // the figure is the benchmark's).
        QVERIFY2(beat.longestGapMs() < 1000, qPrintable(QString::number(beat.longestGapMs())));
    }

    void twoStepsOnOneCustomer_whileTheFirstIsUnanswered()
    {
        makeShop();
        testing::StallingProxy proxy(qEnvironmentVariableIntValue("PGPORT"));
        TeamCopy bob;
        beginThroughProxy(bob, proxy);
        bob.server()->setAnswerDelays(50, 60000); // no stall: the second step is the user's
        proxy.hold(true);
        QVERIFY(confirmRemark(bob, QStringLiteral("10001"), QStringLiteral("第一步")) >= 0);
        // Made while the first step has no answer, so the version the server will give that one is
        // not known yet. Three steps for 10001 and one deletion wait in turn.
        bob.edit(QStringLiteral("10001"), Column::Group, QStringLiteral("第二步"));
        {
            store::UserStep step(bob.table, QStringLiteral("删除"));
            bob.table.removeRow(bob.rowOf(QStringLiteral("10003")));
        }
        bob.edit(QStringLiteral("10001"), Column::Revenue, QStringLiteral("300"));
        proxy.hold(false);
        QTRY_VERIFY(!bob.server()->hasUnanswered());
        // Each step carried the version the one before it wrote: no conflict, nothing refused.
        QVERIFY(bob.server()->conflicts().empty());
        QVERIFY2(bob.fakes.messageBoxes.boxes.isEmpty(), qPrintable(bob.lastBox()));
        const QStringList rows = shopRows();
        QCOMPARE(rows.size(), 2);
        // A row's text has status, nickname and number in fields 0 to 2, so mid(3, 3) takes
        // remark, group and revenue, one from each step. The deleted customer leaves two rows.
        QCOMPARE(rows.front().split(u'\t').mid(3, 3), (QStringList {u"第一步"_qs, u"第二步"_qs, u"300"_qs}));
        store::CustomerTable table;
        // A fresh copy reads the version from the server. Bob's own count has to have reached the
        // same number, or his next edit would be taken for a conflict.
        team::ServerKeeper check(table, login("qqc_admin", m_db));
        QVERIFY(check.open(nullptr));
        QCOMPARE(bob.server()->serverRef(bob.table.rowId(bob.rowOf(QStringLiteral("10001")))).version,
                 check.serverRef(table.rowId(table.lastRowWithQq(u"10001"))).version);
    }

    void refusedByTheServer_takenBackWithTheReason_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("serverWords"); // behind the box's 显示详细信息, never in its text
        QTest::newRow("a lock held by another session") << "lock"
                                                        << "锁住"
                                                        << "lock timeout";
        QTest::newRow("a rule of the server's") << "check"
                                                << "规则不允许"
                                                << "check constraint";
    }
    void refusedByTheServer_takenBackWithTheReason()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        QFETCH(QString, serverWords);
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        // The second delay is longer than the wait for the lock, so the red panel does not come in
        // between and the refusal is seen by itself.
        bob.server()->setAnswerDelays(50, 60000);
        team::PgConnection other;
        QString error;
        QVERIFY2(other.open(login("qqc_admin", m_db), &error), qPrintable(error));
        // The lock lasts as long as the other session's transaction, so Bob's update waits until
        // the server's lock timeout ends it. The rule in the other branch refuses the text
        // immediately.
        if (how == u"lock") {
            QVERIFY(other.exec("BEGIN").ok());
            QVERIFY(other.exec("SELECT * FROM customers WHERE qq = '10002' FOR UPDATE").ok());
        } else {
            // Only the owner of a table may alter it, hence the change of role, which lasts for
            // this session and so also covers the DROP below. The existing rows satisfy the rule,
            // otherwise it could not be added.
            QVERIFY(other
                        .exec("SET ROLE qqc_owner;"
                              " ALTER TABLE customers ADD CONSTRAINT not_this CHECK (remark <> '不会保存')")
                        .ok());
        }
        testing::Heartbeat beat;
        QVERIFY(confirmRemark(bob, QStringLiteral("10002"), QStringLiteral("不会保存")) < 1000);
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), Column::Remark), QStringLiteral("不会保存"));
        QTRY_VERIFY_WITH_TIMEOUT(!bob.server()->hasUnanswered(), 20000);
        // Taken back, with the reason; the list shows the server's row.
        QTRY_VERIFY2(bob.lastBox().contains(reason), qPrintable(bob.lastBox()));
        QVERIFY2(bob.lastBox().contains(QStringLiteral("没有保存")), qPrintable(bob.lastBox()));
        QVERIFY2(!bob.lastBox().contains(serverWords), qPrintable(bob.lastBox()));
        QVERIFY2(bob.fakes.messageBoxes.boxes.last().details.contains(serverWords),
                 qPrintable(bob.fakes.messageBoxes.boxes.last().details));
        // The text was in the list a moment ago; after the refusal the remark is empty again, as
        // on the server.
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), Column::Remark), QString());
        QVERIFY2(beat.longestGapMs() < 1000, qPrintable(QString::number(beat.longestGapMs())));
        // The obstacle goes before the second attempt, which shows that a refusal leaves the copy
        // able to save.
        if (how == u"lock")
            other.exec("ROLLBACK");
        else
            QVERIFY(other.exec("ALTER TABLE customers DROP CONSTRAINT not_this").ok());
        // And works again.
        QVERIFY(confirmRemark(bob, QStringLiteral("10002"), QStringLiteral("这次保存")) >= 0);
        QTRY_VERIFY(shopRows().join(u'\n').contains(QStringLiteral("这次保存")));
    }

    void stoppedServer_theWindowGoesOn_confirmedWhenItRuns()
    {
        makeShop();
        TeamCopy bob;
        bob.configure(QStringLiteral("bob"), QString::fromLatin1(m_db));
        QVERIFY(bob.begin());
        bob.server()->setAnswerDelays(50, 400);
        // Collected while the server can still answer, since serverPids() asks it for the data
        // directory.
        const QList<qint64> pids = serverPids();
        QVERIFY(pids.size() > 1);
        // Stopped processes keep their sockets open, so the connection looks whole and only stays
        // silent. This is what differs from cluster("stop"), which the socket reports.
        for (const qint64 pid : pids)
            ::kill(pid_t(pid), SIGSTOP);
        // A failed check returns from the test at once, and this still wakes the server. cleanup()
        // would not, since `m_stopped` is not set. Running processes take no harm from the second
        // signal when the test ends normally.
        const auto resume = qScopeGuard([&pids] {
            for (const qint64 pid : pids)
                ::kill(pid_t(pid), SIGCONT);
        });
        testing::Heartbeat beat;
        QVERIFY(confirmRemark(bob, QStringLiteral("10001"), QStringLiteral("服务器停着")) < 1000);
        QTRY_VERIFY(!bob.statePanel()->isHidden());
        QVERIFY2(bob.statePanel()->text().contains(QStringLiteral("没有响应")), qPrintable(bob.statePanel()->text()));
        QVERIFY(bob.window->teamMode()->savingPanel()->isHidden()); // the red panel says it alone
        QVERIFY2(beat.longestGapMs() < 1000, qPrintable(QString::number(beat.longestGapMs())));
        for (const qint64 pid : pids)
            ::kill(pid_t(pid), SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(!bob.server()->hasUnanswered(), 20000);
        QVERIFY(bob.statePanel()->isHidden());
        QVERIFY(shopRows().join(u'\n').contains(QStringLiteral("服务器停着")));
    }

    void exit_whileUnanswered_keepsTheChangeAsideAndNamesIt()
    {
        makeShop();
        testing::StallingProxy proxy(qEnvironmentVariableIntValue("PGPORT"));
        TeamCopy bob;
        beginThroughProxy(bob, proxy);
        // With these values the box comes up at once, and the wait does not run out before the
        // timer below has pressed the button.
        bob.window->teamMode()->setExitWait(0, 60000);
        proxy.hold(true);
        QVERIFY(confirmRemark(bob, QStringLiteral("10002"), QStringLiteral("没来得及")) >= 0);
        // The box offers not to wait; the user takes it.
        bool clicked = false;
        bool roomy = false;
        // close() returns only when the waiting is over, so the button has to be pressed by a
        // timer that runs inside that wait.
        QTimer click;
        QObject::connect(&click, &QTimer::timeout, [&] {
            auto *box = bob.window->findChild<QProgressDialog *>(QStringLiteral("frmTeamSaving"));
            auto *stop = box ? box->findChild<QPushButton *>(QStringLiteral("cmdStopWaiting")) : nullptr;
            if (stop && stop->isVisible() && !clicked) {
                clicked = true;
                roomy = titleFits(box);
                stop->click();
            }
        });
        click.start(20);
        // Watches from before the closing, so a failure reported during close() is counted and not
        // waited for afterwards.
        QSignalSpy failed(bob.server(), &team::ServerKeeper::keepFailed);
        bob.window->close();
        QVERIFY(clicked);
        QVERIFY(roomy);
        const QString told = bob.lastBox();
        QVERIFY2(told.contains(QStringLiteral("客户10002（10002）")), qPrintable(told));
        // The step's failure, once the connection is dropped, comes as no second
        // box over that one ("团队数据库已断开，这次修改没有保存"): it says all.
        if (failed.isEmpty())
            failed.wait(3000);
        // Lets whatever is still queued be delivered. A second box would then be the last one and
        // differ from the text remembered above.
        QCoreApplication::processEvents();
        QCOMPARE(bob.lastBox(), told);
        const QStringList aside = QDir(bob.dir.path()).entryList({QStringLiteral("team-未保存-*.xls")});
        QCOMPARE(aside.size(), 1);
        QVERIFY2(told.contains(aside.front()), qPrintable(told));
        // The file set aside is an ordinary data file with just the customer whose change was not
        // confirmed, so one row and not the three of the shop.
        store::CustomerTable kept;
        QVERIFY(store::LoadDataFile(kept, bob.dir.filePath(aside.front()), store::DataFormat()).ok());
        QCOMPARE(kept.rowCount(), 1);
        QCOMPARE(kept.cell(0, Column::Remark), QStringLiteral("没来得及"));
        // The local copy has the unconfirmed text as well, so a later read-only start shows what
        // Bob last saw.
        store::CustomerTable cached;
        QVERIFY(team::LocalCache::read(cached, app::teamCachePath(bob.dir.path()), nullptr));
        QCOMPARE(cached.cell(cached.lastRowWithQq(u"10002"), Column::Remark), QStringLiteral("没来得及"));
        // The copy and its connection go while the relay still holds back, so the change cannot
        // slip through to the server after it was reported as not saved.
        bob.window.reset();
        proxy.hold(false);
    }

    void droppedLink_stepTakenBack_reconnectedByItself()
    {
        makeShop();
        testing::StallingProxy proxy(qEnvironmentVariableIntValue("PGPORT"));
        TeamCopy bob;
        beginThroughProxy(bob, proxy);
        bob.server()->setAnswerDelays(50, 60000);
        proxy.hold(true);
        QVERIFY(confirmRemark(bob, QStringLiteral("10002"), QStringLiteral("线断了")) >= 0);
        // The relay still had the bytes of the step when it cut the line. Releasing it afterwards
        // only lets the next connection through.
        proxy.dropAll(); // the step never reached the server
        proxy.hold(false);
        QTRY_VERIFY(!bob.server()->hasUnanswered());
        QTRY_VERIFY2(bob.lastBox().contains(QStringLiteral("断开")), qPrintable(bob.lastBox()));
        QCOMPARE(bob.statePanel()->text(), QStringLiteral("团队数据库已断开，正在重连…"));
        // Until here the interval was an hour, so the disconnected state could be checked without
        // a race. From now on the copy finds its way back by itself.
        bob.server()->setReconnectInterval(50);
        QTRY_VERIFY_WITH_TIMEOUT(bob.server()->isConnected(), 20000);
        QVERIFY(bob.statePanel()->isHidden());
        QCOMPARE(bob.cellOf(QStringLiteral("10002"), Column::Remark), QString()); // as the server has it
        QVERIFY(confirmRemark(bob, QStringLiteral("10002"), QStringLiteral("又通了")) >= 0);
        QTRY_VERIFY(shopRows().join(u'\n').contains(QStringLiteral("又通了")));
    }

    void colleaguesChange_duringAStep_isNotMissed()
    {
        makeShop();
        testing::StallingProxy proxy(qEnvironmentVariableIntValue("PGPORT"));
        TeamCopy bob;
        beginThroughProxy(bob, proxy);
        bob.server()->setAnswerDelays(50, 60000);
        // A slow link: the colleague's notice comes in while bob's step waits for
        // its answers, and is read off the socket with them.
        proxy.setDelay(150);
        // Remembered before the click, so the wait below can tell that bytes of this step have
        // left the program before the colleague's change is made.
        const long long sent = proxy.bytesFromProgram();
        QVERIFY(confirmRemark(bob, QStringLiteral("10001"), QStringLiteral("乙的")) >= 0);
        QTRY_VERIFY(proxy.bytesFromProgram() > sent); // the step is on its way
        // Another customer than Bob's, so there is no conflict to hide behind: if the notice were
        // lost among the answers to his step, 10003 would keep its old remark.
        QVERIFY(colleagueSql("UPDATE customers SET remark = $1 WHERE qq = '10003'", {"甲的"}));
        QTRY_VERIFY_WITH_TIMEOUT(!bob.server()->hasUnanswered(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(bob.cellOf(QStringLiteral("10003"), Column::Remark), QStringLiteral("甲的"), 5000);
    }
};

// Makes a QApplication, which the windows and dialogs need, and runs the private slots in the
// order of their declaration. The class is declared in this source file, so the generated
// meta-object code has to be included below it.
QTEST_MAIN(TeamWindowTest)
#include "tst_teamwindow.moc"
