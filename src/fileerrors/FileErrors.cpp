// Chinese reasons for the usual file errors.
#include "fileerrors/FileErrors.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace fileerrors {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FileErrors", text);
}

} // namespace

// A code listed here decides alone: ENOSPC gives the full-disk text even when systemText is set,
// which counts only in the default case.
QString fileErrorReason(int errnoValue, const QString &systemText)
{
    switch (errnoValue) {
    case ENOSPC:
    case EDQUOT:
        return tr("磁盘空间已满");
    case EACCES:
    case EPERM:
        return tr("没有权限");
    case EROFS:
        return tr("磁盘或文件夹是只读的");
    case EFBIG:
        return tr("文件太大，超过了系统允许的大小");
    case ENOENT:
    case ENOTDIR:
        return tr("文件夹不存在");
    case EISDIR:
        return tr("这是一个文件夹，不是文件");
    case ENOMEM:
        return tr("内存不足");
    default:
        break;
    }
    // With errnoValue 0 strerror is not asked, since it would describe success; 0 with an empty
    // systemText therefore ends as “未知错误”. strerror answers in the locale's encoding, hence
    // fromLocal8Bit.
    const QString system = !systemText.isEmpty() ? systemText
        : errnoValue != 0                        ? QString::fromLocal8Bit(std::strerror(errnoValue))
                                                 : QString();
    return system.isEmpty() ? tr("未知错误") : tr("系统错误：%1").arg(system);
}

} // namespace fileerrors
