// The open-file dialog through QFileDialog.
#include "platform/FileDialogs.h"

#include <QFileDialog>

namespace platform {

QString QtFileDialogs::openFileName(QWidget *parent, const QString &title, const QString &directory,
                                    const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, directory, filter);
}

} // namespace platform
