// Where the team's server is: the [team] group of settings.ini.
#include "team/ServerSettings.h"

#include "store/PrivateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <pwd.h>
#include <unistd.h>

namespace team {

ServerSettings ServerSettings::load(const QString &iniPath)
{
    ServerSettings s;
    const QFileInfo info(iniPath);
    if (!info.isFile())
        return s;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("team"));
    s.enabled = ini.value(QStringLiteral("enabled"), false).toBool();
    s.host = ini.value(QStringLiteral("host")).toString();
    s.port = ini.value(QStringLiteral("port")).toString();
    s.database = ini.value(QStringLiteral("database")).toString();
    s.user = ini.value(QStringLiteral("user")).toString();
    s.sslmode = ini.value(QStringLiteral("sslmode")).toString();
    return s;
}

QString ServerSettings::rootCertificatePath()
{
    if (qEnvironmentVariableIsSet("PGSSLROOTCERT"))
        return qEnvironmentVariable("PGSSLROOTCERT");
    // libpq finds the home in the password database, not in $HOME.
    const passwd *user = getpwuid(geteuid());
    const QString home = user && user->pw_dir ? QString::fromLocal8Bit(user->pw_dir) : QDir::homePath();
    return QDir(home).filePath(QStringLiteral(".postgresql/root.crt"));
}

QString ServerSettings::defaultSslMode(const QString &rootCertificate)
{
    return QFileInfo(rootCertificate).isFile() ? QStringLiteral("verify-full") : QStringLiteral("require");
}

void ServerSettings::save(const QString &iniPath) const
{
    // A settings file made here is the owner's alone: QSettings keeps the mode
    // of the file it rewrites.
    store::createPrivateFile(iniPath);
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("team"));
    ini.setValue(QStringLiteral("enabled"), enabled);
    const auto put = [&ini](const QString &key, const QString &value) {
        if (value.isEmpty())
            ini.remove(key);
        else
            ini.setValue(key, value);
    };
    put(QStringLiteral("host"), host);
    put(QStringLiteral("port"), port);
    put(QStringLiteral("database"), database);
    put(QStringLiteral("user"), user);
    put(QStringLiteral("sslmode"), sslmode);
    ini.remove(QStringLiteral("password")); // never kept here, whoever wrote it
}

PgConnection::Params ServerSettings::connectionParams(const QByteArray &password) const
{
    PgConnection::Params params;
    const auto add = [&params](const char *key, const QString &value) {
        if (!value.isEmpty())
            params.emplace_back(QByteArray(key), value.toUtf8());
    };
    add("host", host);
    add("port", port);
    add("dbname", database);
    add("user", user);
    // libpq's own default, "prefer", connects in plain text where the server has
    // no TLS, with no sign of it: the program asks for encryption unless told not to.
    add("sslmode", !sslmode.isEmpty() || !qEnvironmentVariableIsEmpty("PGSSLMODE") ? sslmode : defaultSslMode());
    if (!password.isEmpty())
        params.emplace_back(QByteArray("password"), password);
    // A server that does not answer within this is reported, not waited for.
    params.emplace_back(QByteArray("connect_timeout"), QByteArray("5"));
    // A cable pulled or a NAS switched off shows as a broken connection within
    // seconds, not after the system's two hours.
    params.emplace_back(QByteArray("keepalives_idle"), QByteArray("10"));
    params.emplace_back(QByteArray("keepalives_interval"), QByteArray("5"));
    params.emplace_back(QByteArray("keepalives_count"), QByteArray("3"));
    return params;
}

} // namespace team
