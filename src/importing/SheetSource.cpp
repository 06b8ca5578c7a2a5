#include "importing/SheetSource.h"

namespace importing {

std::unique_ptr<SheetSource> openSheet(const QString &path, const OpenOptions &options, QString *error)
{
    // The readers come next; until then no file opens.
    Q_UNUSED(path)
    Q_UNUSED(options)
    if (error)
        *error = QStringLiteral("无法读取这种文件。");
    return nullptr;
}

} // namespace importing
