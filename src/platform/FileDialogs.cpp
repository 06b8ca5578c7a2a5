// The open-file and save-file dialogs through QFileDialog.
#include "platform/FileDialogs.h"

#include <QFileDialog>

namespace platform {

QString QtFileDialogs::openFileName(QWidget *parent, const QString &title, const QString &directory,
                                    const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, directory, filter);
}

QString QtFileDialogs::saveFileName(QWidget *parent, const QString &title, const QString &directory,
                                    const QString &filter)
{
    // Asks before overwriting: QFileDialog::DontConfirmOverwrite is not given.
    return QFileDialog::getSaveFileName(parent, title, directory, filter);
}

} // namespace platform
