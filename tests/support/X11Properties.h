// What the window manager sees of a window on a real X server: its properties,
// read with xprop (tests/run-on-x.sh has it).
#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

namespace testing {

/// Whether the tests run on a real X server.
inline bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

/// The raw xprop line of `property` on `window`'s X window; empty when there is none.
inline QString xprop(const QWidget *window, const char *property, const char *format = nullptr)
{
    QStringList arguments {QStringLiteral("-id"), QString::number(window->winId())};
    if (format)
        arguments << QStringLiteral("-f") << QLatin1String(property) << QLatin1String(format);
    arguments << QLatin1String(property);
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

/// The window's title as the window manager reads it (_NET_WM_NAME), decoded from
/// its UTF-8 bytes whatever the locale.
inline QString x11Title(const QWidget *window)
{
    const QString line = xprop(window, "_NET_WM_NAME", "8x");
    QByteArray bytes;
    static const QRegularExpression hexByte(QStringLiteral("0x([0-9a-fA-F]{1,2})"));
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
    for (const QRegularExpressionMatch &m : hexByte.globalMatch(line.mid(equals)))
        bytes.append(char(m.captured(1).toInt(nullptr, 16)));
    return QString::fromUtf8(bytes);
}

/// The actions the window manager allows on the window (_NET_WM_ALLOWED_ACTIONS),
/// such as "_NET_WM_ACTION_MAXIMIZE_HORZ".
inline QStringList x11AllowedActions(const QWidget *window)
{
    const QString line = xprop(window, "_NET_WM_ALLOWED_ACTIONS");
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
    QStringList actions = line.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &a : actions)
        a = a.trimmed();
    return actions;
}

} // namespace testing
