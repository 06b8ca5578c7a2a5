// What a file holds, as this run last read or wrote it: its identity and a hash of its bytes.
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace store {

/// A 128-bit hash of a file's bytes (XXH3-128): not for secrets, only to tell
/// whether two files hold the same bytes.
struct ContentHash {
    quint64 high = 0;
    quint64 low = 0;

    friend bool operator==(const ContentHash &, const ContentHash &) = default;
    /// 32 hexadecimal digits, for logs and tests.
    QString toHex() const;
};

/// Hashes bytes as they come, in any number of pieces.
class ContentHasher final
{
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher &) = delete;
    ContentHasher &operator=(const ContentHasher &) = delete;

    void add(const void *data, qint64 size);
    /// The hash of everything added so far.
    ContentHash result() const;
    static ContentHash of(const void *data, qint64 size);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/**
 * A file as the system names it (links followed): which file it is (device and
 * inode), its size and its modification and change times to the nanosecond. Two
 * equal identities are the same bytes unless something wrote within the same
 * tick of the file system's clock; a changed one may still hold the same bytes
 * (touched, or hard-linked, which changes the change time), which the hash tells.
 */
struct FileIdentity {
    enum class Type { Missing, Regular, Other };
    Type type = Type::Missing;
    /// The name is a link whose target is not there.
    bool danglingLink = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool exists() const { return type != Type::Missing || danglingLink; }
    bool isRegular() const { return type == Type::Regular; }
    bool sameFile(const FileIdentity &other) const
    {
        return isRegular() && other.isRegular() && device == other.device && inode == other.inode;
    }
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

/// The identity of the file at `path` now.
FileIdentity identityOf(const QString &path);
/// The identity of an open file.
FileIdentity identityOfOpenFile(int fd);

/**
 * Reads the file at `path` and hashes its bytes, never waiting on a pipe or a
 * device in its place. Only when the file's identity was the same before and
 * after the reading is the hash the file's; otherwise (it changed meanwhile, it
 * is no regular file, it cannot be read) nothing. `identity`, when given, gets
 * the identity the hash belongs to (or what was found).
 */
std::optional<ContentHash> hashFile(const QString &path, FileIdentity *identity = nullptr);

/// What the data file holds, as this run last read or wrote it.
struct FileState {
    FileIdentity identity;
    /// Unknown when it could not be taken (the file changed while it was read).
    std::optional<ContentHash> hash;
};

} // namespace store
