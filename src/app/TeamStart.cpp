// Team mode's start: the server's list, or the local copy when the server is away.
#include "app/TeamStart.h"

#include "platform/MessageBoxes.h"
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DataFile.h"
#include "store/DataKeeper.h"
#include "store/Settings.h"
#include "team/LocalCache.h"
#include "team/ServerKeeper.h"
#include "team/ServerSettings.h"

#include <QDir>

namespace app {

QString teamCachePath(const QString &dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("team-cache.xls"));
}

TeamStart openTeamKeeper(store::CustomerTable &table, const QString &dataDirectory,
                         const team::ServerSettings &server, platform::MessageBoxes &boxes)
{
    const QString cachePath = teamCachePath(dataDirectory);
    const QString title = platform::applicationTitle();
    for (;;) {
        auto keeper = std::make_unique<team::ServerKeeper>(table, server.connectionParams());
        QString error;
        if (keeper->open(&error)) {
            keeper->keepLocalCopy(cachePath);
            return {std::move(keeper), false};
        }
        const QString text = QStringLiteral("无法打开%1。\n\n%2\n\n"
                                            "请检查网络和服务器后点“重试”；"
                                            "也可以只读打开这台电脑上次保存的本地副本，或者退出。")
                                 .arg(keeper->location(), error);
        const QMessageBox::StandardButton answer
            = boxes.choose(nullptr, QMessageBox::Warning, title, text,
                           {{QMessageBox::Retry, QStringLiteral("重试")},
                            {QMessageBox::Open, QStringLiteral("只读打开本地副本")},
                            {QMessageBox::Close, QStringLiteral("退出")}},
                           QMessageBox::Retry);
        if (answer == QMessageBox::Retry)
            continue;
        if (answer != QMessageBox::Open)
            return {nullptr, true};
        QString why;
        if (team::LocalCache::read(table, cachePath, &why))
            return {std::make_unique<team::LocalCopyKeeper>(cachePath), false};
        boxes.warning(nullptr, title,
                      QStringLiteral("无法打开本地副本：%1\n%2")
                          .arg(QDir::toNativeSeparators(cachePath), why));
    }
}

TeamStart chooseKeeper(store::CustomerTable &table, const QString &dataDirectory, const store::AppSettings &settings,
                       platform::MessageBoxes &boxes)
{
    const QDir dir(dataDirectory);
    const team::ServerSettings server
        = team::ServerSettings::load(dir.filePath(QLatin1String(store::kSettingsFileName)));
    if (server.enabled)
        return openTeamKeeper(table, dataDirectory, server, boxes);
    return {std::make_unique<store::DataKeeper>(table, dir.filePath(QLatin1String(store::kDataFileName)),
                                                store::DataFormat(settings.encoding)),
            false};
}

} // namespace app
