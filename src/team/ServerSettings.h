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
 * from ~/.pgpass. Where neither the group nor PGSSLMODE names an sslmode, the
 * connection is encrypted: see defaultSslMode().
 */
struct ServerSettings {
    bool enabled = false;
    QString host;
    QString port;
    QString database;
    QString user;
    QString sslmode;

    static ServerSettings load(const QString &iniPath);
    /// The root certificate libpq checks a server's certificate against:
    /// PGSSLROOTCERT, else ~/.postgresql/root.crt (the home libpq takes).
    static QString rootCertificatePath();
    /// The encryption asked for where nothing names one: "verify-full" (encrypted,
    /// the certificate and its name checked) where `rootCertificate` is a file,
    /// else "require" (encrypted, no certificate checked). Never libpq's own
    /// "prefer", which goes on in plain text, unseen, when the server has no TLS.
    static QString defaultSslMode(const QString &rootCertificate = rootCertificatePath());
    /// Writes the group, password-free, leaving the rest of the file alone.
    void save(const QString &iniPath) const;
    /// The keywords for libpq; `password`, when not empty, is passed on too.
    PgConnection::Params connectionParams(const QByteArray &password = {}) const;
};

} // namespace team
