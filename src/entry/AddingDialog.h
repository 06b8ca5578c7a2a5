// What both add dialogs tell the window that opened them.
#pragma once

#include <QDialog>

namespace entry {

/// The signals the add dialog and the quick-add dialog share.
class AddingDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddingDialog)

public:
    explicit AddingDialog(QWidget *parent = nullptr);
    ~AddingDialog() override;

Q_SIGNALS:
    /// A customer went in at `row` of the table.
    void customerAdded(qsizetype row);
    /// An add ended, with or without a customer going in (not for a number that
    /// is there already, nor when the customers may not be changed): the status
    /// bar's figures want writing. Within the add's undo step where a customer
    /// went in, so that undoing it gives the figures back too.
    void figuresChanged();
};

} // namespace entry
