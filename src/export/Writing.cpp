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

store::LinkTarget exportTarget(const QString &path)
{
    // A name that is no link keeps its form, so that messages name the file as
    // the user chose it.
    if (!QFileInfo(path).isSymLink())
        return {path, {}};
    return store::followLinks(path);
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
