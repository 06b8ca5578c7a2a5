// The team server's failures worded in Chinese: the messages libpq and the server give.
#include "team/ServerErrors.h"

#include <QTest>

using team::ServerError;

// Feeds fixed error messages to team::describeServerError and checks both halves of the
// ServerError that comes back: a Chinese sentence in text and the original message in details. The
// table of messages, some with a SQLSTATE beside them, drives one test function that runs once per
// row; a second test works on a single error and checks that joined() and split() undo each other.
// Every input is a literal, so no database server is needed and the tests share no state.
class ServerErrorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this slot with the test by the _data suffix, so the two must be renamed
    // together; otherwise the test finds no columns to fetch.
    void libpqMessage_isToldInChinese_data();
    void libpqMessage_isToldInChinese();
    void joined_splitsAgain();
};

// Most rows leave sqlState empty, so the message alone has to decide the sentence.
void ServerErrorsTest::libpqMessage_isToldInChinese_data()
{
    // Each row streams its values in the order the columns are added here, and QFETCH looks them
    // up by these names and types.
    QTest::addColumn<QString>("message"); // as PQerrorMessage gives it (PostgreSQL 15)
    // Values for this column have to be wrapped in QByteArray: a bare literal is streamed as a
    // QString, which does not match the column's type.
    QTest::addColumn<QByteArray>("sqlState");
    QTest::addColumn<QString>("told"); // how the sentence begins
    // In the rows below, + binds tighter than <<, so this prefix and the text after it form one
    // message value.
    const QString at = QStringLiteral("connection to server at \"localhost\" (127.0.0.1), port 5433 failed: ");
    const QString zhAt = QStringLiteral("连接到\"localhost\" (127.0.0.1)上的服务器，端口5433失败：");
    // clang-format off
    QTest::newRow("wrong password") << at + "FATAL:  password authentication failed for user \"alice\"\n" << QByteArray()
        << "用户名或密码不对：服务器不接受用户“alice”的这个密码";
    QTest::newRow("no password") << at + "fe_sendauth: no password supplied" << QByteArray() << "服务器要求密码";
    QTest::newRow("peer") << "connection to server on socket \"/var/run/postgresql/.s.PGSQL.5433\" failed: FATAL:  "
                             "Peer authentication failed for user \"postgres\"" << QByteArray() << "服务器只让同名的系统用户";
    // The host name quoted in the message has to reappear in the sentence, here nas.local. The
    // next row gives another resolver reason and expects the same wording.
    QTest::newRow("no such host") << "could not translate host name \"nas.local\" to address: Name or service not known"
        << QByteArray() << "找不到服务器“nas.local”";
    QTest::newRow("no name service") << "could not translate host name \"nas\" to address: Temporary failure in name "
                                        "resolution" << QByteArray() << "找不到服务器“nas”";
    // A message of two lines, the second indented with a tab, so this row also exercises the
    // unindenting of the details.
    QTest::newRow("refused") << "connection to server at \"192.168.1.10\", port 5432 failed: Connection refused\n"
                                "\tIs the server running on that host and accepting TCP/IP connections?"
        << QByteArray() << "服务器拒绝连接";
    QTest::newRow("timed out") << "connection to server at \"10.255.255.1\", port 5432 failed: timeout expired"
        << QByteArray() << "连接服务器超时";
    // The words differ from "timeout expired" in the row above, yet the same sentence is expected.
    QTest::newRow("no answer from the system") << "connection to server at \"192.168.1.10\", port 5432 failed: "
                                                  "Connection timed out" << QByteArray() << "连接服务器超时";
    QTest::newRow("no route") << "connection to server at \"192.168.1.10\", port 5432 failed: No route to host"
        << QByteArray() << "连不到服务器：网络不通";
    // With a socket path, a missing file means no server is listening locally, so the sentence
    // speaks of this computer and not of the network.
    QTest::newRow("no local server") << "connection to server on socket \"/var/run/postgresql/.s.PGSQL.5432\" failed: "
                                        "No such file or directory\n\tIs the server running locally and accepting "
                                        "connections on that socket?" << QByteArray() << "这台电脑上没有运行数据库";
    QTest::newRow("certificate for another name") << "connection to server at \"127.0.0.1\", port 5433 failed: server "
                                                     "certificate for \"localhost\" (and 1 other name) does not match "
                                                     "host name \"127.0.0.1\"" << QByteArray() << "服务器证书上的名称";
    QTest::newRow("certificate not trusted") << at + "SSL error: certificate verify failed" << QByteArray()
        << "服务器的证书没有通过验证";
    // The line break here has no tab after it, so the details must keep this message unchanged.
    QTest::newRow("no root certificate") << at + "root certificate file \"/root/.postgresql/root.crt\" does not exist\n"
                                                 "Either provide the file or change sslmode to disable server "
                                                 "certificate verification." << QByteArray() << "这台电脑上没有用来验证";
    QTest::newRow("no TLS on the server") << at + "server does not support SSL, but SSL was required" << QByteArray()
        << "服务器不支持加密连接";
    // "does not exist" also ends the first line of the root certificate row and the role row
    // below, so that phrase alone cannot pick the sentence; what is missing has to be recognised
    // too.
    QTest::newRow("no such database") << at + "FATAL:  database \"shop\" does not exist" << QByteArray()
        << "服务器上没有数据库“shop”";
    QTest::newRow("no such user") << at + "FATAL:  role \"bob\" does not exist" << QByteArray()
        << "服务器上没有用户“bob”";
    // This row and the next two word a connection limit in three ways and expect one sentence.
    QTest::newRow("too many clients") << at + "FATAL:  sorry, too many clients already" << QByteArray()
        << "团队数据库的连接数已满";
    QTest::newRow("too many for the user") << at + "FATAL:  too many connections for role \"alice\"" << QByteArray()
        << "团队数据库的连接数已满";
    QTest::newRow("slots reserved") << at + "FATAL:  remaining connection slots are reserved for non-replication "
                                            "superuser connections" << QByteArray() << "团队数据库的连接数已满";
    QTest::newRow("no login") << at + "FATAL:  role \"alice\" is not permitted to log in" << QByteArray()
        << "用户“alice”不能登录";
    QTest::newRow("not let in") << at + "FATAL:  no pg_hba.conf entry for host \"192.168.1.20\", user \"alice\", "
                                        "database \"qqcustomers\", no encryption" << QByteArray()
        << "服务器不允许这台电脑";
    QTest::newRow("starting") << at + "FATAL:  the database system is starting up" << QByteArray() << "服务器上的数据库正在启动";
    QTest::newRow("gone") << "server closed the connection unexpectedly\n\tThis probably means the server terminated "
                             "abnormally\n\tbefore or while processing the request." << QByteArray() << "与团队数据库的连接意外断开";
    // 42501 is PostgreSQL's code for insufficient privilege. This row and the next are the ones
    // that pass a SQLSTATE.
    QTest::newRow("by its code") << "ERROR:  permission denied for table customers" << QByteArray("42501")
        << "这个用户没有这样做的权限";
    // Neither the text nor XX000, the internal error code, has a sentence of its own, so the
    // general one is expected.
    QTest::newRow("anything else") << "ERROR:  something unheard of" << QByteArray("XX000") << "团队数据库出错了";
    // The same in the Chinese of libpq's and the server's translations.
    QTest::newRow("zh wrong password") << zhAt + "致命错误:  用户 \"alice\" Password 认证失败" << QByteArray()
        << "用户名或密码不对：服务器不接受用户“alice”的这个密码";
    QTest::newRow("zh no such host") << "无法解释主机名 \"nas.local\" 到地址: 未知的名称或服务" << QByteArray()
        << "找不到服务器“nas.local”";
    QTest::newRow("zh refused") << "连接到\"192.168.1.10\"上的服务器，端口5432失败：拒绝连接\n"
                                   "\t服务器是否在该主机上运行并接受TCP/IP连接?" << QByteArray() << "服务器拒绝连接";
    QTest::newRow("zh timed out") << "连接到\"10.255.255.1\"上的服务器，端口5432失败：超时满" << QByteArray()
        << "连接服务器超时";
    QTest::newRow("zh no TLS on the server") << zhAt + "服务器不支持 SSL, 但是要求使用 SSL" << QByteArray()
        << "服务器不支持加密连接";
    // The Chinese message names the certificate's host first and the requested host last, with no
    // quoted name between "server certificate" and "does not match" as in English.
    QTest::newRow("zh certificate for another name") << "连接到\"nas\" (192.168.1.10)上的服务器，端口5432失败："
                                                        "\"localhost\"的服务器证书与主机名不匹配\"nas\""
        << QByteArray() << "服务器证书上的名称";
    QTest::newRow("zh no root certificate") << zhAt + "根认证文件\"/root/.postgresql/root.crt\"不存在\n"
                                                      "可以提供这个文件或者将sslmode改为禁用服务器认证检验."
        << QByteArray() << "这台电脑上没有用来验证";
    QTest::newRow("zh no such database") << zhAt + "致命错误:  数据库 \"shop\" 不存在" << QByteArray()
        << "服务器上没有数据库“shop”";
    QTest::newRow("zh no such user") << zhAt + "致命错误:  角色 \"bob\" 不存在" << QByteArray()
        << "服务器上没有用户“bob”";
    QTest::newRow("zh too many clients") << zhAt + "致命错误:  对不起, 已经有太多的客户" << QByteArray()
        << "团队数据库的连接数已满";
    // clang-format on
}

// Only the start of the sentence is compared, so its ending can be reworded without touching the
// table, while the details are compared in full.
void ServerErrorsTest::libpqMessage_isToldInChinese()
{
    QFETCH(QString, message);
    QFETCH(QByteArray, sqlState);
    QFETCH(QString, told);
    // For the "refused" row, "refused\n\tIs the server" in the message must become "refused\nIs
    // the server" in the details; the line break at the end of the "wrong password" row is trimmed
    // away.
    const ServerError error = team::describeServerError(message, sqlState);
    // On failure the whole sentence is printed, since startsWith alone would report only false.
    QVERIFY2(error.text.startsWith(told), qPrintable(error.text));
    // libpq's own words, whole, its lines without the tab it indents them with
    // (a box showed it as a gap).
    QCOMPARE(error.details, message.trimmed().replace(QStringLiteral("\n\t"), QStringLiteral("\n")));
}

// Covers an error flattened into one string and taken apart again, then a string that never had
// details.
void ServerErrorsTest::joined_splitsAgain()
{
    // The SQLSTATE is left out here, so the call relies on its default argument.
    const ServerError error = team::describeServerError(QStringLiteral("FATAL:  database \"shop\" does not exist"));
    const QString joined = error.joined();
    // The sentence comes first in the joined string, followed by the label checked below and then
    // the original message.
    QVERIFY(joined.startsWith(error.text));
    QVERIFY(joined.contains(QStringLiteral("详细信息：FATAL:  database \"shop\"")));
    // split() gets only the string, so it has to find the boundary from what joined() wrote; a
    // change to the label must be made on both sides.
    const ServerError split = ServerError::split(joined);
    QCOMPARE(split.text, error.text);
    QCOMPARE(split.details, error.details);
    // Without the label the whole string is the text and the details stay empty, so plain messages
    // can go through split() as well.
    QCOMPARE(ServerError::split(QStringLiteral("团队数据库已断开。")).text, QStringLiteral("团队数据库已断开。"));
    QVERIFY(ServerError::split(QStringLiteral("团队数据库已断开。")).details.isEmpty());
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ServerErrorsTest)
#include "tst_servererrors.moc"
