// The data file's lock: a kernel lock on an open file, gone with its process.
#include "store/DataLock.h"

#include "fileerrors/FileErrors.h"
#include "store/LinkTarget.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

using fileerrors::fileErrorReason;

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DataLock", text);
}

} // namespace

DataLock::~DataLock()
{
    unlock();
}

namespace {

/// Why this user may not make files in `folder`; empty when it may (or when the
/// folder is not there, which the lock tells better).
QString whyNotWritable(const QString &folder)
{
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) == 0)
        return {};
    const int err = errno;
    if (err != EACCES && err != EPERM && err != EROFS)
        return {};
    return tr("不能在数据目录 %1 中写入：%2").arg(QDir::toNativeSeparators(folder), fileErrorReason(err));
}

} // namespace

DataLock::Result DataLock::lock(const QString &dataFilePath)
{
    unlock();
    // The lock lies beside the file the data file's name leads to, so that every
    // name of one file shares one lock. A chain of links that leads nowhere is no
    // file to keep customers in.
    const LinkTarget target = followLinks(dataFilePath);
    if (!target.ok()) {
        m_path.clear();
        m_error = target.error;
        return Result::Failed;
    }
    m_path = target.path + QStringLiteral(".lock");
    m_error = whyNotWritable(QFileInfo(m_path).absolutePath());
    if (!m_error.isEmpty())
        return Result::ReadOnly;
    const QByteArray native = QFile::encodeName(m_path);
    // A copy that ends removes the lock file while it holds the lock; one that
    // opened the file just before that holds a lock on a file no longer in the
    // folder, and must try again with the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        int err = errno;
        if (fd < 0 && (err == EACCES || err == EPERM || err == EROFS)) {
            // One left behind that cannot be written still locks as well.
            fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0 && errno != ENOENT)
                err = errno;
            if (fd < 0 && errno == ENOENT) {
                // None there, and none can be made although the folder says it
                // may be written (a file system that answers otherwise).
                m_error = tr("不能在数据目录 %1 中建立文件：%2")
                              .arg(QDir::toNativeSeparators(QFileInfo(m_path).absolutePath()), fileErrorReason(err));
                return Result::ReadOnly;
            }
        }
        if (fd < 0) {
            m_error = tr("无法建立锁文件 %1：%2").arg(QDir::toNativeSeparators(m_path), fileErrorReason(err));
            return Result::Failed;
        }
        struct stat opened {
        };
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            m_error = tr("锁文件 %1 不是普通文件，请把它移走").arg(QDir::toNativeSeparators(m_path));
            return Result::Failed;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int lockErr = errno;
            ::close(fd);
            if (lockErr == EWOULDBLOCK)
                return Result::HeldByOther;
            m_error = tr("无法锁定 %1：%2").arg(QDir::toNativeSeparators(m_path), fileErrorReason(lockErr));
            return Result::Failed;
        }
        struct stat named {
        };
        if (::stat(native.constData(), &named) != 0 || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        // For a person who looks, in the form other lock files have. What stood in
        // the file before does not matter; neither does a failure to write it.
        const QByteArray owner = QByteArray::number(qint64(getpid())) + '\n'
            + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
        if (ftruncate(fd, 0) == 0)
            (void)!::write(fd, owner.constData(), std::size_t(owner.size()));
        return Result::Locked;
    }
    m_error = tr("无法锁定 %1：锁文件不断被别的程序替换").arg(QDir::toNativeSeparators(m_path));
    return Result::Failed;
}

void DataLock::unlock()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so no other copy can lock this file meanwhile and
    // lose it to the removal.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace store
