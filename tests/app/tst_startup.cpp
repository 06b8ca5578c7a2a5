// What the program sets up before its first window: Qt's own buttons speak
// Chinese, the windows' titles reach the desktop as the program gives them, and a
// file-size limit fails a save instead of ending the program.
#include "app/Startup.h"
#include "support/X11Properties.h"

#include "store/CustomerTable.h"
#include "store/DataFile.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void qtButtons_areChinese();
    void fileSizeLimit_failsTheSaveInsteadOfEndingTheProgram();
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

void TestStartup::fileSizeLimit_failsTheSaveInsteadOfEndingTheProgram()
{
    // Past a file-size limit the system ends a writing process with SIGXFSZ unless
    // it ignores the signal: the save must fail and say so instead.
    app::setUpApplication(*qApp);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.xls"));
    store::CustomerTable table;
    for (int i = 0; i < 20000; ++i)
        table.appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("客户%1").arg(i)}));
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit {64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        const bool saved = store::SaveDataFile(table, path, store::kDefaultEncoding, &error);
        _exit(!saved && error.contains(QStringLiteral("文件太大")) ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the save ended the process");
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(!QFile::exists(path));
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
