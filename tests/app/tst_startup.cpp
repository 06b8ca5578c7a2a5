// Qt's own buttons speak Chinese once the program has set itself up.
#include "app/Startup.h"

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

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
