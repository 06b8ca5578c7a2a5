// The open-file and save-file dialogs.
#pragma once

#include <QString>

class QWidget;

namespace platform {

class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    /// The chosen file, or an empty text when the user cancelled.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &directory, const QString &filter)
        = 0;
    /// The file to write, or an empty text when the user cancelled. The dialog asks
    /// before an existing file is chosen.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &directory, const QString &filter)
        = 0;
};

class QtFileDialogs final : public FileDialogs
{
public:
    QString openFileName(QWidget *parent, const QString &title, const QString &directory,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &directory,
                         const QString &filter) override;
};

} // namespace platform
