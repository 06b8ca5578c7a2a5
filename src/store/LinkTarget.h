// Where a path leads once its symbolic links are followed.
#pragma once

#include <QString>

namespace store {

/**
 * The file a write through a path really writes: every symbolic link on the way
 * followed, in the folders as in the name, the way the system follows them. A
 * last link whose target does not exist yet leads to that target's path. A chain
 * that comes back to itself, or that is longer than the system follows, leads
 * nowhere: `path` is then empty and `error` says why, for the user.
 */
struct LinkTarget {
    QString path;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

/// The system follows at most this many links in one path.
inline constexpr int kMaxLinkHops = 40;

LinkTarget followLinks(const QString &path);

} // namespace store
