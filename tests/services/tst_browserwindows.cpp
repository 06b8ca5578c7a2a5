// The QQ Mail and cloud-backup windows in the real browser engine, against pages
// served on 127.0.0.1.
#include "LocalWebServer.h"
#include "services/MailCompose.h"
#include "services/SendMailWindow.h"
#include "services/UploadDataWindow.h"
#include "support/MainWindowHarness.h"
#include "webbrowser/WebBrowser.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

#include <functional>

using namespace testing;

namespace {

// Both limits are in milliseconds. The long one bounds a whole chain of page loads, the short one
// a single script call, so a polling check can lose one answer and still ask again several times.
constexpr int kTimeout = 10000;
constexpr int kScriptTimeout = 3000;

// Turns the browser's callback into a plain return value by running the event loop until the
// answer comes. When no answer comes in time the result stays an invalid QVariant, which reads as
// empty text or false, so the polling checks below simply try once more.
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

// Separators have no telling name, so each appears as "-", which lets one list check the grouping
// as well as the order. A null menu gives an empty list, and the comparison then fails instead of
// the test crashing.
QStringList objectNames(const QMenu *menu)
{
    QStringList names;
    if (menu)
        for (const QAction *a : menu->actions())
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return names;
}

// Even an empty body gives a non-empty document. That matters because LocalWebServer answers 404
// to an empty text: page(QString()) is a real page with nothing in it, while QByteArray() means
// there is no such page.
QByteArray page(const QString &body)
{
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>") + body
            + QStringLiteral("</body></html>"))
        .toUtf8();
}

/// An expression of the page as text; empty while no page answers or it fails.
QString pageValue(platform::WebBrowser *browser, const QString &expression)
{
    // The text goes behind "return String(", so it must be one expression, not a statement. An
    // element that does not exist yet throws inside the try and reads as empty, which keeps a
    // polling check going; a plain undefined becomes the text "undefined".
    return evaluate(browser,
                    QStringLiteral("(function(){try{return String(%1);}catch(e){return '';}})()").arg(expression))
        .toString();
}

/// The mail service on 127.0.0.1: the start page "logs in" at once and leads to an
/// address with the session marker; the compose page and any other page are the
/// test's. A main window with three customers asks for a mail to the first and the
/// third.
struct MailSession {
    // Kept in its escaped form, just as it stands in an address. Put it in with the last or only
    // .arg() of a string: a further .arg() would take the "%2" in it for a placeholder.
    static constexpr const char *kSessionId = "S3ss%2B10n";
    using Pages = std::function<QByteArray(const QString &path, const QString &base)>;

    // Sets up the server first, then the settings that point to it, then the window, and ends by
    // asking for the first mail, so a test starts with the log-in already under way. Requests are
    // answered only while events run, by which time the members the page function uses exist.
    explicit MailSession(Pages compose, Pages others = {})
        : server([this, compose = std::move(compose), others = std::move(others)](const QString &path) -> QByteArray {
            const QString id = QString::fromLatin1(kSessionId);
            // The first request carries the fixed "sid=Text1". Its page moves the browser on by
            // script to the frame_html address, and that address is where the real session id
            // first appears.
            if (path.startsWith(QLatin1String("/cgi-bin/readtemplate?sid=Text1&t=compose")))
                return page(
                    QStringLiteral("登录中<script>location.href='/cgi-bin/frame_html?sid=%1&r=abc';</script>").arg(id));
            if (path.startsWith(QLatin1String("/cgi-bin/frame_html")))
                return page(QStringLiteral("收件箱"));
            // The id must match character by character. Were it unescaped to "S3ss+10n" or escaped
            // twice to "S3ss%252B10n", the request would miss this branch and the compose page
            // would not be served.
            if (path.startsWith(QStringLiteral("/cgi-bin/readtemplate?sid=%1&t=compose").arg(id)))
                return compose(path, server.base());
            // The check is needed because calling an empty std::function throws. Without a second
            // page function, every remaining path, such as an icon request, gets a 404.
            return others ? others(path, server.base()) : QByteArray();
        })
    {
        // The port is picked by the system when the server starts listening, so the address can
        // only be filled in here, before the window is given the settings.
        settings.mailHost = server.base();
        window = std::make_unique<MainWindow>(table, settings, dir.path(), fakes.platform);
        // The number goes into the third cell; the rows become 0, 1 and 2 in this order, and
        // sendTo() refers to them by these positions.
        for (const char *qq : {"12345", "67890", "13579"})
            table.appendRow(store::CustomerRow::fromCells({QString(), QString(), QString::fromLatin1(qq)}));
        window->show();
        // Selected last row first on purpose: the expected text still begins with 12345, which
        // shows that the recipients follow the list and not the order of selection.
        sendTo({2, 0});
    }

    /// Selects these rows of the visible list alone and chooses "发送邮件".
    void sendTo(std::initializer_list<int> rows)
    {
        ReportList *list = window->workspace().visibleList();
        list->selectionModel()->clearSelection();
        for (const int r : rows)
            list->selectionModel()->select(list->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window->findChild<QAction *>(QStringLiteral("mnusendmail"))->trigger();
    }

    platform::WebBrowser *browser() const
    {
        return testing::latestWindow<services::SendMailWindow>(*window, "frmSendMail")->browser();
    }
    int composeLoads() const
    {
        return server.requests
            .filter(QStringLiteral("/cgi-bin/readtemplate?sid=%1&t=compose").arg(QLatin1String(kSessionId)))
            .size();
    }

    // The text for rows 0 and 2: addresses joined by a comma without a space. Row 1 is left out.
    const QString recipients = QStringLiteral("12345@qq.com,13579@qq.com ");
    // The order of the members matters. The window comes last and is therefore destroyed first,
    // while the table, settings, folder, fakes and server it works with are still alive.
    LocalWebServer server;
    store::AppSettings settings = localSettings();
    QTemporaryDir dir;
    store::CustomerTable table;
    FakePlatform fakes;
    std::unique_ptr<MainWindow> window;
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in "_data" fills the table
// for the slot of the same name, which then runs once per row.
class TestBrowserWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionId_data();
    void sessionId();
    void composeAddress_carriesTheSessionIdAsItAppeared_data();
    void composeAddress_carriesTheSessionIdAsItAppeared();
    void mail_logsInOpensComposeAndPastesTheRecipients();
    void mail_insertsWhenTheFocusSettles_data();
    void mail_insertsWhenTheFocusSettles();
    void mail_insertsOnlyTheTextItBuilt();
    void mail_nothingGoesIntoAForeignFrame();
    void mail_nothingGoesIntoAForeignPage();
    void backup_uploadClicksTheButtonOnlyWhenLoggedIn();
    void backup_viewOpensTheChosenFile();
};

// The id starts after "frame_html?sid=" and ends at the next "&r=", or at the end of the address
// when there is none. An address without the marker gives an empty id.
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

// Escapes already in the id must pass through once: "%2F" stays "%2F" and does not become "%252F".
// As an id ends only at "&r=", the row "abc&t=evil" yields that whole text as the id; its "&" then
// becomes "%26", so it cannot add a second "t" parameter, while "=" may stay.
void TestBrowserWindows::composeAddress_carriesTheSessionIdAsItAppeared_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("sid"); // as the compose address carries it
    const QString page = QStringLiteral("https://mail.qq.com/cgi-bin/frame_html?sid=");
    QTest::newRow("escaped plus") << page + "AbC%2B1&r=7"
                                  << "AbC%2B1";
    QTest::newRow("plain") << page + "zX_9-8.7~6&r=7"
                           << "zX_9-8.7~6";
    QTest::newRow("plain to the end") << page + "Q1w2E3"
                                      << "Q1w2E3";
    QTest::newRow("other escapes") << page + "a%2Fb%3Dc%25d%20e%E4%B8%AD%3F&r=7"
                                   << "a%2Fb%3Dc%25d%20e%E4%B8%AD%3F";
    QTest::newRow("plus and equals") << page + "a+b=c&r=7"
                                     << "a+b=c";
    // What would end the parameter or the address is escaped, never carried over.
    QTest::newRow("ampersand") << page + "abc&t=evil"
                               << "abc%26t=evil";
    // An unescaped "#" would start the fragment and cut off everything after it, "&t=compose"
    // included.
    QTest::newRow("fragment") << page + "abc#frag"
                              << "abc%23frag";
    // A "%" without two hex digits after it is no escape, so it is itself escaped: "50%" becomes
    // "50%25".
    QTest::newRow("lone percent") << page + "50%&r=1"
                                  << "50%25";
}

void TestBrowserWindows::composeAddress_carriesTheSessionIdAsItAppeared()
{
    QFETCH(QString, address);
    QFETCH(QString, sid);
    const QString host = QStringLiteral("https://mail.qq.com");
    // Compared in encoded form, because a decoded address would hide the difference between "%2B"
    // and "+". The closing "#" is an empty fragment; browsers do not send fragments, so the paths
    // recorded by the server end before it.
    QCOMPARE(QString::fromLatin1(services::mailComposeAddress(host, services::mailSessionId(address)).toEncoded()),
             host + "/cgi-bin/readtemplate?sid=" + sid + "&t=compose&s=cnew&s=left&loc=frame_html,,,21#");
}

void TestBrowserWindows::mail_logsInOpensComposeAndPastesTheRecipients()
{
    // The session id arrives escaped ("%2B"): the compose page is asked for with it as it stands.
    MailSession mail(
        [](const QString &, const QString &) { return page(QStringLiteral("收件人：<input id='to' autofocus>")); });
    QCOMPARE(mail.fakes.clipboard.text(), mail.recipients); // list order, one blank at the end
    services::SendMailWindow *window = testing::latestWindow<services::SendMailWindow>(*mail.window, "frmSendMail");
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("发送邮件"));

    QTRY_VERIFY_WITH_TIMEOUT(mail.server.requests.filter(QStringLiteral("/cgi-bin/")).size() >= 3, kTimeout);
    const QStringList pages = mail.server.requests.filter(QStringLiteral("/cgi-bin/"));
    QCOMPARE(pages.at(0),
             QStringLiteral("/cgi-bin/readtemplate?sid=Text1&t=compose&s=cnew&s=left&loc=frame_html,,,21"));
    QCOMPARE(pages.at(2),
             QStringLiteral("/cgi-bin/readtemplate?sid=S3ss%2B10n&t=compose&s=cnew&s=left&loc=frame_html,,,21"));
    QTRY_COMPARE_WITH_TIMEOUT(pageValue(mail.browser(), QStringLiteral("document.getElementById('to').value")),
                              mail.recipients, kTimeout);
    // The compose page opens once per log-in (the engine's own icon requests aside).
    QCOMPARE(mail.server.requests.filter(QStringLiteral("/cgi-bin/")).size(), 3);

    // A second request only replaces the clipboard text and brings the window forward.
    mail.sendTo({1});
    QCOMPARE(testing::latestWindow<services::SendMailWindow>(*mail.window, "frmSendMail"), window);
    QCOMPARE(mail.fakes.clipboard.text(), QStringLiteral("67890@qq.com "));
}

// The columns are the compose page, the content of "/frame" where a row needs it, the expression
// that reads the field, and the expected text. The delays of 500 and 800 ms put the focus well
// after the load event, so inserting once at load would miss the field.
void TestBrowserWindows::mail_insertsWhenTheFocusSettles_data()
{
    // Each compose page puts its focus somewhere late or unusual; `field` reads what
    // arrived, as the page itself saw it (editable text keeps a trailing blank as a
    // no-break space, as a paste there does).
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected"); // %1: the recipients
    QTest::newRow("autofocus") << "<input id='to' autofocus>" << QString() << "document.getElementById('to').value"
                               << "%1";
    // The page hears the insertion as it hears a paste: its input handler copies it.
    QTest::newRow("focused from a timer after load")
        << "<input id='cc'><input id='to'><p id='seen'></p><script>"
           "var to=document.getElementById('to');to.oninput=function(){seen.textContent=to.value;};"
           "addEventListener('load',function(){setTimeout(function(){to.focus();},800);});</script>"
        << QString() << "document.getElementById('seen').textContent"
        << "%1";
    // The frame comes from the same server and so has the same origin. Only for that reason may
    // the outer page read the field through contentDocument.
    QTest::newRow("field in a same-origin frame")
        << "<p>收件人</p><iframe src='/frame'></iframe>"
        << "<input id='to'><script>addEventListener('load',function(){setTimeout(function(){"
           "document.getElementById('to').focus();},500);});</script>"
        << "document.querySelector('iframe').contentDocument.getElementById('to').value"
        << "%1";
    QTest::newRow("editable text focused late")
        << "<div id='to' contenteditable='true'></div><script>addEventListener('load',function(){"
           "setTimeout(function(){document.getElementById('to').focus();},500);});</script>"
        << QString() << "document.getElementById('to').textContent.replace(/\\u00a0/g,' ')"
        << "%1";
    // A frame without a src shares the origin of its page, so the page can switch on designMode in
    // it. The focus then lies on the frame's body, not on an input field.
    QTest::newRow("editor in a blank frame")
        << "<iframe id='ed'></iframe><script>addEventListener('load',function(){"
           "var d=document.getElementById('ed').contentDocument;d.designMode='on';"
           "setTimeout(function(){d.body.focus();},500);});</script>"
        << QString() << "document.getElementById('ed').contentDocument.body.textContent.replace(/\\u00a0/g,' ')"
        << "%1";
    QTest::newRow("page that takes the paste itself")
        << "<input id='to' autofocus><script>document.getElementById('to').addEventListener('paste',function(e){"
           "e.preventDefault();this.value='['+e.clipboardData.getData('text/plain')+']';});</script>"
        << QString() << "document.getElementById('to').value"
        << "[%1]";
}

void TestBrowserWindows::mail_insertsWhenTheFocusSettles()
{
    QFETCH(QString, body);
    QFETCH(QString, frame);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // The page functions copy their texts, as the server keeps the functions and calls them later,
    // once per request.
    MailSession mail([body](const QString &, const QString &) { return page(body); },
                     [frame](const QString &path, const QString &) {
                         return path == QLatin1String("/frame") ? page(frame) : QByteArray();
                     });
    QTRY_COMPARE_WITH_TIMEOUT(pageValue(mail.browser(), field), expected.arg(mail.recipients), kTimeout);
}

void TestBrowserWindows::mail_insertsOnlyTheTextItBuilt()
{
    MailSession mail(
        [](const QString &, const QString &) { return page(QStringLiteral("<input id='to' autofocus>")); });
    // A reload creates a new window object, so the mark set before it disappears with the old
    // document. Until then the expression gives 'old', which stops the check from passing on the
    // field filled before the reload.
    const QString field = QStringLiteral("window.reloaded===undefined ? document.getElementById('to').value : 'old'");
    QTRY_COMPARE_WITH_TIMEOUT(pageValue(mail.browser(), field), mail.recipients, kTimeout);

    // The user copies a password in another program; the page then reloads itself.
    mail.fakes.clipboard.setText(QStringLiteral("Passw0rd!密码"));
    evaluate(mail.browser(), QStringLiteral("window.reloaded=true;location.reload();"));
    // The clipboard now holds other text, so finding the recipients again shows that the insertion
    // does not read the clipboard.
    QTRY_COMPARE_WITH_TIMEOUT(pageValue(mail.browser(), field), mail.recipients, kTimeout);
    // One load after the log-in and one from the reload; the insertion itself caused no further
    // load.
    QCOMPARE(mail.composeLoads(), 2);

    // A second "发送邮件" while the window is open: the next load takes the new text.
    mail.sendTo({1});
    evaluate(mail.browser(), QStringLiteral("window.reloaded=true;location.reload();"));
    QTRY_COMPARE_WITH_TIMEOUT(pageValue(mail.browser(), field), QStringLiteral("67890@qq.com "), kTimeout);
}

// Another port makes another origin, so the compose page cannot look into the frame and the two
// exchange messages. 800 ms after load the page asks; the frame answers with its value and focus;
// the page stores the answer and only then focuses its own field, where the recipients must
// arrive. The foreign server is declared first so that it outlives the page function referring to
// it.
void TestBrowserWindows::mail_nothingGoesIntoAForeignFrame()
{
    // A frame of another site holds the focus first and then reports what it got;
    // only after that does the compose page focus its own field.
    LocalWebServer foreign([](const QString &path) -> QByteArray {
        if (path != QLatin1String("/ad"))
            return {};
        return page(QStringLiteral("<input id='to'><script>var to=document.getElementById('to');to.focus();"
                                   "addEventListener('message',function(){parent.postMessage("
                                   "{value:to.value,focused:document.activeElement===to},'*');});</script>"));
    });
    MailSession mail([&foreign](const QString &, const QString &) {
        return page(QStringLiteral("<input id='to'><iframe src='%1/ad'></iframe><script>"
                                   "addEventListener('message',function(e){window.report=e.data;"
                                   "document.getElementById('to').focus();});"
                                   "addEventListener('load',function(){setTimeout(function(){"
                                   "document.querySelector('iframe').contentWindow.postMessage('report','*');},800);});"
                                   "</script>")
                        .arg(foreign.base()));
    });
    QTRY_COMPARE_WITH_TIMEOUT(pageValue(mail.browser(), QStringLiteral("document.getElementById('to').value")),
                              mail.recipients, kTimeout);
    // Must be checked along with the value: pageValue() also gives empty text when no report
    // exists. "true" proves that the report came and that the frame's field had the focus while it
    // stayed empty.
    QCOMPARE(pageValue(mail.browser(), QStringLiteral("window.report.focused")), QStringLiteral("true"));
    QCOMPARE(pageValue(mail.browser(), QStringLiteral("window.report.value")), QString());
}

// The path is compose page, foreign "/login?back=...", then "/back?seen=...&focused=..." on the
// mail server. What the foreign field received travels in that last address, so the server's
// request list holds the evidence. The recipients must still be inserted once the browser is back
// on the mail host.
void TestBrowserWindows::mail_nothingGoesIntoAForeignPage()
{
    // The compose page sends the browser to another site, whose focused field keeps
    // what it got for a while and then hands it back in the address of a mail page.
    LocalWebServer foreign([](const QString &path) -> QByteArray {
        if (!path.startsWith(QLatin1String("/login?back=")))
            return {};
        // slice(6) drops "?back=", six characters, and leaves the escaped address of the mail
        // server. The wait of 1000 ms gives an insertion time to happen before the value is read.
        return page(
            QStringLiteral("<input id='to'><script>var to=document.getElementById('to');to.focus();"
                           "setTimeout(function(){location.href=decodeURIComponent(location.search.slice(6))"
                           "+'/back?seen='+encodeURIComponent(to.value)+'&focused='+(document.activeElement===to);"
                           "},1000);</script>"));
    });
    MailSession mail(
        [&foreign](const QString &, const QString &base) {
            return page(QStringLiteral("<script>location.replace('%1/login?back='+encodeURIComponent('%2'));"
                                       "</script>")
                            .arg(foreign.base(), base));
        },
        [](const QString &path, const QString &) {
            return path.startsWith(QLatin1String("/back?")) ? page(QStringLiteral("<input id='to' autofocus>"))
                                                            : QByteArray();
        });
    // The foreign page has a field named "to" as well, so the path is checked first and that field
    // cannot satisfy the wait.
    QTRY_COMPARE_WITH_TIMEOUT(
        pageValue(mail.browser(),
                  QStringLiteral("location.pathname==='/back' ? document.getElementById('to').value : ''")),
        mail.recipients, kTimeout);
    // The empty "seen" counts only together with "focused=true": the field was ready to receive
    // text and got none. The full list also shows that the browser came back just once.
    QCOMPARE(mail.server.requests.filter(QStringLiteral("/back?")), QStringList {"/back?seen=&focused=true"});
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
    services::UploadDataWindow *upload = testing::latestWindow<services::UploadDataWindow>(window, "frmUploadData");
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
    QTRY_VERIFY(!testing::latestWindow<services::UploadDataWindow>(window, "frmUploadData"));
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
    // No file has been set in the fake dialog yet, which stands for the user cancelling. The
    // request is still recorded, with its title, start folder and filter.
    upload->view(); // cancelled: nothing opens
    QCOMPARE(h.fakes.fileDialogs.requests.size(), 1);
    QCOMPARE(h.fakes.fileDialogs.requests.at(0),
             (QStringList {"打开要备份的文件", h.dir.path() + QStringLiteral("/"), "data.xls (data.xls)"}));
    QVERIFY(h.fakes.shell.openedUrls.isEmpty());
    // The next dialog returns this path, and the shell must be asked to open exactly that file as
    // a local URL.
    h.fakes.fileDialogs.nextFile = h.dataPath();
    upload->findChild<QToolButton *>(QStringLiteral("cmdView"))->click();
    QCOMPARE(h.fakes.shell.openedUrls, QList<QUrl> {QUrl::fromLocalFile(h.dataPath())});
    upload->close();
}

// Supplies main() with an application object, which the windows need. The include after it brings
// in the meta-object code, required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBrowserWindows)
#include "tst_browserwindows.moc"
