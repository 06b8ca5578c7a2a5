// What the writers share: which file they replace, and why they fail.
#include "export/Writing.h"

#include "fileerrors/FileErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace exporting {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("exporting", text);
}

} // namespace

QString exportTarget(const QString &path)
{
    // As QSaveFile resolves a link for the data file: a chain of links is followed
    // to its end, even where that file does not exist yet.
    QFileInfo file(path);
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? path : file.filePath();
}

QString replaceRefusal(const QString &target)
{
    const QFileInfo file(target);
    if (!file.exists())
        return {};
    if (file.isDir())
        return fileerrors::fileErrorReason(EISDIR);
    if (!file.isWritable())
        return tr("文件“%1”是只读的，不能替换").arg(QDir::toNativeSeparators(file.absoluteFilePath()));
    return {};
}

QString cannotCreateReason(const QString &path, int errnoValue, const QString &systemText)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        return tr("文件夹“%1”不存在").arg(QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isWritable())
        return tr("没有在文件夹“%1”中写入的权限").arg(QDir::toNativeSeparators(folder.filePath()));
    return tr("无法创建文件：%1").arg(fileerrors::fileErrorReason(errnoValue, systemText));
}

QString writeFailedReason(int errnoValue, const QString &systemText)
{
    return tr("写入失败：%1").arg(fileerrors::fileErrorReason(errnoValue, systemText));
}

} // namespace exporting
