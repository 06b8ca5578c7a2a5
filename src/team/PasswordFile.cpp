// The user's password file for libpq (~/.pgpass), where the team login's password is kept.
#include "team/PasswordFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace team {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PasswordFile", text);
}

QString escaped(QString field)
{
    field.replace(u'\\', QStringLiteral("\\\\"));
    field.replace(u':', QStringLiteral("\\:"));
    return field;
}

/// The fields of a line, escapes undone.
QStringList fieldsOf(const QString &line)
{
    QStringList fields {QString()};
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size())
            fields.last() += line[++i];
        else if (line[i] == u':')
            fields << QString();
        else
            fields.last() += line[i];
    }
    return fields;
}

} // namespace

QString passwordFilePath()
{
    const QString given = qEnvironmentVariable("PGPASSFILE");
    return given.isEmpty() ? QDir::home().filePath(QStringLiteral(".pgpass")) : given;
}

bool storePassword(const QString &path, const PasswordEntry &entry, QString *error)
{
    const auto fail = [error, &path](const QString &why) {
        if (error)
            *error = tr("无法把密码保存到 %1：%2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    // A line break would end the line early, and the rest would be read as another.
    for (const QString *field : {&entry.host, &entry.port, &entry.database, &entry.user, &entry.password}) {
        if (field->contains(u'\n') || field->contains(u'\r'))
            return fail(field == &entry.password ? tr("密码中不能有换行。")
                                                 : tr("服务器、端口、数据库和用户名中不能有换行。"));
    }
    const QString host = entry.host.isEmpty() || entry.host.startsWith(u'/') ? QStringLiteral("localhost") : entry.host;
    const QStringList key {host, entry.port, entry.database, entry.user};
    QStringList lines;
    QFile old(path);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            return fail(old.errorString());
        lines = QString::fromUtf8(old.readAll()).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    lines.removeIf([&key](const QString &line) { return !line.startsWith(u'#') && fieldsOf(line).mid(0, 4) == key; });
    QStringList fields;
    for (const QString &f : key)
        fields << escaped(f);
    lines << fields.join(u':') + u':' + escaped(entry.password);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Before a byte of it is written: nobody else ever reads the new file.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(tr("无法设置文件权限"));
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace team
