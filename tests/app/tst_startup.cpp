// Qt's own buttons speak Chinese once the program has set itself up, and the
// windows' titles reach the desktop as the program gives them.
#include "app/Startup.h"
#include "support/X11Properties.h"

#include <QApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void qtButtons_areChinese();
    void dataLock_oneCopyPerDataDirectory();
    void windowTitles_reachTheDesktopAsGiven_data();
    void windowTitles_reachTheDesktopAsGiven();
};

void TestStartup::qtButtons_areChinese()
{
    app::installChineseTranslations(*qApp);
    app::chooseFont(*qApp);
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')).left(1), QStringLiteral("是"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')).left(1), QStringLiteral("否"));
    QCOMPARE(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')).left(2), QStringLiteral("确定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')).left(2), QStringLiteral("取消"));
}

void TestStartup::dataLock_oneCopyPerDataDirectory()
{
    QTemporaryDir dir;
    const QString path = app::dataLockPath(dir.path());
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("data.xls.lock"));
    QLockFile first(path);
    QVERIFY(app::takeDataLock(first));
    QLockFile second(path); // a second copy, as the lock sees it: the holder runs
    QVERIFY(!app::takeDataLock(second));
    first.unlock();
    QVERIFY(app::takeDataLock(second));
    second.unlock();

    // A lock left by a copy that crashed (its process is gone) is taken over.
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("999999999\nqqcustomers\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    QLockFile third(path);
    QVERIFY(app::takeDataLock(third));
}

void TestStartup::windowTitles_reachTheDesktopAsGiven_data()
{
    QTest::addColumn<QString>("title");
    for (const char *title : {"提示", "添加", "查看", "提醒", "发送邮件", "关于 澜栖QQ客户管理系统",
                              "澜栖QQ客户管理系统", "查找结果-澜栖QQ客户管理系统"})
        QTest::newRow(title) << QString::fromUtf8(title);
}

void TestStartup::windowTitles_reachTheDesktopAsGiven()
{
    QFETCH(QString, title);
    app::setUpApplication(*qApp);
    // The desktop entry still names the program's windows (their icon on Wayland).
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("qqcustomers"));
    QMessageBox box(QMessageBox::NoIcon, title, QStringLiteral("?"), QMessageBox::Ok);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    if (!testing::onX11())
        QSKIP("the title the window manager shows is read on a real X server");
    QCOMPARE(testing::x11Title(&box), title);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
