// Where the program keeps data.xls and its other files.
#pragma once

#include <QString>

namespace store {

/// `override` (from --data-dir) when given; otherwise the executable's directory
/// when it is writable (a portable install); otherwise the user's data directory.
QString resolveDataDirectory(const QString &override, const QString &executableDir, const QString &userDataDir);

inline constexpr auto kDataFileName = "data.xls";
inline constexpr auto kSettingsFileName = "settings.ini";

} // namespace store
