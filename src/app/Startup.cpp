// Locale, translations and font.
#include "app/Startup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {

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
