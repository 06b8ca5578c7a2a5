// The resource lookup.
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

// Looks for a resource beside the executable first and then in the installed share directory, both
// derived from the executable's directory, so a copy beside the program wins over an installed
// one.
QString installedResourceDirectory(const QString &executableDir)
{
    // QQC_RESOURCES_FROM_BIN: the install's share/qqcustomers relative to its bin/.
    return QDir::cleanPath(QDir(executableDir).filePath(QStringLiteral(QQC_RESOURCES_FROM_BIN)));
}

bool isInstalledLayout(const QString &executableDir)
{
    // With an empty directory the path would be resolved against the working directory, so it
    // counts as not installed.
    return !executableDir.isEmpty() && QFileInfo(installedResourceDirectory(executableDir)).isDir();
}

QString findResource(const QString &name, const QString &executableDir)
{
    const QString exeDir = executableDir.isEmpty() ? QCoreApplication::applicationDirPath() : executableDir;
    for (const QString &dir : {exeDir, installedResourceDirectory(exeDir)}) {
        const QString path = QDir(dir).filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace platform
