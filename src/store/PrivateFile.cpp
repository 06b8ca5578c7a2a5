// New files and folders of customer data readable by their owner only; a
// replaced file's mode, owner and group carried over to its replacement.
#include "store/PrivateFile.h"

#include "fileerrors/FileErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

using fileerrors::fileErrorReason;

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

/// Writes all of `size` bytes, through interruptions; false with errno set.
bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, std::size_t(size));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

bool copyBytes(int in, int out)
{
    // A clone shares the blocks on file systems that can (btrfs, XFS): instant.
    if (::ioctl(out, FICLONE, in) == 0)
        return true;
    std::vector<char> buffer(std::size_t(1) << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!writeAll(out, buffer.data(), got))
            return false;
    }
}

} // namespace

bool openSaveFile(QSaveFile &file, QIODevice::OpenMode mode)
{
    // Looked at before QSaveFile makes its temporary file beside it; stat()
    // follows a link, as QSaveFile writes the file a link leads to.
    struct stat before {
    };
    const bool existed
        = ::stat(QFile::encodeName(file.fileName()).constData(), &before) == 0 && S_ISREG(before.st_mode);
    if (!file.open(mode))
        return false;
    const int fd = file.handle();
    mode_t wanted = kPrivateFileMode;
    if (existed) {
        // Qt gives the new file the old one's mode, but makes it ours: a data file
        // of another user (saved by root) or of a shop's shared group would be
        // taken from them. Owner and group first: a change of owner clears bits.
        if ((before.st_uid != ::geteuid() || before.st_gid != ::getegid())
            && ::fchown(fd, before.st_uid, before.st_gid) != 0) {
            // Not root: the group at least, where this user belongs to it; else
            // the file stays ours, and the save goes on.
            [[maybe_unused]] const int kept = ::fchown(fd, uid_t(-1), before.st_gid);
        }
        wanted = before.st_mode & 0777;
    }
    if (::fchmod(fd, wanted) != 0) {
        const int err = errno;
        file.cancelWriting();
        errno = err;
        return false;
    }
    return true;
}

bool copyPrivately(const QString &from, const QString &to, QString *error)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        setError(error, fileErrorReason(errno));
        return false;
    }
    struct stat st {
    };
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        setError(error, QCoreApplication::translate("PrivateFile", "这不是普通文件"));
        return false;
    }
    const QByteArray target = QFile::encodeName(to);
    // O_EXCL: never through a link or over a file someone put there meanwhile.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        setError(error, fileErrorReason(err));
        return false;
    }
    // The copy must be on the disk before a save replaces what it copied.
    bool ok = copyBytes(in, out) && ::fsync(out) == 0;
    int err = errno;
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    ::close(in);
    if (!ok) {
        ::unlink(target.constData());
        setError(error, fileErrorReason(err));
    }
    return ok;
}

bool createPrivateFile(const QString &path)
{
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    return true;
}

bool makePrivateFolder(const QString &path)
{
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !QDir().mkpath(parent))
        return false;
    if (::mkdir(QFile::encodeName(folder).constData(), kPrivateFolderMode) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(folder).isDir();
}

void restrictToOwner(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {
    };
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::chmod(native.constData(), st.st_mode & 0700);
}

} // namespace store
