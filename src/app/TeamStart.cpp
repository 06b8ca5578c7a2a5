// Team mode's start: the server's list, or the local copy when the server is away.
#include "app/TeamStart.h"

#include "platform/MessageBoxes.h"
#include "platform/Widgets.h"
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DataFile.h"
#include "store/DataKeeper.h"
#include "store/Settings.h"
#include "team/LocalCache.h"
#include "team/LocalCopyKeeper.h"
#include "team/ServerErrors.h"
#include "team/ServerKeeper.h"
#include "team/ServerSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

namespace app {

namespace {

QString tr(const char *text)
{
    // A free function has no class to lend its texts a context, so "TeamStart" is named here; a
    // text with no translation under that context comes back as it was written.
    return QCoreApplication::translate("TeamStart", text);
}

} // namespace

QString teamCachePath(const QString &dataDirectory)
{
    // Only joins the path: whether a copy exists there is found out when LocalCache::read() tries
    // it.
    return QDir(dataDirectory).filePath(QStringLiteral("team-cache.xls"));
}

namespace {

/// The first start on an empty database: the data file of this machine may
/// become the team's list, in one step (all or nothing).
void offerFirstUpload(team::ServerKeeper &keeper, const QString &dataDirectory, const store::AppSettings &settings,
                      platform::MessageBoxes &boxes)
{
    const QString dataFile = QDir(dataDirectory).filePath(QLatin1String(store::kDataFileName));
    // A refusal is not recorded here, so while the server's list stays empty and the data file has
    // customers, the next start asks again.
    if (keeper.isReadOnly() || !QFileInfo(dataFile).isFile() || keeper.serverRowCount() != 0)
        return;
    // A table of its own, so that a file that cannot be read, or an upload the user declines,
    // leaves the keeper's table as it was.
    store::CustomerTable rows;
    const store::LoadResult read = store::LoadDataFile(rows, dataFile, store::DataFormat(settings.encoding));
    if (!read.ok() || rows.rowCount() == 0)
        return;
    const QString title = platform::applicationTitle();
    // The count goes in first: digits bring no new place marker, so a "%" in the path, filled in
    // last, stays as it is.
    if (!boxes.confirm(nullptr, tr("提示"),
                       tr("团队数据库里还没有客户。\n\n"
                          "要把这台电脑上的客户数据文件（%1 位客户）上传到团队数据库吗？\n%2\n\n"
                          "上传一次完成：要么全部上传，要么一条也不上传；这个文件本身不会改变。")
                           .arg(rows.rowCount())
                           .arg(QDir::toNativeSeparators(dataFile))))
        return;
    // The null QString leaves out the cancel button, and the range 0 to 0 shows a busy bar, as no
    // progress is counted.
    QProgressDialog progress(tr("正在上传 %1 位客户到团队数据库…").arg(rows.rowCount()), QString(), 0, 0);
    progress.setObjectName(QStringLiteral("uploadProgress"));
    progress.setWindowTitle(title);
    progress.setMinimumWidth(platform::kProgressBoxWidth);
    progress.setMinimumDuration(0);
    progress.show();
    QString error;
    const bool sent = keeper.uploadFrom(rows, &error);
    progress.close();
    // That the database is still empty after a failure rests on uploadFrom() sending everything or
    // nothing.
    if (sent)
        boxes.information(nullptr, title, tr("已把 %1 位客户上传到团队数据库。").arg(rows.rowCount()));
    else
        boxes.warning(nullptr, title, error + tr("\n\n团队数据库仍然是空的，可以以后再用“导入…”上传。"));
}

} // namespace

TeamStart openTeamKeeper(store::CustomerTable &table, const QString &dataDirectory, const team::ServerSettings &server,
                         const store::AppSettings &settings, platform::MessageBoxes &boxes)
{
    const QString cachePath = teamCachePath(dataDirectory);
    const QString title = platform::applicationTitle();
    for (;;) {
        // Each attempt gets a new keeper, and a failed one goes when its pass ends. It is declared
        // before the box, so the box, whose signal is connected to it, is destroyed first.
        auto keeper = std::make_unique<team::ServerKeeper>(table, server.connectionParams());
        QString error;
        // The connection and the first read are the worker's: this box shows while
        // they take more than a moment, and 取消 ends them.
        QProgressDialog opening(tr("正在连接团队数据库，读取客户资料…"), tr("取消"), 0, 0);
        opening.setObjectName(QStringLiteral("frmTeamOpening"));
        opening.setWindowTitle(title);
        opening.setMinimumWidth(platform::kProgressBoxWidth);
        opening.setMinimumDuration(500);
        QObject::connect(&opening, &QProgressDialog::canceled, keeper.get(), &team::ServerKeeper::cancelOpen);
        const bool opened = keeper->open(&error);
        // QProgressDialog emits canceled() when it is closed too; still connected, close() would
        // call cancelOpen() on a keeper that has just opened.
        opening.disconnect(keeper.get()); // closing the box is no 取消
        opening.close();
        if (opened) {
            // Only an open keeper is given the cache path; a failed attempt leaves there the copy
            // that may be read below.
            offerFirstUpload(*keeper, dataDirectory, settings, boxes);
            keeper->keepLocalCopy(cachePath);
            return {std::move(keeper), false};
        }
        // The reason in Chinese; libpq's own words behind the box's details.
        const team::ServerError reason = team::ServerError::split(error);
        // Both values go in with one arg() call, so a "%1" inside the server's message is not
        // taken for a marker.
        const QString text = tr("无法打开%1。\n\n%2\n\n"
                                "请检查网络和服务器后点“重试”；"
                                "也可以只读打开这台电脑上次保存的本地副本，或者退出。")
                                 .arg(keeper->location(), reason.text);
        const QMessageBox::StandardButton answer
            = boxes.chooseWithDetails(nullptr, QMessageBox::Warning, title, text, reason.details,
                                      {{QMessageBox::Retry, tr("重试")},
                                       {QMessageBox::Open, tr("只读打开本地副本")},
                                       {QMessageBox::Close, tr("退出")}},
                                      QMessageBox::Retry);
        if (answer == QMessageBox::Retry)
            continue;
        // Any answer but the two handled ends the start. The keeper is then null, so the caller
        // must test quit before using it.
        if (answer != QMessageBox::Open)
            return {nullptr, true};
        QString why;
        if (team::LocalCache::read(table, cachePath, &why))
            return {std::make_unique<team::LocalCopyKeeper>(cachePath), false};
        // After this warning the loop connects again; the three choices return only if that
        // attempt fails as well.
        boxes.warning(nullptr, title, tr("无法打开本地副本：%1\n%2").arg(QDir::toNativeSeparators(cachePath), why));
    }
}

TeamStart chooseKeeper(store::CustomerTable &table, const QString &dataDirectory, const store::AppSettings &settings,
                       platform::MessageBoxes &boxes, const QString &readOnly)
{
    const QDir dir(dataDirectory);
    const team::ServerSettings server
        = team::ServerSettings::load(dir.filePath(QLatin1String(store::kSettingsFileName)));
    if (server.enabled)
        return openTeamKeeper(table, dataDirectory, server, settings, boxes);
    auto keeper = std::make_unique<store::DataKeeper>(table, dir.filePath(QLatin1String(store::kDataFileName)),
                                                      store::DataFormat(settings.encoding));
    // An empty reason means the directory can be written; any other text is handed on as the
    // reason for refusing changes.
    if (!readOnly.isEmpty())
        keeper->setReadOnly(readOnly);
    return {std::move(keeper), false};
}

} // namespace app
