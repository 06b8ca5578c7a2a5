// The main window's outside services: QQ chats, help, home page, About, backup save.
#include "mainwin/AboutDialog.h"
#include "services/MailRecipients.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QPushButton>
#include <QTextBrowser>

using namespace testing;

// The window tests run against a fake platform whose shell records the addresses it is asked to
// open and whose message boxes are recorded too, so the tests compare those records and no browser
// or chat starts.
class TestServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chat_onePerSelectedRowInListOrder();
    void help_theProgramsOwnReadme();
    void help_withoutAViewerShowsItInAWindowOfItsOwn();
    void addresses_withoutAProgramAreShownToCopy_data();
    void addresses_withoutAProgramAreShownToCopy();
    void homePage_fromMenuAndBanner();
    void about_textsLinksAndOneBox();
    void backup_writesTheTableNow();
    void mailRecipients_data();
    void mailRecipients();
};

void TestServices::chat_onePerSelectedRowInListOrder()
{
    Harness h(fixture());
    h.window->show();
    ReportList *list = h.list("ListView1");
    // Selected last-first: links still go in list order.
    for (const int r : {4, 0, 2})
        list->selectionModel()->select(list->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QAction *chat = h.window->findChild<QAction *>(QStringLiteral("mnuchat"));
    chat->trigger();
    QStringList links;
    // The encoded form is compared, so the test sees the query string as it would be handed on,
    // with its separators and any escapes.
    for (const QUrl &u : h.fakes.shell.openedUrls)
        links << QString::fromLatin1(u.toEncoded());
    // Rows 0, 2 and 4 give 12345, 10001 and 223344 in that order, although row 4 was selected
    // first.
    QCOMPARE(links,
             (QStringList {"http://wpa.qq.com/msgrd?v=3&uin=12345&site=qq&menu=yes",
                           "http://wpa.qq.com/msgrd?v=3&uin=10001&site=qq&menu=yes",
                           "http://wpa.qq.com/msgrd?v=3&uin=223344&site=qq&menu=yes"}));

    // The to-do view's rows use their own numbers; nothing selected opens nothing.
    h.fakes.shell.openedUrls.clear();
    // After the switch the selection made in ListView1 must no longer count, so the next trigger
    // opens nothing.
    h.click("cmdTodo");
    chat->trigger();
    QVERIFY(h.fakes.shell.openedUrls.isEmpty());
    // Row 1 here is 10001, which stood at row 2 of the full list: the row has to be looked up in
    // the view being shown.
    h.list("ListView3")->makeCurrent(1);
    chat->trigger();
    QCOMPARE(QString::fromLatin1(h.fakes.shell.openedUrls.value(0).toEncoded()),
             QStringLiteral("http://wpa.qq.com/msgrd?v=3&uin=10001&site=qq&menu=yes"));
}

void TestServices::help_theProgramsOwnReadme()
{
    Harness h(fixture());
    QAction *help = h.window->findChild<QAction *>(QStringLiteral("mnuhelp"));
    const QString besideProgram = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("readme.txt"));
    help->trigger();
    // value() yields an empty address when nothing was opened, so the comparison fails cleanly
    // where at() would assert.
    QCOMPARE(h.fakes.shell.openedUrls.value(0).toLocalFile(), besideProgram);
    // A readme.txt that happens to lie in the working directory is not the program's help.
    const QString previous = QDir::currentPath();
    // The working directory belongs to the whole process, so it is put back before the comparison
    // below, which would leave the function on failure.
    QDir::setCurrent(h.dir.path());
    QFile stray(h.dir.filePath(QStringLiteral("readme.txt")));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    help->trigger();
    QDir::setCurrent(previous);
    QCOMPARE(h.fakes.shell.openedUrls.value(1).toLocalFile(), besideProgram);
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
}

void TestServices::help_withoutAViewerShowsItInAWindowOfItsOwn()
{
    Harness h(fixture());
    // The fake shell now acts as if no program could open the address, yet still records the
    // request.
    h.fakes.shell.hasProgram = false;
    QAction *help = h.window->findChild<QAction *>(QStringLiteral("mnuhelp"));
    help->trigger();
    QCOMPARE(h.fakes.shell.openedUrls.size(), 1); // the desktop was asked first
    auto *window = h.window->findChild<QWidget *>(QStringLiteral("frmHelp"));
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("帮助内容"));
    auto *text = window->findChild<QTextBrowser *>();
    QVERIFY(text);
    QVERIFY(text->toPlainText().startsWith(QStringLiteral("澜栖QQ客户管理系统 使用说明")));
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());

    // Asked again, the same window comes forward.
    help->trigger();
    // A second window would bring a second text browser, so a count of one shows that the first
    // was used again.
    QCOMPARE(h.window->findChildren<QTextBrowser *>().size(), 1);
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
    window->close();
    // The closed window may be deleted only once events are processed, hence the retry. It has to
    // disappear from the children and not just be hidden.
    QTRY_VERIFY(!h.window->findChild<QWidget *>(QStringLiteral("frmHelp")));
}

void TestServices::addresses_withoutAProgramAreShownToCopy_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("address");
    // The expected addresses come from default settings, so a change of the defaults needs no
    // change here.
    const QString home = store::AppSettings {}.homePage;
    // The first column is the object name of the thing to be clicked, the second the address that
    // must then be shown.
    QTest::newRow("官方主页") << "mnuwebsite" << home;
    QTest::newRow("banner") << "Image1" << home;
    QTest::newRow("About: website") << "Label1" << home;
    QTest::newRow("About: e-mail") << "Label5" << store::AppSettings {}.contactEmail;
}

void TestServices::addresses_withoutAProgramAreShownToCopy()
{
    QFETCH(QString, where);
    QFETCH(QString, address);
    Harness h(fixture());
    h.fakes.shell.hasProgram = false;
    if (where == u"mnuwebsite") {
        h.window->findChild<QAction *>(where)->trigger();
    } else if (where == u"Image1") {
        QTest::mouseClick(h.window->findChild<QLabel *>(where), Qt::LeftButton);
    } else {
        // Label1 and Label5 both end up here, as they belong to the About box, which has to be
        // opened before they can be found.
        mainwin::AboutDialog *about = h.window->hub().openAbout();
        QTest::mouseClick(about->findChild<QLabel *>(where), Qt::LeftButton);
    }
    // The shell is asked once even though it cannot help; the box comes as the fallback, not in
    // its place.
    QCOMPARE(h.fakes.shell.openedUrls.size(), 1);
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    const FakeMessageBoxes::Box box = h.fakes.messageBoxes.boxes.at(0);
    QCOMPARE(box.title, MainWindow::title());
    QVERIFY2(box.text.contains(address), qPrintable(box.text));
    // A lone OK button makes the box a plain notice, with no choice for the user to make.
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestServices::homePage_fromMenuAndBanner()
{
    store::AppSettings settings = localSettings();
    // Differs from the default and is set before the window is built, which is why this test does
    // without the harness. It shows that the configured address is used.
    settings.homePage = QStringLiteral("http://127.0.0.1:9/home");
    QTemporaryDir dir;
    store::CustomerTable table;
    FakePlatform fakes;
    // Built after the table, the directory and the fakes, so it is destroyed before them.
    MainWindow window(table, settings, dir.path(), fakes.platform);
    window.findChild<QAction *>(QStringLiteral("mnuwebsite"))->trigger();
    QTest::mouseClick(window.findChild<QLabel *>(QStringLiteral("Image1")), Qt::LeftButton);
    // The whole list is compared: one entry for the menu, one for the banner, and a click that
    // opened the page twice would fail.
    QCOMPARE(fakes.shell.openedUrls, (QList<QUrl> {QUrl(settings.homePage), QUrl(settings.homePage)}));
}

void TestServices::about_textsLinksAndOneBox()
{
    Harness h(fixture());
    h.window->findChild<QAction *>(QStringLiteral("mnuabout"))->trigger();
    mainwin::AboutDialog *about = testing::latestWindow<mainwin::AboutDialog>(*h.window, "frmAbout");
    QVERIFY(about && about->isVisible());
    QCOMPARE(about->windowTitle(), QStringLiteral("关于 澜栖QQ客户管理系统"));
    // Looks a label up by object name within this dialog, so labels of the main window cannot be
    // picked up by mistake.
    auto text = [&](const char *name) { return about->findChild<QLabel *>(QLatin1String(name))->text(); };
    QCOMPARE(text("lblTitle"), QStringLiteral("名称： 澜栖QQ客户管理系统"));
    QCOMPARE(text("lblVersion"), QStringLiteral("版本： 1.0.1"));
    QCOMPARE(text("lblDescription"), QStringLiteral("简介：强大的QQ客户管理系统。小微企业适用。"));
    QCOMPARE(text("Label1"), store::AppSettings {}.homePage);
    QCOMPARE(h.window->hub().openAbout(), about); // never two

    QTest::mouseClick(about->findChild<QLabel *>(QStringLiteral("Label1")), Qt::LeftButton);
    QTest::mouseClick(about->findChild<QLabel *>(QStringLiteral("Label5")), Qt::LeftButton);
    QCOMPARE(h.fakes.shell.openedUrls.value(0), QUrl(store::AppSettings {}.homePage));
    // The mailto: scheme is added to the plain address from the settings when the link is opened.
    QCOMPARE(h.fakes.shell.openedUrls.value(1), QUrl(QStringLiteral("mailto:") + store::AppSettings {}.contactEmail));
    about->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    // The dialog is given time to go, since its removal may wait for the event loop.
    QTRY_VERIFY(!testing::latestWindow<mainwin::AboutDialog>(*h.window, "frmAbout"));
}

void TestServices::backup_writesTheTableNow()
{
    Harness h(fixture());
    // Changes the table in memory only. The file is read straight after the click, with no
    // waiting, so the backup must have written it by the time the click returns.
    h.table.setCell(0, store::Column::Remark, u"备份前改的");
    h.click("cmduploaddata");
    QVERIFY(decodeGb(readAll(h.dataPath())).contains(QStringLiteral("备份前改的")));
    // Saving must leave the table as it was, with its six rows.
    QCOMPARE(h.table.rowCount(), 6);
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
}

void TestServices::mailRecipients_data()
{
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("text");
    // Each number gets the domain, entries are joined by a comma without a space, and one space
    // ends the text.
    QTest::newRow("one") << QStringList {"12345"} << "12345@qq.com ";
    QTest::newRow("two") << QStringList {"12345", "67890"} << "12345@qq.com,67890@qq.com ";
    // The closing space stays even when there are no numbers, so the result is a single space and
    // not an empty string.
    QTest::newRow("none") << QStringList {} << " ";
}

void TestServices::mailRecipients()
{
    QFETCH(QStringList, numbers);
    QFETCH(QString, text);
    // The domain is passed in by the caller, so the rows above hold for this domain only.
    QCOMPARE(services::mailRecipients(numbers, QStringLiteral("qq.com")), text);
}

QTEST_MAIN(TestServices)
#include "tst_services.moc"
