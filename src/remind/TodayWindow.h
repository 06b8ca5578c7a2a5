// frmToday (今日提醒): overdue reminders, today's and the next seven days'.
#pragma once

#include "store/CustomerTable.h"
#include "store/DateTimeText.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTimer;

namespace reportlist {
class ReportList;
}
namespace platform {
struct Platform;
}

namespace remind {

class DueReminderModel;
class ReminderRows;
class SnoozeButton;

/**
 * Modeless. Lists the customers whose reminders are overdue, due later today or
 * within the next seven days, sorted by time, and follows the table: any change
 * rebuilds the list once the present event is handled, keeping the selection.
 * "稍后提醒" and "清除提醒" act on the selected rows, each as one user step; a
 * double click or Enter asks for the customer's detail window. Nothing is
 * written unless the user acts. Deletes itself once closed.
 */
class TodayWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodayWindow)

public:
    /// `known` says which customers hold a reminder; it outlives the window.
    TodayWindow(store::CustomerTable &table, const ReminderRows &known, platform::Platform &platform,
                store::DateTimeFormat format, QWidget *parent = nullptr);

    reportlist::ReportList *list() const { return m_list; }
    DueReminderModel *model() const { return m_model; }
    /// Rebuilds the list from the table at the present time.
    void refresh();
    void snooze(int minutes);
    void clearReminders();

Q_SIGNALS:
    /// The user asked to see this customer whole.
    void customerOpened(store::RowId id);

protected:
    void done(int result) override;

private:
    std::vector<store::RowId> selectedIds() const;
    void reselect(const std::vector<store::RowId> &ids, store::RowId current);
    void openCurrent();
    void enableCommands();

    store::CustomerTable &m_table;
    const ReminderRows &m_known;
    platform::Platform &m_platform;
    store::DateTimeFormat m_format;
    reportlist::ReportList *m_list = nullptr;
    DueReminderModel *m_model = nullptr;
    SnoozeButton *m_snooze = nullptr;
    QPushButton *m_clear = nullptr;
    QLabel *m_summary = nullptr;
    QTimer *m_refresh = nullptr;
    // At midnight today's and tomorrow's reminders change their group.
    QTimer *m_midnight = nullptr;
};

} // namespace remind
