// The autostart entry.
#include "platform/Autostart.h"

#include "fileerrors/FileErrors.h"
#include "platform/MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Autostart", text);
}

/// One argument of the Exec key. Arguments with a blank or a character the
/// desktop gives a meaning are quoted; inside quotes ", `, $ and \ take a
/// backslash. A "%" is a field code unless doubled.
QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString text = argument;
    text.replace(QLatin1Char('%'), QLatin1String("%%"));
    const bool quoted
        = text.isEmpty() || std::any_of(text.cbegin(), text.cend(), [](QChar c) { return reserved.contains(c); });
    if (!quoted)
        return text;
    QString inQuotes;
    for (const QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            inQuotes += QLatin1Char('\\');
        inQuotes += c;
    }
    return QLatin1Char('"') + inQuotes + QLatin1Char('"');
}

bool hasControlCharacter(const QStringList &command)
{
    for (const QString &argument : command)
        for (const QChar c : argument)
            if (c.category() == QChar::Other_Control)
                return true;
    return false;
}

} // namespace

QString Autostart::filePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("autostart/qqcustomers.desktop"));
}

bool Autostart::isOn()
{
    return QFileInfo::exists(filePath());
}

QString Autostart::execValue(const QStringList &command)
{
    QStringList words;
    for (const QString &argument : command)
        words << execArgument(argument);
    // The key's value is a string of the desktop entry, where a backslash is
    // written twice; the quoting above is read after that.
    return words.join(QLatin1Char(' ')).replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

QByteArray Autostart::entryText(const QStringList &command)
{
    const QStringList lines {
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=") + applicationTitle(),
        QStringLiteral("Comment=") + tr("登录时启动，按时提醒客户"),
        QStringLiteral("Exec=") + execValue(command),
        QStringLiteral("Icon=qqcustomers"),
        QStringLiteral("Terminal=false"),
        QStringLiteral("X-GNOME-Autostart-enabled=true"),
    };
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

bool Autostart::turnOn(const QStringList &command, QString *error)
{
    // A line break in a path cannot stand in the entry: it would end the key.
    if (command.isEmpty() || hasControlCharacter(command)) {
        *error = tr("程序或数据目录的路径中含有换行等控制字符，无法写入启动项。");
        return false;
    }
    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder)) {
        *error = tr("无法创建文件夹 %1：%2").arg(QDir::toNativeSeparators(folder), fileerrors::fileErrorReason(errno));
        return false;
    }
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText(command)) < 0 || !file.commit()) {
        *error = tr("无法写入 %1：%2")
                     .arg(QDir::toNativeSeparators(path), fileerrors::fileErrorReason(errno, file.errorString()));
        return false;
    }
    return true;
}

bool Autostart::turnOff(QString *error)
{
    const QString path = filePath();
    QFile file(path);
    if (!file.exists())
        return true;
    errno = 0;
    if (file.remove())
        return true;
    *error = tr("无法删除 %1：%2")
                 .arg(QDir::toNativeSeparators(path), fileerrors::fileErrorReason(errno, file.errorString()));
    return false;
}

} // namespace platform
