// What every start needs: threads and room kept, the application object, locale, translations, font.
#include "app/Startup.h"

#include "store/Threads.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QThreadPool>
#include <QTranslator>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <new>
#include <utility>

#include <malloc.h>
#include <sys/resource.h>

namespace app {

void reserveLessAddressSpace()
{
    // glibc gives every thread that allocates an arena of its own, up to eight
    // per processor, and reserves 64 MB of address space for each: on a desktop
    // with a software renderer, 40 threads held 2.6 GB of reservations, which a
    // limit on the address space counts in full. Two arenas serve the few
    // threads that allocate at once here as fast (bench_store, bench_filter).
    mallopt(M_ARENA_MAX, 2);
    // Under such a limit, Mesa's software renderer (llvmpipe, the embedded
    // browser's OpenGL where there is no graphics driver) starts a thread per
    // processor, each with its stack, and fails without a word where one
    // cannot be made. Two are enough for the pages shown here; a value the
    // user set stays.
    rlimit space {};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY
        && qEnvironmentVariableIsEmpty("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", "2");
}

bool keepQtThreads()
{
    // Qt's painting splits a fill in at most as many parts as the pool has
    // threads; four are as good as more for the window's fills.
    const int wanted = std::clamp(QThread::idealThreadCount(), 1, 4);
    if (store::keepPoolThreads(*QThreadPool::globalInstance(), wanted) == 0 || !store::canMakeThread())
        return false;
    // Asking for a connection to no bus makes the thread D-Bus's connections are
    // made on, and nothing else: no bus is reached, none started.
    const QString name = QStringLiteral("qqc-thread");
    QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), name);
    QDBusConnection::disconnectFromBus(name);
    return true;
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

Application::~Application() = default;

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc &) {
        // Whatever the handler was doing is left half-done: nothing more of it is
        // trusted. Told from the event loop, once this handler has unwound.
        if (!std::exchange(m_ranOut, true)) {
            std::fputs(qPrintable(outOfMemoryText() + QLatin1Char('\n')), stderr);
            if (m_outOfMemory) {
                QMetaObject::invokeMethod(this, m_outOfMemory, Qt::QueuedConnection);
                return false;
            }
        }
        QCoreApplication::exit(1); // before the window, or again on the way out
        return false;
    }
}

// These two are said when memory or threads ran out: literals, not tr(), so that
// saying them takes no allocation of their own nor the translators' lock.
QString outOfMemoryText()
{
    return QStringLiteral("内存不足：澜栖QQ客户管理系统无法继续运行，将会关闭。");
}

QString noThreadText()
{
    return QStringLiteral("内存不足：系统不能再为澜栖QQ客户管理系统建立线程"
                          "（这个进程的地址空间或线程数已到上限，见 ulimit -v、ulimit -u），程序没有启动。"
                          "请关闭一些程序，或放宽这个限制后再启动。");
}

void setUpApplication(QApplication &application)
{
    QApplication::setApplicationName(QStringLiteral("qqcustomers"));
    QApplication::setOrganizationName(QStringLiteral("lanqi"));
    QApplication::setApplicationVersion(QStringLiteral(QQC_VERSION));
    // No display name: on X11 Qt would append it to every window title ("提示 — …"),
    // and each window's title is its own. The desktop entry qqcustomers.desktop
    // gives the windows their icon and the program's name on Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral("qqcustomers"));
    // Past a file-size limit (ulimit -f) a write would kill the program with
    // SIGXFSZ, changes and all; ignored, the write fails with EFBIG, and the save
    // reports it like any failed save and keeps the old file.
    std::signal(SIGXFSZ, SIG_IGN);
    installChineseTranslations(application);
    chooseFont(application);
}

void installChineseTranslations(QApplication &application)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto *translator = new QTranslator(&application);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

void chooseFont(QApplication &application)
{
    // Font fallback would find Chinese glyphs anyway, but mixing a Latin default
    // with a CJK fallback gives uneven text.
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const char *wanted : {"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei"}) {
        if (families.contains(QLatin1String(wanted))) {
            QFont font = application.font();
            font.setFamilies({QLatin1String(wanted), font.family()});
            application.setFont(font);
            return;
        }
    }
}

} // namespace app
