// The QQ Mail and cloud-backup windows in the real browser engine, against pages
// served on 127.0.0.1.
#include "LocalWebServer.h"
#include "platform/WebBrowser.h"
#include "services/MailCompose.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

using namespace testing;

namespace {

constexpr int kTimeout = 10000;
constexpr int kScriptTimeout = 3000;

QVariant evaluate(platform::WebBrowser *browser, const QString &script)
{
    QVariant result;
    bool done = false;
    browser->evaluate(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    QDeadlineTimer deadline(kScriptTimeout);
    while (!done && !deadline.hasExpired())
        QTest::qWait(20); // events run while the page answers
    return result;
}

QStringList objectNames(const QMenu *menu)
{
    QStringList names;
    if (menu)
        for (const QAction *a : menu->actions())
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return names;
}

QByteArray page(const QString &body)
{
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>") + body
            + QStringLiteral("</body></html>"))
        .toUtf8();
}

} // namespace

class TestBrowserWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionId_data();
    void sessionId();
    void mail_logsInOpensComposeAndPastesTheRecipients();
    void backup_uploadClicksTheButtonOnlyWhenLoggedIn();
    void backup_viewOpensTheChosenFile();
};

void TestBrowserWindows::sessionId_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("id");
    QTest::newRow("id then &r=") << "https://mail.qq.com/cgi-bin/frame_html?sid=AbC_123&r=99&x=1"
                                 << "AbC_123";
    QTest::newRow("id to the end") << "https://mail.qq.com/cgi-bin/frame_html?sid=XYZ"
                                   << "XYZ";
    QTest::newRow("no marker") << "https://mail.qq.com/cgi-bin/loginpage"
                               << "";
    QTest::newRow("first marker counts") << "/cgi-bin/frame_html?sid=one&r=1/cgi-bin/frame_html?sid=two"
                                         << "one";
}

void TestBrowserWindows::sessionId()
{
    QFETCH(QString, address);
    QFETCH(QString, id);
    QCOMPARE(services::mailSessionId(address), id);
}

void TestBrowserWindows::mail_logsInOpensComposeAndPastesTheRecipients()
{
    // The start page "logs in" at once and leads to an address with the marker;
    // the compose page puts the focus in its recipient field.
    LocalWebServer server([](const QString &path) -> QByteArray {
        if (path.startsWith(QLatin1String("/cgi-bin/readtemplate?sid=Text1&t=compose")))
            return page(
                QStringLiteral("登录中<script>location.href='/cgi-bin/frame_html?sid=S3ss10n&r=abc';</script>"));
        if (path.startsWith(QLatin1String("/cgi-bin/frame_html")))
            return page(QStringLiteral("收件箱"));
        if (path.startsWith(QLatin1String("/cgi-bin/readtemplate?sid=S3ss10n&t=compose")))
            return page(QStringLiteral("收件人：<input id='to' autofocus>"));
        return {};
    });
    store::AppSettings settings = localSettings();
    settings.mailHost = server.base();
    QTemporaryDir dir;
    store::CustomerTable table;
    FakePlatform fakes;
    MainWindow window(table, settings, dir.path(), fakes.platform);
    for (const char *qq : {"12345", "67890", "13579"})
        table.appendRow(store::CustomerRow::fromCells({QString(), QString(), QString::fromLatin1(qq)}));
    window.show();
    ReportList *list = window.visibleList();
    for (const int r : {2, 0})
        list->selectionModel()->select(list->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);

    window.findChild<QAction *>(QStringLiteral("mnusendmail"))->trigger();
    const QString recipients = QStringLiteral("12345@qq.com,13579@qq.com ");
    QCOMPARE(fakes.clipboard.text(), recipients); // list order, one blank at the end
    services::SendMailWindow *mail = window.sendMailWindow();
    QVERIFY(mail && mail->isVisible());
    QCOMPARE(mail->windowTitle(), QStringLiteral("发送邮件"));

    QTRY_VERIFY_WITH_TIMEOUT(server.requests.filter(QStringLiteral("/cgi-bin/")).size() >= 3, kTimeout);
    const QStringList pages = server.requests.filter(QStringLiteral("/cgi-bin/"));
    QCOMPARE(pages.at(0),
             QStringLiteral("/cgi-bin/readtemplate?sid=Text1&t=compose&s=cnew&s=left&loc=frame_html,,,21"));
    QCOMPARE(pages.at(2),
             QStringLiteral("/cgi-bin/readtemplate?sid=S3ss10n&t=compose&s=cnew&s=left&loc=frame_html,,,21"));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(mail->browser(),
                                       QStringLiteral("document.getElementById('to') ? "
                                                      "document.getElementById('to').value : ''"))
                                  .toString(),
                              recipients, kTimeout);
    // The compose page opens once per log-in (the engine's own icon requests aside).
    QCOMPARE(server.requests.filter(QStringLiteral("/cgi-bin/")).size(), 3);

    // A second request only replaces the clipboard text and brings the window forward.
    window.findChild<QAction *>(QStringLiteral("mnusendmail"))->trigger();
    QCOMPARE(window.sendMailWindow(), mail);
}

void TestBrowserWindows::backup_uploadClicksTheButtonOnlyWhenLoggedIn()
{
    enum class Page { Empty, LoggedOut, LoggedIn } state = Page::Empty;
    LocalWebServer server([&](const QString &path) -> QByteArray {
        if (path != QLatin1String("/disk/home"))
            return {};
        switch (state) {
        case Page::Empty:
            return page(QString());
        case Page::LoggedOut:
            return page(QStringLiteral("请登录百度账号"));
        case Page::LoggedIn:
            break;
        }
        return page(QStringLiteral("<button id='barCmdUpload' onclick='window.clicked=true'>上传文件</button>"));
    });
    Harness h(fixture());
    store::AppSettings settings = localSettings();
    settings.cloudDiskHost = server.base();
    MainWindow window(h.table, settings, h.dir.path(), h.fakes.platform);
    window.show();
    // The backup writes the table first, edits included.
    h.table.setCell(0, store::Column::Remark, u"备份前改的");
    window.findChild<QToolButton *>(QStringLiteral("cmduploaddata"))->click();
    QVERIFY(decodeGb(readAll(h.dataPath())).contains(QStringLiteral("备份前改的")));
    services::UploadDataWindow *upload = window.uploadWindow();
    QVERIFY(upload && upload->isVisible());
    QCOMPARE(upload->windowTitle(), QStringLiteral("把数据备份到百度云盘"));
    QCOMPARE(upload->panel(1)->text(), QStringLiteral("小贴士："));
    // The tip names the folder data.xls is really in.
    QVERIFY2(
        upload->panel(2)->text().startsWith(QStringLiteral("请将数据目录“%1”下的“data.xls”文件上传到百度网盘备份。")
                                                .arg(QDir::toNativeSeparators(h.dir.path()))),
        qPrintable(upload->panel(2)->text()));
    QCOMPARE(objectNames(upload->findChild<QMenu *>(QStringLiteral("mnuhelpcontent"))),
             (QStringList {"mnuhelp", "mnuwebsite", "-", "mnuabout"}));

    // No page yet: nothing.
    QSignalSpy loaded(upload->browser(), &platform::WebBrowser::documentComplete);
    upload->upload();
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kTimeout);
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());

    // A page without any text, and a page without the upload toolbar, ask the user to log in.
    for (const Page shown : {Page::Empty, Page::LoggedOut}) {
        state = shown;
        loaded.clear();
        upload->browser()->navigate(QUrl(server.base() + QStringLiteral("/disk/home")));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kTimeout);
        QCOMPARE(evaluate(upload->browser(), QStringLiteral("document.body.innerText")).toString(),
                 shown == Page::Empty ? QString() : QStringLiteral("请登录百度账号"));
        const qsizetype before = h.fakes.messageBoxes.boxes.size();
        upload->findChild<QToolButton *>(QStringLiteral("cmdUpload"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(h.fakes.messageBoxes.boxes.size(), before + 1, kTimeout);
        const FakeMessageBoxes::Box box = h.fakes.messageBoxes.boxes.last();
        QCOMPARE(box.title, QStringLiteral("提示"));
        QCOMPARE(box.text, QStringLiteral("请先登录百度云盘再点击此按钮上传！"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    }

    state = Page::LoggedIn;
    upload->browser()->navigate(QUrl(server.base() + QStringLiteral("/disk/home")));
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(upload->browser(), QStringLiteral("!!document.getElementById('barCmdUpload')")).toBool(), kTimeout);
    upload->findChild<QAction *>(QStringLiteral("mnuUploadData"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(upload->browser(), QStringLiteral("window.clicked === true")).toBool(), kTimeout);
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 2);

    // However narrow the window, the banner covers none of its buttons.
    auto *banner = upload->findChild<QLabel *>(QStringLiteral("Image1"));
    for (const int width : {upload->minimumSizeHint().width(), 300, 450, 700}) {
        upload->resize(width, upload->height());
        QTRY_COMPARE(upload->width(), std::max(width, upload->minimumWidth()));
        for (const QToolButton *button : upload->centralWidget()->findChildren<QToolButton *>())
            QVERIFY2(!banner->isVisible() || !banner->geometry().intersects(button->geometry()),
                     qPrintable(QStringLiteral("%1 at %2").arg(button->objectName()).arg(width)));
    }

    // "返回" closes the backup window only.
    upload->findChild<QToolButton *>(QStringLiteral("cmdBack"))->click();
    QTRY_VERIFY(!window.uploadWindow());
    QVERIFY(window.isVisible());
}

void TestBrowserWindows::backup_viewOpensTheChosenFile()
{
    LocalWebServer server([](const QString &) { return page(QStringLiteral("网盘")); });
    Harness h(fixture());
    store::AppSettings settings = localSettings();
    settings.cloudDiskHost = server.base();
    MainWindow window(h.table, settings, h.dir.path(), h.fakes.platform);
    services::UploadDataWindow *upload = window.backupData();
    upload->view(); // cancelled: nothing opens
    QCOMPARE(h.fakes.fileDialogs.requests.size(), 1);
    QCOMPARE(h.fakes.fileDialogs.requests.at(0),
             (QStringList {"打开要备份的文件", h.dir.path() + QStringLiteral("/"), "data.xls (data.xls)"}));
    QVERIFY(h.fakes.shell.openedUrls.isEmpty());
    h.fakes.fileDialogs.nextFile = h.dataPath();
    upload->findChild<QToolButton *>(QStringLiteral("cmdView"))->click();
    QCOMPARE(h.fakes.shell.openedUrls, QList<QUrl> {QUrl::fromLocalFile(h.dataPath())});
    upload->close();
}

QTEST_MAIN(TestBrowserWindows)
#include "tst_browserwindows.moc"
