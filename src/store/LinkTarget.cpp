// Following a chain of symbolic links to the file it leads to.
#include "store/LinkTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace store {

LinkTarget followLinks(const QString &path)
{
    QString at = QFileInfo(path).absoluteFilePath();
    QSet<QString> seen;
    for (int hops = 0;; ++hops) {
        // The folder as the system reaches it: a relative link in a folder reached
        // through a link is read from the real folder, and two names of one file
        // come out alike.
        const QFileInfo info(at);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!folder.isEmpty())
            at = QDir(folder).filePath(info.fileName());
        const QFileInfo here(at);
        if (!here.isSymLink())
            return {at, {}};
        if (seen.contains(at))
            return {{},
                    QCoreApplication::translate("LinkTarget", "“%1”是首尾相接的一串链接，指不到任何文件")
                        .arg(QDir::toNativeSeparators(path))};
        if (hops == kMaxLinkHops)
            return {
                {},
                QCoreApplication::translate("LinkTarget", "“%1”要经过 %2 层以上的链接才能找到文件，系统不会跟得这么远")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(kMaxLinkHops)};
        seen.insert(at);
        at = here.symLinkTarget();
    }
}

} // namespace store
