// The rows of 今日提醒: due reminders shown straight from the customer table.
#pragma once

#include "remind/DueReminders.h"

#include <QAbstractTableModel>

#include <vector>

namespace store {
class CustomerTable;
}

namespace remind {

/**
 * Columns "到期", "提醒时间", "昵称", "QQ号码", "备注". Holds no text: a row is a
 * customer's place and id, and its cells are read from the table when shown,
 * so filling the list with tens of thousands of reminders copies nothing. A
 * row whose customer has moved or gone since (the window rebuilds the list once
 * the change is handled) shows empty cells until then.
 */
class DueReminderModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DueReminderModel)

public:
    explicit DueReminderModel(const store::CustomerTable &table, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setReminders(std::vector<DueReminder> reminders);
    const DueReminder &reminder(int row) const { return m_rows[std::size_t(row)]; }
    QString text(int row, int column) const;

private:
    const store::CustomerTable &m_table;
    std::vector<DueReminder> m_rows;
    QStringList m_headers;
    QString m_groups[3];
};

} // namespace remind
