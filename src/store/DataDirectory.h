// Where the program keeps data.xls and its other files.
#pragma once

#include <QString>

namespace store {

/// How the program lies on disk.
enum class Layout {
    Portable, ///< its resources beside the executable: a copy in a folder of its own, or the build tree
    Installed, ///< under a prefix such as /usr: its resources in <prefix>/share/qqcustomers/
};

/// `override` (from --data-dir) when given; otherwise, for a portable copy, the
/// executable's directory when files can be created there; otherwise the user's
/// data directory. An installed program never keeps its data beside its executable,
/// even where it could (root in /usr/bin).
QString resolveDataDirectory(const QString &override, const QString &executableDir, Layout layout,
                             const QString &userDataDir);

/// Where a file dialog for the user's own files (an import, an export) opens while
/// no folder has been chosen in it yet: the user's Documents folder when there is
/// one, else the data directory.
QString documentsOrDataFolder(const QString &dataDirectory);
/// The same, for `documents` as the Documents folder (empty: none known).
QString documentsOrDataFolder(const QString &dataDirectory, const QString &documents);

inline constexpr auto kDataFileName = "data.xls";
inline constexpr auto kSettingsFileName = "settings.ini";

} // namespace store
