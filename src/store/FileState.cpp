// File identities from stat(), and XXH3-128 over a file's bytes.
#include "store/FileState.h"

#include <QFile>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace store {

QString ContentHash::toHex() const
{
    return QStringLiteral("%1%2").arg(high, 16, 16, QLatin1Char('0')).arg(low, 16, 16, QLatin1Char('0'));
}

struct ContentHasher::State {
    XXH3_state_t xxh;
};

ContentHasher::ContentHasher()
    : m_state(std::make_unique<State>())
{
    XXH3_128bits_reset(&m_state->xxh);
}

ContentHasher::~ContentHasher() = default;

void ContentHasher::add(const void *data, qint64 size)
{
    if (size > 0)
        XXH3_128bits_update(&m_state->xxh, data, std::size_t(size));
}

ContentHash ContentHasher::result() const
{
    const XXH128_hash_t h = XXH3_128bits_digest(&m_state->xxh);
    return {h.high64, h.low64};
}

ContentHash ContentHasher::of(const void *data, qint64 size)
{
    const XXH128_hash_t h = XXH3_128bits(data, std::size_t(std::max<qint64>(size, 0)));
    return {h.high64, h.low64};
}

namespace {

FileIdentity fromStat(const struct stat &st)
{
    FileIdentity id;
    id.type = S_ISREG(st.st_mode) ? FileIdentity::Type::Regular : FileIdentity::Type::Other;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

} // namespace

FileIdentity identityOf(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {
    };
    if (::stat(native.constData(), &st) == 0)
        return fromStat(st);
    // Not there, or not to be reached (its folder gone, or no permission): no
    // file that anyone could compare; a save there fails with its own reason.
    // A link whose target is gone is something in the name's place all the same.
    FileIdentity id;
    id.danglingLink = errno == ENOENT && ::lstat(native.constData(), &st) == 0;
    return id;
}

FileIdentity identityOfOpenFile(int fd)
{
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        return {FileIdentity::Type::Other};
    return fromStat(st);
}

std::optional<ContentHash> hashFile(const QString &path, FileIdentity *identity)
{
    const QByteArray native = QFile::encodeName(path);
    // Never waits: a pipe or a device in the file's place would block open().
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (identity)
            *identity = identityOf(path);
        return std::nullopt;
    }
    const FileIdentity before = identityOfOpenFile(fd);
    if (identity)
        *identity = before;
    if (!before.isRegular()) {
        ::close(fd);
        return std::nullopt;
    }
    ContentHasher hasher;
    std::vector<char> chunk(std::size_t(1) << 20);
    qint64 total = 0;
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        hasher.add(chunk.data(), got);
        total += got;
    }
    const FileIdentity after = identityOfOpenFile(fd);
    ::close(fd);
    // The bytes read are the file's only when nothing wrote to it meanwhile, and
    // the name still leads to it.
    if (!ok || after != before || total != before.size || identityOf(path) != before)
        return std::nullopt;
    return hasher.result();
}

} // namespace store
