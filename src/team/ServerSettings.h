// Where the team's server is: the [team] group of settings.ini.
#pragma once

#include "team/PgConnection.h"

#include <QString>

namespace team {

/**
 * `[team] enabled=true` starts team mode; host, port, database, user and sslmode
 * are taken from the group where given, else libpq takes them from its
 * environment variables and ~/.pgpass as psql does. A password is never read from
 * the settings: it comes from the desktop's keyring (handed in by the caller) or
 * from ~/.pgpass.
 */
struct ServerSettings {
    bool enabled = false;
    QString host;
    QString port;
    QString database;
    QString user;
    QString sslmode;

    static ServerSettings load(const QString &iniPath);
    /// Writes the group, password-free, leaving the rest of the file alone.
    void save(const QString &iniPath) const;
    /// The keywords for libpq; `password`, when not empty, is passed on too.
    PgConnection::Params connectionParams(const QByteArray &password = {}) const;
};

} // namespace team
