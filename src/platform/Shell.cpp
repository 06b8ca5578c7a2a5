// The shell through Qt's desktop services and QProcess.
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QProcess>

namespace platform {

bool DesktopShell::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool DesktopShell::startProgram(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace platform
