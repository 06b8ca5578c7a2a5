// What both add dialogs tell the window that opened them.
#include "entry/AddingDialog.h"

namespace entry {

AddingDialog::AddingDialog(QWidget *parent)
    : QDialog(parent)
{ }

AddingDialog::~AddingDialog() = default;

} // namespace entry
