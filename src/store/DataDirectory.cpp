// The data directory rule.
#include "store/DataDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace store {

namespace {

// The probe file exists only during the call: QTemporaryFile removes it when it goes out of scope.
bool canCreateFilesIn(const QString &dir)
{
    // Access bits alone can mislead (read-only mounts, root); try it.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".write-test-XXXXXX")));
    return QFileInfo(dir).isDir() && probe.open();
}

} // namespace

QString resolveDataDirectory(const QString &override, const QString &executableDir, Layout layout,
                             const QString &userDataDir)
{
    // A relative override is resolved against the current working directory, and is returned
    // without checking that it exists or is writable.
    if (!override.isEmpty())
        return QDir(override).absolutePath();
    // The layout is tested first, so an installed program never creates a probe file beside its
    // executable.
    if (layout == Layout::Portable && !executableDir.isEmpty() && canCreateFilesIn(executableDir))
        return QDir(executableDir).absolutePath();
    return QDir(userDataDir).absolutePath();
}

QString documentsOrDataFolder(const QString &dataDirectory)
{
    return documentsOrDataFolder(dataDirectory, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString documentsOrDataFolder(const QString &dataDirectory, const QString &documents)
{
    // A Documents path that is set but missing on disk also falls back to the data directory.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : dataDirectory;
}

} // namespace store
