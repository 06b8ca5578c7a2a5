// Starting the program when the user logs in to the desktop.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

/**
 * The desktop's autostart entry for this program:
 * $XDG_CONFIG_HOME/autostart/qqcustomers.desktop (~/.config when the variable is
 * unset or not an absolute path). The entry exists or it does not; nothing else
 * is kept about it.
 */
class Autostart final
{
public:
    /// Where the entry is.
    static QString filePath();
    static bool isOn();
    /// Writes the entry that starts `command` (the program, then its arguments)
    /// at login. False with the reason in Chinese in `error`.
    static bool turnOn(const QStringList &command, QString *error);
    /// Removes the entry; there being none is fine.
    static bool turnOff(QString *error);

    /// The entry's text.
    static QByteArray entryText(const QStringList &command);
    /// `command` as the Exec key's value: every argument that needs it quoted and
    /// escaped, as the desktop reads it back word for word.
    static QString execValue(const QStringList &command);
};

} // namespace platform
