// The program: settings, translations, fonts, then the main window.
#include "app/Startup.h"
#include "app/TeamStart.h"
#include "mainwin/MainWindow.h"
#include "mainwin/WindowHub.h"
#include "platform/EndSignals.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "platform/WindowFit.h"
#include "remind/ReminderPresenter.h"
#include "store/ChangeKeeper.h"
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DataLock.h"
#include "store/PrivateFile.h"
#include "store/Settings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSessionManager>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("main", text);
}

/// Whether the command line only asks for the help or the version text, which a
/// terminal without a desktop must be able to show too.
bool asksForTextOnly(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        for (const char *option : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

} // namespace

// An allocation that fails outside any event handler (the window's making) ends
// the start here, saying why; one in a handler goes to Application::notify().
int main(int argc, char *argv[])
try {
    app::reserveLessAddressSpace(); // before any thread is made
    QCommandLineParser parser;
    parser.setApplicationDescription(mainwin::MainWindow::title());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDirOption(QStringLiteral("data-dir"),
                                           tr("数据目录：data.xls、qqhao.ini、settings.ini 所在的目录。"),
                                           QStringLiteral("DIR"));
    parser.addOption(dataDirOption);
    const QCommandLineOption importOption(
        QStringLiteral("import"), tr("启动后打开导入窗口，预览并导入这个文件中的客户。"), QStringLiteral("FILE"));
    parser.addOption(importOption);
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("qqcustomers"));
        QCoreApplication::setApplicationVersion(QStringLiteral(QQC_VERSION));
        parser.process(core); // prints the text and ends the program
        return 0;
    }

    // A file-size limit must fail writes, not end the program: the OpenGL driver
    // writes its shader cache while QApplication sets up the window system, before
    // setUpApplication() (which says why for the saves).
    std::signal(SIGXFSZ, SIG_IGN);
    // Before anything else takes the room: without these no window can be painted.
    if (!app::keepQtThreads()) {
        std::fputs(qPrintable(app::noThreadText() + QLatin1Char('\n')), stderr);
        // Nothing is held yet; a pool thread that was asked for but never came
        // would hold up the ordinary end for ever.
        std::_Exit(1);
    }
    // The embedded browser shares the window system's OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app::Application app(argc, argv);
    // SIGTERM, SIGHUP and SIGINT no longer end the program where it stands. Before
    // the window keeps the customers they end the start (a box up returns at
    // once); from then on they end the program as the end of the session does.
    platform::EndSignals endSignals;
    const QMetaObject::Connection endStart
        = QObject::connect(&endSignals, &platform::EndSignals::ending, &app, []() { QCoreApplication::exit(0); });
    app::setUpApplication(app);
    platform::keepWindowsOnScreen(); // the boxes shown before the main window too
    parser.process(app);

    const QString executableDir = QCoreApplication::applicationDirPath();
    const store::Layout layout
        = platform::isInstalledLayout(executableDir) ? store::Layout::Installed : store::Layout::Portable;
    const QString userDataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString dataDir
        = store::resolveDataDirectory(parser.value(dataDirOption), executableDir, layout, userDataDir);
    // A folder made here for the customers is the user's alone; one that exists keeps its mode.
    store::makePrivateFolder(dataDir);

    // One copy per data file: two would overwrite each other's changes. Where the
    // data directory cannot be written, the file is opened read-only, unlocked.
    store::DataLock lock;
    QString readOnly;
    switch (lock.lock(QDir(dataDir).filePath(QLatin1String(store::kDataFileName)))) {
    case store::DataLock::Result::Locked:
        break;
    case store::DataLock::Result::ReadOnly:
        readOnly = lock.error();
        break;
    case store::DataLock::Result::HeldByOther:
        platform::QtMessageBoxes().warning(
            nullptr, mainwin::MainWindow::title(),
            tr("澜栖QQ客户管理系统已经在运行，正在使用这个数据目录：\n%1\n\n请切换到已经打开的窗口。")
                .arg(QDir::toNativeSeparators(dataDir)));
        return 0;
    case store::DataLock::Result::Failed:
        platform::QtMessageBoxes().warning(
            nullptr, mainwin::MainWindow::title(),
            tr("无法锁定客户数据文件，程序没有启动，以免两份程序同时改写它。\n\n%1").arg(lock.error()));
        return 1;
    }
    const store::AppSettings settings
        = store::AppSettings::load(QDir(dataDir).filePath(QLatin1String(store::kSettingsFileName)));
    const QDBusConnection sessionBus = QDBusConnection::sessionBus(); // on D-Bus's thread, made at start

    platform::QtMessageBoxes messageBoxes;
    platform::DesktopShell shell;
    platform::QtSound sound;
    platform::SystemClock clock;
    platform::SystemClipboard clipboard;
    platform::QtFileDialogs fileDialogs;
    platform::Platform platform {messageBoxes, shell, sound, clock, clipboard, fileDialogs};

    // Where the customers are kept: the data file, or with [team] enabled=true the
    // team's server (its local copy in the data directory, which this copy has
    // locked all the same). Without [team] nothing of team mode runs.
    store::CustomerTable table;
    app::TeamStart start = app::chooseKeeper(table, dataDir, settings, messageBoxes, readOnly);
    if (start.quit || endSignals.received() || app.ranOut())
        return app.ranOut() ? 1 : 0;
    mainwin::MainWindow window(table, std::move(start.keeper), settings, dataDir, platform);
    QObject::disconnect(endStart);
    if (endSignals.received() || app.ranOut())
        return app.ranOut() ? 1 : 0; // during a box of the window's start: nothing has changed yet
    QObject::connect(&endSignals, &platform::EndSignals::ending, &window, &mainwin::MainWindow::endSession);
    app.setOutOfMemory([&window]() { window.endForLackOfMemory(); });
    // Started at login, the program comes back on the data directory it runs on now.
    QStringList startCommand {QCoreApplication::applicationFilePath()};
    if (dataDir != store::resolveDataDirectory({}, executableDir, layout, userDataDir))
        startCommand << QStringLiteral("--data-dir") << dataDir;
    window.reminderPresenter().setStartCommand(startCommand);
    window.reminderPresenter().notifyOnDesktop(sessionBus);
    // The program ends when the main window closes (programEnding), and only then:
    // kept in the tray it has no window shown, and closing the reminder window
    // must not end it unsaved.
    QApplication::setQuitOnLastWindowClosed(false);
    // The window's place and the lists' columns belong to the user and the desktop,
    // not to the data: they are kept in the user's own configuration, never in the
    // data directory beside data.xls and settings.ini, which may be shared.
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!configDir.isEmpty())
        window.rememberLayoutIn(QDir(configDir).filePath(QStringLiteral("window.ini")));
    // Closing the main window ends the program at once: other windows close with it
    // without their own closing steps.
    QObject::connect(&window, &mainwin::MainWindow::programEnding, &app, []() { QCoreApplication::exit(0); });
    // Logging out or shutting down saves like closing, without a question that
    // would hold the session up.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager &) { window.saveQuietly(); });
    window.show();
    if (parser.isSet(importOption))
        window.hub().openImport(QFileInfo(parser.value(importOption)).absoluteFilePath());
    if (window.sessionEnded())
        return 0; // while the import's box was up: exec() would not end
    const int exitCode = QApplication::exec();
    if (window.restartRequested()) {
        // The new start takes the data directory's lock as this one lets it go.
        lock.unlock();
        QProcess::startDetached(startCommand.constFirst(), startCommand.mid(1));
    }
    return exitCode;
} catch (const std::bad_alloc &) {
    std::fputs(qPrintable(app::outOfMemoryText() + QLatin1Char('\n')), stderr);
    return 1;
}
