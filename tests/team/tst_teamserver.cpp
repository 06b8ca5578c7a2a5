// Team mode against a real PostgreSQL server: several copies of the customer
// table kept on one server.
#include "ServerFixture.h"
#include "store/CustomerTable.h"
#include "store/DataFile.h"
#include "store/UserStep.h"
#include "team/LocalCache.h"
#include "team/PgConnection.h"
#include "team/Schema.h"
#include "team/ServerErrors.h"
#include "team/ServerKeeper.h"
#include "team/ServerSettings.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using store::Column;
using store::CustomerRow;
using store::CustomerTable;
using team::ServerKeeper;

namespace {

/// One staff member's copy of the program: its table and its keeper, and a
/// connection of the test's own with the same login.
struct Copy {
    CustomerTable table;
    std::unique_ptr<ServerKeeper> keeper;
    team::PgConnection db;
    QByteArray user;
    QByteArray database;
    Copy(const QByteArray &loginName, const QByteArray &databaseName)
        : keeper(std::make_unique<ServerKeeper>(table, login(loginName, databaseName)))
        , user(loginName)
        , database(databaseName)
    { }
    /// The server as this login sees it, asked on the test's own connection.
    team::PgConnection &sql()
    {
        if (!db.isOpen()) {
            QString error;
            if (!db.open(login(user, database), &error))
                qWarning() << error;
        }
        return db;
    }
    /// Waits for the server's answer to every step sent (or for a conflict to choose in).
    bool answered()
    {
        return QTest::qWaitFor([this] { return !keeper->hasUnanswered() || !keeper->conflicts().empty(); }, 20000);
    }
    bool open()
    {
        QString error;
        const bool ok = keeper->open(&error);
        if (!ok)
            qWarning() << error;
        return ok;
    }
    qsizetype rowOfQq(const QString &qq) const { return table.lastRowWithQq(qq); }
    QString cellOf(const QString &qq, Column c) const
    {
        const qsizetype r = rowOfQq(qq);
        return r < 0 ? QStringLiteral("<none>") : table.cell(r, c).toString();
    }
    /// A change made by a command, and the server's answer to it.
    void edit(const QString &qq, Column c, const QString &text)
    {
        {
            store::UserStep step(table, QStringLiteral("编辑"));
            table.setCell(rowOfQq(qq), c, text);
        }
        answered();
    }
    void add(const QString &qq, const QString &nickname)
    {
        {
            store::UserStep step(table, QStringLiteral("添加"));
            CustomerRow row;
            row.setCell(Column::Qq, qq);
            row.setCell(Column::Nickname, nickname);
            table.appendRow(row);
        }
        answered();
    }
};

/// A colleague's change on her own connection, straight to the server: no event
/// of this test runs meanwhile, so no copy here has heard of it yet.
void colleagueSets(team::PgConnection &db, const QString &qq, const char *column, const QString &text)
{
    const QByteArray sql = QByteArray("UPDATE customers SET ") + column + " = $1 WHERE qq = $2";
    team::PgResult r = db.exec(sql.constData(), {text.toUtf8(), qq.toUtf8()});
    if (!r.ok() || r.affectedRows() != 1)
        qWarning() << sql << r.error();
}
/// A server on this machine that answers libpq's request for TLS with "no", as a
/// PostgreSQL server without TLS does, for one connection; its port.
class NoTlsServer final
{
public:
    NoTlsServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_socket, 1) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            const int peer = ::accept(m_socket, nullptr, nullptr);
            if (peer < 0)
                return;
            char request[8];
            if (::recv(peer, request, sizeof(request), MSG_WAITALL) == sizeof(request))
                (void)::send(peer, "N", 1, 0);
            while (::recv(peer, request, sizeof(request), 0) > 0) { } // until libpq gives up
            ::close(peer);
        });
    }
    ~NoTlsServer()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
    }
    QByteArray port() const { return QByteArray::number(m_port); }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

// The copy's rows in the order of their server ids, to compare with serverRows(), which orders by
// id. A copy sorted on screen as ids 3, 1, 2 still gives 1, 2, 3, so a local sort does not count
// as a difference.
QStringList tableRows(const CustomerTable &t, const ServerKeeper &k)
{
    std::vector<std::pair<qint64, QString>> rows;
    // A row's position changes with sorting and removal, so the way to the server's id goes from
    // position to row id to serverRef().
    for (qsizetype r = 0; r < t.rowCount(); ++r)
        rows.emplace_back(k.serverRef(t.rowId(r)).id, t.rowText(r).toString());
    std::sort(rows.begin(), rows.end());
    QStringList out;
    for (const auto &row : rows)
        out << row.second;
    return out;
}

} // namespace

class TeamServerTest : public QObject
{
    Q_OBJECT

private:
    // Opened once in initTestCase(). The test that stops the server closes it first and opens it
    // again after the start.
    team::PgConnection m_super; // the throwaway cluster's superuser
    // The database the current test's copies log in to, set by makeShop() or by the test itself.
    QByteArray m_db;
    // Grows with each makeShop() call, so a test run once per data row also gets a new database
    // each time.
    int m_dbCount = 0;

    bool superExec(const char *sql)
    {
        team::PgResult r = m_super.exec(sql);
        if (!r.ok())
            qWarning() << sql << r.error();
        return r.ok();
    }
    /// The shop's database as team-server.sh leaves it, with the tables made by the
    /// administrator's first connection and a few customers.
    void makeShop(const QStringList &qqNumbers
                  = {QStringLiteral("10001"), QStringLiteral("10002"), QStringLiteral("10003")})
    {
        // Incremented before use: the first shop is "shop1", the next "shop2".
        m_db = "shop" + QByteArray::number(++m_dbCount);
        // The script must run before the passwords are set, as it is what provides the logins.
        // Alice and bob become staff; carol, named after --viewer, may read but not write.
        QCOMPARE(teamServerScript(QString::fromLatin1(m_db),
                                  {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("--viewer"),
                                   QStringLiteral("carol")}),
                 0);
        // Gives each role the password login() will send. For alice the statement is ALTER ROLE
        // alice PASSWORD 'pw-alice'. The temporary string lives until superExec() returns, so
        // passing its constData() is fine.
        for (const char *user : {"qqc_admin", "alice", "bob", "carol"})
            QVERIFY(
                superExec(QByteArray(QByteArray("ALTER ROLE ") + user + " PASSWORD 'pw-" + user + "'").constData()));
        // The administrator has to come first, because staff cannot open a database that has no
        // tables yet. This copy, with its connection, is gone when makeShop() returns.
        Copy admin("qqc_admin", m_db);
        QVERIFY(admin.open());
        for (const QString &qq : qqNumbers)
            admin.add(qq, QStringLiteral("客户") + qq);
        // Counts rows, not different numbers: a list with 10001 twice must give 2.
        QCOMPARE(admin.keeper->serverRowCount(), qqNumbers.size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // Names no user, host or port, so libpq takes them from its environment variables or
        // defaults. If this fails, Qt Test does not run the test functions.
        QVERIFY2(m_super.open({{"dbname", "postgres"}}, &error), qPrintable(error));
    }

    void connectionFailure_isToldInChinese_data()
    {
        QTest::addColumn<QByteArray>("params"); // besides the login: key=value, blank between
        QTest::addColumn<QByteArray>("sql"); // done first as the superuser, undone after
        QTest::addColumn<QString>("told");
        const QByteArray server = qgetenv("QQC_TEST_SERVER_CERT");
        const QByteArray other = qgetenv("QQC_TEST_OTHER_CERT");
        // clang-format off
        QTest::newRow("wrong password")     << QByteArray("password=wrong") << QByteArray() << "用户名或密码不对";
        QTest::newRow("no such database")   << QByteArray("dbname=nodb") << QByteArray() << "服务器上没有数据库“nodb”";
        QTest::newRow("refused")            << QByteArray("host=127.0.0.1 port=1") << QByteArray() << "服务器拒绝连接";
        QTest::newRow("no such host")       << QByteArray("host=nowhere.invalid") << QByteArray() << "找不到服务器“nowhere.invalid”";
        QTest::newRow("no login")           << QByteArray() << QByteArray("NOLOGIN") << "用户“alice”不能登录";
        QTest::newRow("too many for her")   << QByteArray() << QByteArray("CONNECTION LIMIT 0") << "团队数据库的连接数已满";
        QTest::newRow("another name")       << "host=127.0.0.1 sslmode=verify-full sslrootcert=" + server << QByteArray()
                                            << "服务器证书上的名称与所填的服务器地址不符";
        QTest::newRow("not trusted")        << "sslmode=verify-full sslrootcert=" + other << QByteArray()
                                            << "服务器的证书没有通过验证";
        QTest::newRow("no root certificate") << QByteArray("sslmode=verify-full sslrootcert=/nonexistent/root.crt")
                                             << QByteArray() << "这台电脑上没有用来验证服务器证书的根证书";
        QTest::newRow("no TLS on the server") << QByteArray("host=127.0.0.1 sslmode=require port=") << QByteArray()
                                              << "服务器不支持加密连接";
        // clang-format on
    }
    void connectionFailure_isToldInChinese()
    {
        // The real failures, provoked: libpq's words become the details.
        QFETCH(QByteArray, params);
        QFETCH(QByteArray, sql);
        QFETCH(QString, told);
        if (m_db.isEmpty())
            makeShop();
        NoTlsServer noTls;
        if (params.endsWith("port="))
            params += noTls.port();
        team::PgConnection::Params p = login("alice", m_db);
        for (const QByteArray &pair : params.split(' ')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq < 0)
                continue;
            std::erase_if(p, [&](const auto &kv) { return kv.first == pair.left(eq); });
            p.emplace_back(pair.left(eq), pair.mid(eq + 1));
        }
        p.emplace_back("connect_timeout", "5");
        if (!sql.isEmpty())
            QVERIFY(superExec(QByteArray("ALTER ROLE alice " + sql).constData()));
        team::PgConnection db;
        QString error;
        const bool opened = db.open(p, &error);
        if (!sql.isEmpty())
            QVERIFY(superExec("ALTER ROLE alice LOGIN CONNECTION LIMIT -1"));
        QVERIFY(!opened);
        const team::ServerError said = team::describeServerError(error);
        QVERIFY2(said.text.startsWith(told), qPrintable(said.text + u'|' + error));
        QCOMPARE(said.details,
                 error.trimmed().replace(QStringLiteral("\n\t"), QStringLiteral("\n"))); // libpq's words, unindented
    }

    void settings_encryptUnlessToldOtherwise_data()
    {
        QTest::addColumn<QString>("sslmode"); // in [team]
        QTest::addColumn<QByteArray>("environment"); // PGSSLMODE
        QTest::addColumn<QByteArray>("rootCertificate"); // PGSSLROOTCERT: the server's, another, none
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("asked"); // the sslmode given to libpq; empty: none
        QTest::addColumn<int>("encrypted"); // 1 yes, 0 in plain text, -1 refused
        // clang-format off
        QTest::newRow("nothing said")             << "" << QByteArray() << QByteArray() << "" << "require" << 1;
        QTest::newRow("a root certificate")       << "" << QByteArray() << QByteArray("server") << "" << "verify-full" << 1;
        QTest::newRow("root certificate, other name") << "" << QByteArray() << QByteArray("server") << "127.0.0.1"
                                                  << "verify-full" << -1;
        QTest::newRow("another root certificate") << "" << QByteArray() << QByteArray("other") << "" << "verify-full" << -1;
        QTest::newRow("[team] sslmode=disable")   << "disable" << QByteArray() << QByteArray() << "" << "disable" << 0;
        QTest::newRow("PGSSLMODE=disable")        << "" << QByteArray("disable") << QByteArray() << "" << "" << 0;
        QTest::newRow("[team] over PGSSLMODE")    << "require" << QByteArray("disable") << QByteArray() << "" << "require" << 1;
        // clang-format on
    }
    void settings_encryptUnlessToldOtherwise()
    {
        QFETCH(QString, sslmode);
        QFETCH(QByteArray, environment);
        QFETCH(QByteArray, rootCertificate);
        QFETCH(QString, host);
        QFETCH(QString, asked);
        QFETCH(int, encrypted);
        if (m_db.isEmpty())
            makeShop();
        const QByteArray certificate = rootCertificate == "server" ? qgetenv("QQC_TEST_SERVER_CERT")
            : rootCertificate == "other"                           ? qgetenv("QQC_TEST_OTHER_CERT")
                                                                   : QByteArray("/nonexistent/root.crt");
        const struct Environment {
            QByteArray mode, root;
            Environment(const QByteArray &m, const QByteArray &r)
            {
                m.isEmpty() ? qunsetenv("PGSSLMODE") : qputenv("PGSSLMODE", m);
                qputenv("PGSSLROOTCERT", r);
            }
            ~Environment()
            {
                qunsetenv("PGSSLMODE");
                qunsetenv("PGSSLROOTCERT");
            }
        } env(environment, certificate);
        team::ServerSettings s;
        s.enabled = true;
        s.host = host;
        s.database = QString::fromLatin1(m_db);
        s.user = QStringLiteral("alice");
        s.sslmode = sslmode;
        const team::PgConnection::Params params = s.connectionParams("pw-alice");
        const auto mode
            = std::find_if(params.begin(), params.end(), [](const auto &p) { return p.first == "sslmode"; });
        QCOMPARE(mode == params.end() ? QString() : QString::fromLatin1(mode->second), asked);
        team::PgConnection db;
        QString error;
        QCOMPARE(db.open(params, &error), encrypted >= 0);
        if (encrypted >= 0)
            QCOMPARE(db.sslInUse(), encrypted == 1);
        else
            QVERIFY2(team::describeServerError(error).text.contains(u"证书"), qPrintable(error));
    }

    void settings_neverHoldThePassword()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("settings.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The password line is planted: it must neither come out of connectionParams() nor survive
        // the save() below.
        f.write("[team]\nenabled=true\nhost=nas.local\ndatabase=shop\npassword=secret\n");
        // Closing writes out the buffered text before load() opens the same path.
        f.close();
        team::ServerSettings s = team::ServerSettings::load(ini);
        QVERIFY(s.enabled);
        QCOMPARE(s.host, QStringLiteral("nas.local"));
        team::PgConnection::Params params = s.connectionParams();
        const auto has = [&params](const QByteArray &key) {
            return std::any_of(params.begin(), params.end(), [&key](const auto &p) { return p.first == key; });
        };
        // Not given: libpq takes the user and port from PGUSER, PGPORT, as psql does.
        QVERIFY(has("host") && has("dbname") && !has("user") && !has("port") && !has("password"));
        s.user = QStringLiteral("alice");
        // Saved over the file that still holds the planted password, so the check below shows that
        // the old line is removed and not just left unwritten.
        s.save(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        QVERIFY(written.contains("user=alice"));
        QVERIFY(!written.contains("secret"));
    }

    void schema_madeByAdminOnly_andUpgradedOnce()
    {
        m_db = "bare";
        QVERIFY(superExec("CREATE DATABASE bare"));
        QCOMPARE(teamServerScript(QStringLiteral("bare"), {QStringLiteral("alice")}), 0);
        superExec("ALTER DATABASE bare OWNER TO qqc_owner");
        superExec("ALTER ROLE alice PASSWORD 'pw-alice'");
        superExec("ALTER ROLE qqc_admin PASSWORD 'pw-qqc_admin'");
        // Staff cannot make the tables: a clear message, no half-made schema.
        Copy staff("alice", "bare");
        QString error;
        QVERIFY(!staff.keeper->open(&error));
        QVERIFY2(error.contains(QStringLiteral("管理员")), qPrintable(error));
        Copy admin("qqc_admin", "bare");
        QVERIFY(admin.open());
        QVERIFY(staff.open());
        team::PgResult v = staff.sql().exec("SELECT version FROM qqc_schema");
        QCOMPARE(v.number(0, 0), team::schemaVersion());
        // A newer schema than this program knows is refused, not used.
        team::PgConnection owner;
        QVERIFY(owner.open(login("qqc_admin", "bare"), &error));
        QVERIFY(owner.exec("SET ROLE qqc_owner; UPDATE qqc_schema SET version = version + 1").ok());
        Copy later("alice", "bare");
        QVERIFY(!later.keeper->open(&error));
        QVERIFY2(error.contains(QStringLiteral("升级本程序")), qPrintable(error));
    }

    void permissions_historyReadOnlyForStaff_viewerReadOnly()
    {
        makeShop();
        Copy alice("alice", m_db);
        QVERIFY(alice.open());
        QVERIFY(!alice.keeper->isReadOnly());
        alice.edit(QStringLiteral("10002"), Column::Remark, QStringLiteral("老客户"));
        team::PgConnection &db = alice.sql();
        team::PgResult h = db.exec("SELECT changed_by, old_cells[4], new_cells[4] FROM customer_history"
                                   " WHERE action = 'U' ORDER BY id DESC LIMIT 1");
        QCOMPARE(h.rows(), 1);
        QCOMPARE(h.text(0, 0), QStringLiteral("alice"));
        QCOMPARE(h.text(0, 1), QString());
        QCOMPARE(h.text(0, 2), QStringLiteral("老客户"));
        team::PgResult who = db.exec("SELECT changed_by, version FROM customers WHERE qq = '10002'");
        QCOMPARE(who.text(0, 0), QStringLiteral("alice"));
        QCOMPARE(who.number(0, 1), 2);
        // Staff read the history and cannot change, remove or empty it; nor can they
        // say who changed a customer, or set its version.
        for (const char *sql :
             {"INSERT INTO customers (qq, changed_by) VALUES ('1', 'bob')", "UPDATE customers SET version = 1",
              "UPDATE customer_history SET changed_by = 'bob'", "DELETE FROM customer_history",
              "TRUNCATE customer_history", "ALTER TABLE customer_history DISABLE TRIGGER ALL",
              "ALTER TABLE customers DISABLE TRIGGER customers_history_update",
              "INSERT INTO customer_history (customer_id, action, changed_by) VALUES (1, 'D', 'bob')"}) {
            team::PgResult r = db.exec(sql);
            QVERIFY2(!r.ok(), sql);
        }
        // A viewer's copy reads everything and knows it may not write.
        Copy carol("carol", m_db);
        QVERIFY(carol.open());
        QCOMPARE(carol.table.rowCount(), 3);
        QVERIFY(carol.keeper->isReadOnly());
        QVERIFY(!carol.keeper->mayOverwrite());
        QSignalSpy failed(carol.keeper.get(), &ServerKeeper::keepFailed);
        carol.edit(QStringLiteral("10001"), Column::Remark, QStringLiteral("改不了"));
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(serverRows(db).join(u'\n').contains(QStringLiteral("改不了")), false);
        QCOMPARE(carol.cellOf(QStringLiteral("10001"), Column::Remark), QString()); // shown as the server has it
    }

    void twoCopies_seeEachOthersChanges()
    {
        makeShop();
        Copy alice("alice", m_db);
        Copy bob("bob", m_db);
        QVERIFY(alice.open());
        QVERIFY(bob.open());
        // Different rows, then a new customer and a removal: each arrives at the other.
        // Texts that mean something to SQL, arrays or COPY go through as text.
        const QString awkward = QStringLiteral("甲改\"引号\\{1,2}'; DROP TABLE customers; --\\N");
        alice.edit(QStringLiteral("10001"), Column::Remark, awkward);
        bob.edit(QStringLiteral("10002"), Column::Group, QStringLiteral("乙改"));
        QTRY_COMPARE(bob.cellOf(QStringLiteral("10001"), Column::Remark), awkward);
        QTRY_COMPARE(alice.cellOf(QStringLiteral("10002"), Column::Group), QStringLiteral("乙改"));
        bob.add(QStringLiteral("20001"), QStringLiteral("新客户"));
        QTRY_COMPARE(alice.cellOf(QStringLiteral("20001"), Column::Nickname), QStringLiteral("新客户"));
        {
            store::UserStep step(alice.table, QStringLiteral("删除"));
            alice.table.removeRow(alice.rowOfQq(QStringLiteral("10003")));
        }
        QTRY_COMPARE(bob.rowOfQq(QStringLiteral("10003")), -1);
        // The same row, one after the other: the second writes over the first,
        // having seen it.
        alice.edit(QStringLiteral("10001"), Column::Revenue, QStringLiteral("100"));
        QTRY_COMPARE(bob.cellOf(QStringLiteral("10001"), Column::Revenue), QStringLiteral("100"));
        bob.edit(QStringLiteral("10001"), Column::Revenue, QStringLiteral("200"));
        QTRY_COMPARE(alice.cellOf(QStringLiteral("10001"), Column::Revenue), QStringLiteral("200"));
        // A sort stays in its copy.
        bob.table.sortByColumn(Column::Qq, Qt::DescendingOrder);
        QCOMPARE(bob.keeper->conflicts().size(), 0u);
        QCOMPARE(tableRows(alice.table, *alice.keeper), serverRows(alice.sql()));
        QCOMPARE(tableRows(bob.table, *bob.keeper), serverRows(alice.sql()));
    }

    void sameRowAtOnce_refusedWithBothVersions_data()
    {
        QTest::addColumn<bool>("keepMine");
        QTest::newRow("keep mine") << true;
        QTest::newRow("take theirs") << false;
    }
    void sameRowAtOnce_refusedWithBothVersions()
    {
        QFETCH(bool, keepMine);
        makeShop();
        Copy alice("alice", m_db);
        Copy bob("bob", m_db);
        QVERIFY(alice.open());
        QVERIFY(bob.open());
        // Bob changes the row before his copy has heard of Alice's change to it.
        colleagueSets(alice.sql(), QStringLiteral("10001"), "remark", QStringLiteral("甲的备注"));
        QSignalSpy conflict(bob.keeper.get(), &ServerKeeper::conflictFound);
        {
            store::UserStep step(bob.table, QStringLiteral("编辑"));
            bob.table.setCell(bob.rowOfQq(QStringLiteral("10001")), Column::Remark, QStringLiteral("乙的备注"));
            bob.table.setCell(bob.rowOfQq(QStringLiteral("10002")), Column::Remark, QStringLiteral("同一步"));
        }
        QTRY_COMPARE(conflict.count(), 1);
        QCOMPARE(bob.keeper->conflicts().size(), 1u);
        const team::Conflict c = bob.keeper->conflicts().front();
        QCOMPARE(c.mine.at(3), QStringLiteral("乙的备注"));
        QCOMPARE(c.theirs.at(3), QStringLiteral("甲的备注"));
        QCOMPARE(c.changedBy, QStringLiteral("alice"));
        QVERIFY(!bob.keeper->mayOverwrite());
        // Nothing of the refused step reached the server, not even the other row.
        const QString server = serverRows(alice.sql()).join(u'\n');
        QVERIFY(!server.contains(QStringLiteral("乙的备注")));
        QVERIFY(!server.contains(QStringLiteral("同一步")));
        keepMine ? bob.keeper->keepMine() : bob.keeper->takeTheirs();
        QVERIFY(bob.answered());
        const QString want = keepMine ? QStringLiteral("乙的备注") : QStringLiteral("甲的备注");
        QCOMPARE(bob.cellOf(QStringLiteral("10001"), Column::Remark), want);
        QTRY_COMPARE(alice.cellOf(QStringLiteral("10001"), Column::Remark), want);
        QTRY_COMPARE(alice.cellOf(QStringLiteral("10002"), Column::Remark), QStringLiteral("同一步"));
        QCOMPARE(tableRows(bob.table, *bob.keeper), serverRows(alice.sql()));
        QCOMPARE(tableRows(alice.table, *alice.keeper), serverRows(alice.sql()));
    }

    void removedHereChangedThere_isAConflictToo()
    {
        makeShop();
        Copy alice("alice", m_db);
        Copy bob("bob", m_db);
        QVERIFY(alice.open());
        QVERIFY(bob.open());
        colleagueSets(alice.sql(), QStringLiteral("10003"), "remark", QStringLiteral("别删"));
        {
            store::UserStep step(bob.table, QStringLiteral("删除"));
            bob.table.removeRow(bob.rowOfQq(QStringLiteral("10003")));
        }
        QVERIFY(bob.answered());
        QCOMPARE(bob.keeper->conflicts().size(), 1u);
        QVERIFY(bob.keeper->conflicts().front().mine.isEmpty());
        bob.keeper->takeTheirs();
        QVERIFY(bob.answered());
        QCOMPARE(bob.cellOf(QStringLiteral("10003"), Column::Remark), QStringLiteral("别删"));
        QCOMPARE(tableRows(bob.table, *bob.keeper), serverRows(alice.sql()));
    }

    void sameQqAddedAtOnce_caughtByTheServer()
    {
        // Old files may hold a number twice: such rows load and stay.
        makeShop({QStringLiteral("10001"), QStringLiteral("10001")});
        Copy alice("alice", m_db);
        Copy bob("bob", m_db);
        QVERIFY(alice.open());
        QVERIFY(bob.open());
        QCOMPARE(bob.table.rowCount(), 2);
        QSignalSpy refused(bob.keeper.get(), &ServerKeeper::duplicateRefused);
        // Both copies checked their own list and found the number new; bob's copy
        // has not heard of hers.
        QVERIFY(alice.sql().exec("INSERT INTO customers (nickname, qq) VALUES ('甲加的', '30001')").ok());
        bob.add(QStringLiteral("30001"), QStringLiteral("乙加的"));
        QTRY_COMPARE(refused.count(), 1);
        QCOMPARE(refused.front().front().toStringList(), QStringList {QStringLiteral("30001")});
        QTRY_COMPARE(bob.cellOf(QStringLiteral("30001"), Column::Nickname), QStringLiteral("甲加的"));
        team::PgResult n = alice.sql().exec("SELECT count(*) FROM customers WHERE qq = '30001'");
        QCOMPARE(n.number(0, 0), 1);
        // One step adding a number twice (an old file imported) keeps both rows:
        // only another copy's row makes a duplicate.
        QSignalSpy aliceRefused(alice.keeper.get(), &ServerKeeper::duplicateRefused);
        {
            store::UserStep step(alice.table, QStringLiteral("导入"));
            for (const char *name : {"一", "二"})
                alice.table.appendRow(
                    CustomerRow::fromCells({QString(), QString::fromUtf8(name), QStringLiteral("50001")}));
        }
        QVERIFY(alice.answered());
        QCOMPARE(aliceRefused.count(), 0);
        n = alice.sql().exec("SELECT count(*) FROM customers WHERE qq = '50001'");
        QCOMPARE(n.number(0, 0), 2);
        QTRY_COMPARE(tableRows(bob.table, *bob.keeper), serverRows(alice.sql()));
    }

    void dataFile_uploadedAndReadBack_sameBytes()
    {
        m_db = "upload";
        QCOMPARE(teamServerScript(QStringLiteral("upload"), {QStringLiteral("alice")}), 0);
        superExec("ALTER ROLE alice PASSWORD 'pw-alice'");
        superExec("ALTER ROLE qqc_admin PASSWORD 'pw-qqc_admin'");
        const QString fixture = qEnvironmentVariable("QQC_FIXTURES") + QStringLiteral("/gbk-customers.xls");
        Copy admin("qqc_admin", m_db);
        QVERIFY(admin.open());
        QCOMPARE(admin.keeper->serverRowCount(), 0);
        QVERIFY(store::LoadDataFile(admin.table, fixture, store::DataFormat()).ok());
        QVERIFY(admin.table.rowCount() > 0);
        QString error;
        QVERIFY2(admin.keeper->upload(&error), qPrintable(error));
        QVERIFY(!admin.keeper->upload(&error)); // once only
        Copy alice("alice", m_db);
        QVERIFY(alice.open());
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("data.xls"));
        QVERIFY(store::SaveDataFile(alice.table, out, store::DataFormat(), &error));
        QFile a(fixture), b(out);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
        // The uploaded rows are known by id: a change reaches the server.
        alice.edit(alice.table.cell(0, Column::Qq).toString(), Column::Remark, QStringLiteral("上传后改"));
        QCOMPARE(serverRows(alice.sql()).front().split(u'\t').at(3), QStringLiteral("上传后改"));
    }

    void serverStoppedAndBack_refusesThenReconnectsWithNothingLost()
    {
        makeShop();
        Copy alice("alice", m_db);
        Copy bob("bob", m_db);
        QVERIFY(alice.open());
        QVERIFY(bob.open());
        alice.keeper->setReconnectInterval(3600 * 1000); // the test reconnects by hand
        bob.keeper->setReconnectInterval(3600 * 1000);
        alice.edit(QStringLiteral("10001"), Column::Remark, QStringLiteral("停机前"));
        QTemporaryDir dataDir;
        const QString cachePath = dataDir.filePath(QStringLiteral("team-cache.xls"));
        team::LocalCache cache(alice.table, cachePath, [&alice] { return alice.keeper->isConnected(); });
        QVERIFY(cache.flush());
        const QStringList before = tableRows(alice.table, *alice.keeper);
        QSignalSpy bobLost(bob.keeper.get(), &ServerKeeper::connectionLost);
        QSignalSpy back(bob.keeper.get(), &ServerKeeper::reconnected);
        const QString cluster = m_super.exec("SHOW cluster_name").text(0, 0); // "15/regress"
        const QStringList vn = cluster.split(u'/');
        m_super.close();
        QCOMPARE(runTool(QStringLiteral("pg_ctlcluster"),
                         {vn[0], vn[1], QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("fast")}),
                 0);

        QSignalSpy lost(alice.keeper.get(), &ServerKeeper::connectionLost);
        QSignalSpy failed(alice.keeper.get(), &ServerKeeper::keepFailed);
        alice.edit(QStringLiteral("10002"), Column::Remark, QStringLiteral("断开时改"));
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(failed.front().front().toString().contains(QStringLiteral("断开")));
        QTRY_COMPARE(lost.count(), 1);
        QVERIFY(!alice.keeper->mayOverwrite());
        // Bob's copy finds out by itself, with nobody changing anything, and
        // refuses his change without waiting for the server.
        QTRY_COMPARE(bobLost.count(), 1);
        bob.edit(QStringLiteral("10003"), Column::Remark, QStringLiteral("乙"));
        QVERIFY(!bob.keeper->isConnected());
        // What was refused is not kept in the local copy either.
        QVERIFY(cache.flush());
        // A copy started now says why it cannot connect, and can show the last
        // state this machine saw.
        Copy late("alice", m_db);
        QString why;
        QVERIFY(!late.keeper->open(&why));
        QVERIFY2(why.startsWith(QStringLiteral("服务器拒绝连接")), qPrintable(why));
        QVERIFY2(why.contains(u"Connection refused"), qPrintable(why)); // libpq's words kept as the details
        QVERIFY(team::LocalCache::read(late.table, cachePath, &why));
        QStringList cached;
        for (qsizetype r = 0; r < late.table.rowCount(); ++r)
            cached << late.table.rowText(r).toString();
        QCOMPARE(cached, before);

        QCOMPARE(runTool(QStringLiteral("pg_ctlcluster"), {vn[0], vn[1], QStringLiteral("start")}), 0);
        QString error;
        QVERIFY2(m_super.open({{"dbname", "postgres"}}, &error), qPrintable(error));
        alice.db.close(); // the test's own connection went with the server
        alice.keeper->reconnectInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(alice.keeper->isConnected(), 20000);
        QVERIFY(alice.keeper->mayOverwrite());
        // The refused change is gone from the list, as the message said; what was
        // kept before the stop is all there.
        QCOMPARE(alice.cellOf(QStringLiteral("10002"), Column::Remark), QString());
        QCOMPARE(alice.cellOf(QStringLiteral("10001"), Column::Remark), QStringLiteral("停机前"));
        // And comes back by itself.
        bob.keeper->setReconnectInterval(20);
        QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, 20000);
        QVERIFY(bob.keeper->isConnected());
        QCOMPARE(bob.cellOf(QStringLiteral("10003"), Column::Remark), QString());
        alice.edit(QStringLiteral("10002"), Column::Remark, QStringLiteral("重连后"));
        QTRY_COMPARE(bob.cellOf(QStringLiteral("10002"), Column::Remark), QStringLiteral("重连后"));
        QCOMPARE(tableRows(bob.table, *bob.keeper), serverRows(alice.sql()));
        QCOMPARE(tableRows(alice.table, *alice.keeper), serverRows(alice.sql()));
    }

    void forgedNotices_costOnlyACheck_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("count");
        QTest::newRow("read everything again") << QByteArray("*") << 1;
        QTest::newRow("the ids of rows") << QByteArray("ids") << 1;
        QTest::newRow("a flood") << QByteArray("*") << 2000;
    }
    void forgedNotices_costOnlyACheck()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, count);
        makeShop();
        Copy bob("bob", m_db);
        QVERIFY(bob.open());
        // The server's row differs from bob's with nothing committed that says so
        // (a restore behind the program's back): only a read of the row shows it.
        team::PgConnection super;
        QString error;
        QVERIFY2(super.open({{"dbname", m_db}}, &error), qPrintable(error));
        QVERIFY(super
                    .exec("SET session_replication_role = replica;"
                          " UPDATE customers SET remark = '没人说过', version = version + 1;"
                          " SET session_replication_role = DEFAULT")
                    .ok());
        // A viewer's login sends notices on the program's channel.
        Copy carol("carol", m_db);
        team::PgConnection &viewer = carol.sql();
        QByteArray ids;
        for (const team::PgResult r = viewer.exec("SELECT string_agg(id::text, ',') FROM customers"); r.rows() == 1;) {
            ids = r.text(0, 0).toLatin1();
            break;
        }
        for (int i = 0; i < count; ++i)
            QVERIFY(viewer.exec("SELECT pg_notify('qqc_customers', $1)", {payload == "ids" ? ids : payload}).ok());
        // A real change after them: when bob's copy has it, it has seen the notices.
        team::PgConnection alice;
        QVERIFY(alice.open(login("alice", m_db), &error));
        QVERIFY(alice.exec("INSERT INTO customers (nickname, qq) VALUES ('真的', '40001')").ok());
        QTRY_COMPARE(bob.cellOf(QStringLiteral("40001"), Column::Nickname), QStringLiteral("真的"));
        for (const char *qq : {"10001", "10002", "10003"})
            QCOMPARE(bob.cellOf(QLatin1String(qq), Column::Remark), QString());
        const team::NoticeStats stats = bob.keeper->noticeStats();
        QCOMPARE(stats.fullReads, 0);
        QCOMPARE(stats.rowsRead, 1); // the new customer, the one row the server named
        QVERIFY2(stats.checks <= std::max(2, count / 10), qPrintable(QString::number(stats.checks)));
    }

    void schema_upgradedInPlace_noOpUpdatesLeaveNoHistory()
    {
        m_db = "older";
        QCOMPARE(teamServerScript(QStringLiteral("older"), {QStringLiteral("alice")}), 0);
        superExec("ALTER ROLE alice PASSWORD 'pw-alice'");
        superExec("ALTER ROLE qqc_admin PASSWORD 'pw-qqc_admin'");
        // The tables as the program before this one made them, with its customers and history.
        team::PgConnection admin;
        QString error;
        QVERIFY2(admin.open(login("qqc_admin", m_db), &error), qPrintable(error));
        QVERIFY2(team::ensureSchema(admin, &error, 2), qPrintable(error));
        QVERIFY(admin
                    .exec("SET ROLE qqc_owner;"
                          " INSERT INTO customers (nickname, qq) VALUES ('老客户', '10001'), ('二', '10002');"
                          " UPDATE customers SET remark = '旧的修改' WHERE qq = '10001'; RESET ROLE")
                    .ok());
        QCOMPARE(admin.exec("SELECT count(*) FROM customer_history").number(0, 0), 3);
        // Staff cannot use it until the administrator's copy has upgraded it, in place.
        Copy staff("alice", m_db);
        QVERIFY(!staff.keeper->open(&error));
        Copy upgrade("qqc_admin", m_db);
        QVERIFY(upgrade.open());
        QCOMPARE(admin.exec("SELECT version FROM qqc_schema").number(0, 0), team::schemaVersion());
        QCOMPARE(upgrade.cellOf(QStringLiteral("10001"), Column::Remark), QStringLiteral("旧的修改"));
        QCOMPARE(admin.exec("SELECT count(*) FROM customer_history").number(0, 0), 3);
        Copy alice("alice", m_db);
        QVERIFY(alice.open());
        // An update that writes every cell as it was: no version, no history, no one named.
        team::PgConnection &db = alice.sql();
        const qint64 version = db.exec("SELECT version FROM customers WHERE qq = '10002'").number(0, 0);
        QVERIFY(db.exec("UPDATE customers SET remark = remark WHERE qq = '10002'").ok());
        QCOMPARE(db.exec("SELECT version FROM customers WHERE qq = '10002'").number(0, 0), version);
        QCOMPARE(db.exec("SELECT changed_by FROM customers WHERE qq = '10002'").text(0, 0),
                 QStringLiteral("qqc_owner"));
        QCOMPARE(admin.exec("SELECT count(*) FROM customer_history").number(0, 0), 3);
        // One that changes a cell is recorded, with the transaction a copy asks about.
        alice.edit(QStringLiteral("10002"), Column::Remark, QStringLiteral("新的"));
        team::PgResult h
            = admin.exec("SELECT new_cells[4], xact IS NOT NULL FROM customer_history ORDER BY id DESC LIMIT 1");
        QCOMPARE(h.text(0, 0), QStringLiteral("新的"));
        QCOMPARE(h.text(0, 1), QStringLiteral("t"));
        QCOMPARE(admin.exec("SELECT count(*) FROM customer_history").number(0, 0), 4);
        // And the other copy hears of it through the check.
        QTRY_COMPARE(upgrade.cellOf(QStringLiteral("10002"), Column::Remark), QStringLiteral("新的"));
    }
};

// Needs no display. It still creates a QCoreApplication, whose event loop the QTRY_ waits and the
// reconnect timer depend on.
QTEST_GUILESS_MAIN(TeamServerTest)
#include "tst_teamserver.moc"
