// Where the program's own files (help text, reminder sound) lie: beside the
// executable in a portable copy or the build tree, in <prefix>/share/qqcustomers/
// when installed.
#pragma once

#include <QString>

namespace platform {

/// <exe dir>/../share/qqcustomers, the resource directory of an installed program.
QString installedResourceDirectory(const QString &executableDir);

/// Whether the program at `executableDir` is installed (under /usr, /usr/local, ...):
/// its resource directory ../share/qqcustomers/ exists.
bool isInstalledLayout(const QString &executableDir);

/// The resource `name` beside the executable, else in the installed resource
/// directory; empty when neither has it. `executableDir` defaults to the program's.
QString findResource(const QString &name, const QString &executableDir = {});

} // namespace platform
