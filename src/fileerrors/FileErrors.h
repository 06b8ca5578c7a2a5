// Why a file could not be read or written, in words the user can act on.
#pragma once

#include <QString>

namespace fileerrors {

/**
 * The reason for a failed file operation, from the `errno` value the system gave:
 * the usual causes (a full disk, no permission, a read-only disk, a file too
 * large, a missing folder) in Chinese, anything else in the system's own words
 * (`systemText` when given, else the system's text for the value).
 */
QString fileErrorReason(int errnoValue, const QString &systemText = {});

} // namespace fileerrors
