// Locale, translations and font.
#include "app/Startup.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <csignal>

namespace app {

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
