// The QQ chat link.
#include "services/ChatLink.h"

#include <QTest>
#include <QUrlQuery>

// Feeds host and number pairs to services::chatLink and compares the percent-encoded address it
// builds, letter for letter. link_data supplies the rows and link runs once for each, so a new
// case needs only a new row. The rows fix that a slash ending the host is not doubled, that an
// empty number still leaves uin= in place, and that reserved characters in the number are escaped.
class TestChatLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void link_data();
    void link();
};

void TestChatLink::link_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("qq");
    QTest::addColumn<QString>("address");
    QTest::newRow("digits as they are") << "http://wpa.qq.com"
                                        << "12345678"
                                        << "http://wpa.qq.com/msgrd?v=3&uin=12345678&site=qq&menu=yes";
    QTest::newRow("empty number") << "http://wpa.qq.com"
                                  << ""
                                  << "http://wpa.qq.com/msgrd?v=3&uin=&site=qq&menu=yes";
    QTest::newRow("host with slash") << "http://127.0.0.1:8080/"
                                     << "10001"
                                     << "http://127.0.0.1:8080/msgrd?v=3&uin=10001&site=qq&menu=yes";
    QTest::newRow("typed text cannot change the query")
        << "http://wpa.qq.com"
        << "1&site=evil#x"
        << "http://wpa.qq.com/msgrd?v=3&uin=1%26site%3Devil%23x&site=qq&menu=yes";
    QTest::newRow("blank and Chinese") << "http://wpa.qq.com"
                                       << "12 张"
                                       << "http://wpa.qq.com/msgrd?v=3&uin=12%20%E5%BC%A0&site=qq&menu=yes";
}

void TestChatLink::link()
{
    QFETCH(QString, host);
    QFETCH(QString, qq);
    QFETCH(QString, address);
    const QUrl url = services::chatLink(host, qq);
    QVERIFY(url.isValid());
    QCOMPARE(QString::fromLatin1(url.toEncoded()), address);
    // queryItemValue gives the first match, and uin stands before site: with 1&site=evil#x left
    // unescaped, this would read evil.
    QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("site")), QStringLiteral("qq"));
}

QTEST_GUILESS_MAIN(TestChatLink)
#include "tst_chatlink.moc"
