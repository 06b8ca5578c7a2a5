// frmEditRemind: setting a reminder time on the current customer.
#pragma once

#include "store/DateTimeText.h"
#include "store/ReadCheck.h"

#include <QDialog>

class QDateTimeEdit;

namespace platform {
struct Platform;
}
namespace store {
class CustomerTable;
} // namespace store
namespace reportlist {
class VisibleList;
}

namespace remind {

/// Writes `text` as the reminder time of the visible list's current row: the
/// customer itself in the all-customers list, in a view every customer with the
/// view row's QQ number (a view row has no reminder cell); a customer whose
/// reminder was changed since `read` is held back (see store::ReadCheck: one that
/// only rang is not). Returns false when there is no current row.
bool setReminder(store::CustomerTable &table, const reportlist::VisibleList &list, const QString &text,
                 store::ReadCells read = {});

/**
 * Modeless. The picker starts at the present second each time the dialog is
 * made (not at the stored time); "确定" writes the picked moment into the row
 * current at that moment and closes. The reminder the customer had when the
 * dialog was made goes with the write: one a colleague set meanwhile is not
 * overwritten unasked. Deletes itself once closed.
 */
class ReminderEditor final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderEditor)

public:
    ReminderEditor(store::CustomerTable &table, const reportlist::VisibleList &list, platform::Platform &platform,
                   store::DateTimeFormat format, QWidget *parent = nullptr);

    QDateTimeEdit *picker() const { return m_picker; }
    void confirm();

protected:
    void done(int result) override;

private:
    store::CustomerTable &m_table;
    const reportlist::VisibleList &m_list;
    store::DateTimeFormat m_format;
    QDateTimeEdit *m_picker = nullptr;
    store::ReadCells m_loaded;
};

} // namespace remind
