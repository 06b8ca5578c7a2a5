// Opening addresses with a word to the user where nothing opens them.
#include "platform/OpenAddress.h"

#include "platform/Platform.h"

#include <QCoreApplication>

namespace platform {

namespace {

// Tries the desktop first and, only when that fails, words a warning to suit the kind of address
// and shows it.
QString tr(const char *text)
{
    return QCoreApplication::translate("OpenAddress", text);
}

} // namespace

bool openAddress(Platform &platform, QWidget *parent, const QUrl &address)
{
    if (platform.shell.openUrl(address))
        return true;
    QString text;
    // The path of a mailto: address is the bare mailbox, without the scheme or a "?subject="
    // query.
    if (address.scheme() == QLatin1String("mailto"))
        text = tr("没有找到可以写邮件的程序。\n\n邮箱地址：%1\n\n请复制这个地址，用您的邮箱给它写信。")
                   .arg(address.path());
    else if (address.isLocalFile())
        text = tr("没有找到可以打开这个文件的程序：\n\n%1").arg(address.toLocalFile());
    else
        text = tr("没有找到可以打开网址的程序（如网页浏览器）。\n\n网址：%1\n\n"
                  "请复制这个网址，粘贴到浏览器的地址栏中打开。")
                   .arg(address.toString());
    platform.messageBoxes.warning(parent, applicationTitle(), text);
    // The user has already been told by now, so a caller need not warn again.
    return false;
}

} // namespace platform
