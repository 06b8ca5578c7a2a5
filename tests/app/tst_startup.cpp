// What the program sets up before its first window: Qt's own buttons speak
// Chinese, and a file-size limit fails a save instead of ending the program.
#include "app/Startup.h"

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
    app::setUpApplication(*qApp, QStringLiteral("澜栖QQ客户管理系统"));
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

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
