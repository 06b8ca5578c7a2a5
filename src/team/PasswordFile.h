// The user's password file for libpq (~/.pgpass), where the team login's password is kept.
#pragma once

#include <QString>

namespace team {

/// Where libpq looks for passwords: PGPASSFILE, else ~/.pgpass.
QString passwordFilePath();

/// One line of the file: host, port, database, user and password.
struct PasswordEntry {
    QString host;
    QString port;
    QString database;
    QString user;
    QString password;
};

/**
 * Puts `entry` into the password file at `path`, in place of a line for the same
 * host, port, database and user; every other line (comments too) stays as it
 * was. The file is written whole beside the old one and renamed over it, readable
 * and writable by its owner only (libpq ignores a file others may read). A host
 * given as a socket directory is written "localhost", as libpq matches it. False
 * with a Chinese reason in `error`.
 */
bool storePassword(const QString &path, const PasswordEntry &entry, QString *error);

} // namespace team
