// The help text in a window of the program's own.
#pragma once

#include <QDialog>

namespace mainwin {

/**
 * Shows the help text (readme.txt) where the desktop has no program to open it.
 * Modeless; deletes itself once closed.
 */
class HelpWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HelpWindow)

public:
    explicit HelpWindow(const QString &text, QWidget *parent = nullptr);

protected:
    void done(int result) override;
};

} // namespace mainwin
