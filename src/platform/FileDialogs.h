// The open-file dialog.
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
};

class QtFileDialogs final : public FileDialogs
{
public:
    QString openFileName(QWidget *parent, const QString &title, const QString &directory,
                         const QString &filter) override;
};

} // namespace platform
