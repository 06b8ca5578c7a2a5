// frmRemind: the customers whose reminders have come due.
#pragma once

#include "store/CustomerTable.h"
#include "store/DateTimeText.h"

#include <QDialog>
#include <QHash>

#include <vector>

class QLabel;

namespace reportlist {
class ReportList;
class ViewRowModel;
} // namespace reportlist
namespace platform {
struct Platform;
}
namespace store {
class CustomerTable;
}

namespace remind {

/**
 * Modeless. Each call of announce() lists customers (their status, nickname, QQ
 * number, remark, the reminder time that came due and their group), replaces
 * their reminder time by "已提醒", plays the reminder sound and shows the count.
 * The list is a copy; the "√" a double click puts in the first column stays in
 * the window. "稍后提醒" (cmdSnooze, in a row under the list) puts the reminders
 * of the selected rows off, of every row when none is selected: the rows know
 * their customers. Deletes itself once closed.
 */
class ReminderWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderWindow)

public:
    ReminderWindow(store::CustomerTable &table, platform::Platform &platform, QString soundPath,
                   store::DateTimeFormat format, QWidget *parent = nullptr);

    void announce(const std::vector<qsizetype> &customers);
    reportlist::ReportList *list() const { return m_list; }
    QLabel *panel(int number) const { return m_panels[number - 1]; }

protected:
    void done(int result) override;

private:
    void fitColumns();
    void toggleMark();
    void sortByHeader(int column);
    void snooze(int minutes);

    store::CustomerTable &m_table;
    platform::Platform &m_platform;
    QString m_soundPath;
    store::DateTimeFormat m_format;
    reportlist::ReportList *m_list = nullptr;
    reportlist::ViewRowModel *m_model = nullptr;
    // What each listed customer's reminder cell holds as far as this window
    // knows: "已提醒" once it rang, the time this window put it off to since.
    QHash<store::RowId, QString> m_reminderCells;
    QLabel *m_panels[4] = {};
    Qt::SortOrder m_order = Qt::AscendingOrder;
};

} // namespace remind
