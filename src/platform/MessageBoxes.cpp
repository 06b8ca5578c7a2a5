// Message boxes shown with QMessageBox.
#include "platform/MessageBoxes.h"

namespace platform {

QMessageBox::StandardButton QtMessageBoxes::show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                 const QString &text, QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // Paths and addresses in a box can be selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace platform
