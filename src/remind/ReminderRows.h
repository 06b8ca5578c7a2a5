// Which customers hold a reminder, known without reading every row.
#pragma once

#include "store/CustomerTable.h"

#include <QObject>

#include <vector>

namespace remind {

/**
 * Keeps, by row id, every customer whose reminder cell was not empty at the last
 * load (reset) or has been written since, from the table's change records: only
 * the rows a change names are read. Finding those customers then costs one pass
 * over the row ids instead of one over the rows' text, which matters for a
 * million customers. A customer whose reminder was emptied stays known until
 * the next reset, so callers read the cells of the rows they are given.
 */
class ReminderRows final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderRows)

public:
    explicit ReminderRows(const store::CustomerTable &table, QObject *parent = nullptr);

    /// Rows, ascending, among which is every row whose reminder cell is not empty.
    std::vector<qsizetype> rows() const;

    /// The reminder cell of a table row's text, read from its end (a row always
    /// has eleven cells; the two after it are short time stamps).
    static QStringView reminderCellOf(QStringView line);

private:
    void rebuild();
    void follow(const store::TableChange &change);
    void note(store::RowId id, QStringView line);

    const store::CustomerTable &m_table;
    std::vector<bool> m_known; // by row id
};

} // namespace remind
