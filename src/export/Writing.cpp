// The writers' shared reasons for a failure.
#include "export/Writing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace exporting {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("exporting", text);
}

} // namespace

QString cannotCreateReason(const QString &path, const QString &systemText)
{
    // The system's own words come in English; the usual causes are named in Chinese.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        return tr("文件夹“%1”不存在").arg(QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isWritable())
        return tr("没有在文件夹“%1”中写入的权限").arg(QDir::toNativeSeparators(folder.filePath()));
    return tr("无法创建文件（%1）").arg(systemText);
}

QString writeFailedReason(const QString &systemText)
{
    return tr("写入失败，磁盘可能已满（%1）").arg(systemText);
}

} // namespace exporting
