// Files and folders of customer data and settings: new ones are their owner's alone.
#pragma once

#include <QIODevice>
#include <QString>

class QSaveFile;

namespace store {

/// The mode of a file the program makes for customer data or settings.
inline constexpr unsigned kPrivateFileMode = 0600;
/// The mode of a folder the program makes for them.
inline constexpr unsigned kPrivateFolderMode = 0700;

/**
 * Opens `file` for writing. The file it writes takes over what the file it
 * replaces has (links followed): its mode, and its owner and group where the
 * system lets this process give them (root may; anyone may keep a group they
 * belong to), so that a data file a shop shares on purpose stays shared. Where
 * there is no file yet, the new one is readable and writable by its owner only,
 * whatever the umask. False as QSaveFile::open() is, errno and the error string
 * telling why.
 */
bool openSaveFile(QSaveFile &file, QIODevice::OpenMode mode);

/**
 * Copies the file at `from` to `to`, which must not exist yet, as a new file
 * readable by its owner only; cloned where the file system can, and on the disk
 * before this returns. False with the reason in `error`, nothing left at `to`.
 */
bool copyPrivately(const QString &from, const QString &to, QString *error = nullptr);

/**
 * Makes an empty file at `path`, readable by its owner only, when there is
 * nothing there: for a file that a writer such as QSettings then fills, which
 * keeps the mode of the file it replaces. An existing file is left as it is.
 */
bool createPrivateFile(const QString &path);

/**
 * Makes the folder `path` with any missing folders above it. The folder itself,
 * when made here, is its owner's alone; one that exists keeps its mode.
 */
bool makePrivateFolder(const QString &path);

/// Takes every right of others and of the group from the existing file at
/// `path`: for a file of the program's own that nobody else is to read.
void restrictToOwner(const QString &path);

} // namespace store
