// Team mode's start: the server's list, or the local copy when the server is away.
#pragma once

#include "store/ChangeKeeper.h"

#include <QString>

#include <memory>

namespace platform {
class MessageBoxes;
}
namespace store {
struct AppSettings;
class CustomerTable;
} // namespace store
namespace team {
struct ServerSettings;
}

namespace app {

/// The local cache of the team's list, in the data directory.
QString teamCachePath(const QString &dataDirectory);

/// Who keeps the table's changes in team mode, or nobody: the user chose 退出.
struct TeamStart {
    std::unique_ptr<store::ChangeKeeper> keeper;
    bool quit = false;
};

/**
 * Connects to the team's server and reads its customers into `table`. When the
 * server cannot be reached, the user is asked: 重试 tries again, 只读打开本地副本
 * opens the list this machine saw last (read-only; where there is none, the user
 * is told and asked again), 退出 ends the start. On an empty database the user is
 * offered to upload the data directory's data.xls first, as one step.
 */
TeamStart openTeamKeeper(store::CustomerTable &table, const QString &dataDirectory, const team::ServerSettings &server,
                         const store::AppSettings &settings, platform::MessageBoxes &boxes);

/**
 * Who keeps the customers, as settings.ini says: without `[team] enabled=true`
 * the data file (its keeper made but not yet read: the window reads it and tells
 * what it found), and nothing of team mode runs; with it, the team's server
 * (openTeamKeeper()). A `readOnly` reason (the data directory cannot be written)
 * opens the data file read-only; the team's server keeps its list all the same.
 */
TeamStart chooseKeeper(store::CustomerTable &table, const QString &dataDirectory, const store::AppSettings &settings,
                       platform::MessageBoxes &boxes, const QString &readOnly = {});

} // namespace app
