// settings.ini: INI keys with built-in defaults.
#include "store/Settings.h"

#include <QFileInfo>
#include <QSettings>

namespace store {

AppSettings AppSettings::load(const QString &iniPath)
{
    AppSettings s;
    // A hand-made settings file is a few lines. A pipe in its place would hold the
    // start up for ever, a folder or a huge file is no settings file: the built-in
    // values serve then.
    const QFileInfo file(iniPath);
    if (file.exists() && (!file.isFile() || file.size() > kMaxFileBytes))
        return s;
    const QSettings ini(iniPath, QSettings::IniFormat);
    auto text = [&](const char *key, const QString &fallback) {
        const QString value = ini.value(QLatin1String(key), fallback).toString();
        return value.isEmpty() ? fallback : value;
    };
    s.encoding = text("data/encoding", QString::fromLatin1(s.encoding)).toLatin1();
    s.dateTime.date = text("data/dateFormat", s.dateTime.date);
    s.dateTime.time = text("data/timeFormat", s.dateTime.time);
    s.autosave = ini.value(QStringLiteral("data/autosave"), s.autosave).toBool();
    s.chatLinkHost = text("services/chatLinkHost", s.chatLinkHost);
    s.mailHost = text("services/mailHost", s.mailHost);
    s.mailDomain = text("services/mailDomain", s.mailDomain);
    s.cloudDiskHost = text("services/cloudDiskHost", s.cloudDiskHost);
    s.homePage = text("services/homePage", s.homePage);
    s.contactEmail = text("services/contactEmail", s.contactEmail);
    s.keepRunningInTray = ini.value(QStringLiteral("remind/keepRunningInTray"), s.keepRunningInTray).toBool();
    bool number = false;
    const qint64 megabytes = ini.value(QStringLiteral("history/maxMegabytes")).toLongLong(&number);
    if (number && megabytes > 0 && megabytes <= kMaxHistoryMegabytes)
        s.historyMaxMegabytes = megabytes;
    return s;
}

} // namespace store
