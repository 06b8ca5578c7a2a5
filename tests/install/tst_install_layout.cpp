// The program finds its own files beside itself (a portable copy, the build tree)
// or in <prefix>/share/qqcustomers/ (installed); an installed program's data lives
// in the user's data directory.
#include "platform/Resources.h"
#include "store/DataDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestInstallLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void portable_resourcesBesideTheProgram();
    void installed_resourcesInShare();
    void buildTree_isPortable();
};

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

void TestInstallLayout::portable_resourcesBesideTheProgram()
{
    QTemporaryDir copy;
    touch(copy.filePath(QStringLiteral("readme.txt")));
    QVERIFY(!platform::isInstalledLayout(copy.path()));
    QCOMPARE(platform::findResource(QStringLiteral("readme.txt"), copy.path()),
             copy.filePath(QStringLiteral("readme.txt")));
    QCOMPARE(platform::findResource(QStringLiteral("提醒声音.wav"), copy.path()), QString());
}

void TestInstallLayout::installed_resourcesInShare()
{
    QTemporaryDir prefix;
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    const QString share = prefix.filePath(QStringLiteral("share/qqcustomers"));
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(!platform::isInstalledLayout(bin));
    touch(share + QStringLiteral("/readme.txt"));
    touch(share + QStringLiteral("/提醒声音.wav"));
    QVERIFY(platform::isInstalledLayout(bin));
    QCOMPARE(platform::installedResourceDirectory(bin), share);
    QCOMPARE(platform::findResource(QStringLiteral("readme.txt"), bin), share + QStringLiteral("/readme.txt"));
    QCOMPARE(platform::findResource(QStringLiteral("提醒声音.wav"), bin), share + QStringLiteral("/提醒声音.wav"));
    QCOMPARE(platform::findResource(QStringLiteral("missing.txt"), bin), QString());
    // A directory is no resource.
    QVERIFY(QDir().mkpath(share + QStringLiteral("/folder")));
    QCOMPARE(platform::findResource(QStringLiteral("folder"), bin), QString());

    // bin/ is writable here, as /usr/bin is for root: the data go to the user's directory all the same.
    QTemporaryDir user;
    const store::Layout layout = platform::isInstalledLayout(bin) ? store::Layout::Installed : store::Layout::Portable;
    QCOMPARE(store::resolveDataDirectory({}, bin, layout, user.path()), user.path());
}

void TestInstallLayout::buildTree_isPortable()
{
    // The tests run from build/bin, beside the help text and the chime the build made.
    const QString bin = QCoreApplication::applicationDirPath();
    QVERIFY(!platform::isInstalledLayout(bin));
    QCOMPARE(platform::findResource(QStringLiteral("readme.txt")), QDir(bin).filePath(QStringLiteral("readme.txt")));
    QCOMPARE(platform::findResource(QStringLiteral("提醒声音.wav")),
             QDir(bin).filePath(QStringLiteral("提醒声音.wav")));
}

QTEST_GUILESS_MAIN(TestInstallLayout)
#include "tst_install_layout.moc"
