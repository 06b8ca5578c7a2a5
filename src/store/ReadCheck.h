// What a command read of the customers it changes, and the check when it writes.
#pragma once

#include "store/Column.h"
#include "store/CustomerTable.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

namespace store {

/**
 * The cells a command read (or showed the user) before it writes: a dialog
 * takes them when it opens, a command over a view takes what the view's copy
 * showed, an import what its plan was worked out from. Each is a customer's id,
 * a column and the text the cell held then.
 */
class ReadCells final
{
public:
    void add(RowId row, Column column, QStringView text);
    /// The cells of the table's row `row` as they are now.
    void addNow(const CustomerTable &table, qsizetype row, std::initializer_list<Column> columns);
    void reserve(qsizetype rows) { m_rows.reserve(rows); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    qsizetype rowCount() const { return m_rows.size(); }

private:
    friend class ReadCheck;
    struct Cell {
        Column column;
        QString text;
    };
    struct Row {
        std::vector<Cell> cells;
        bool written = false; // by the command, under the check: later writes go through
    };
    QHash<RowId, Row> m_rows;
};

/**
 * While one lives, the table writes no row of a customer whose read cell was
 * changed since the command read it; it holds the row back instead, with what
 * the command would have written, and tells the rows held back when the check
 * ends (CustomerTable::changesHeldBack), so that the user chooses. Make it around
 * the command's writes only (inside its UserStep), never across a box or an
 * event loop.
 *
 * A read cell counts as changed since when its text now differs both from what
 * was read and from what the command writes into it: where both sides wrote the
 * same there is nothing to choose. A reminder cell that became "已提醒" meanwhile
 * does not count: the program only noted there that the time came, and a command
 * that writes a reminder cell writes a new time over that anyway. Whoever made
 * the change (a colleague's copy, another window of this one, an undo, an
 * import, another program's edit of the data file taken in) makes no
 * difference. Cells that were not read are never checked; once a row is held
 * back, the command's further writes to it are held back with it, and once one
 * is written, the command's further writes to it go through.
 */
class ReadCheck final
{
    Q_DISABLE_COPY_MOVE(ReadCheck)

public:
    ReadCheck(CustomerTable &table, ReadCells read);
    ~ReadCheck();

    const std::vector<HeldBackRow> &heldBack() const { return m_heldBack; }
    bool isHeldBack(RowId row) const { return m_heldAt.contains(row); }

private:
    friend class CustomerTable;
    /// Whether the row `row`, which holds `now`, may take `wanted`.
    bool admits(RowId row, QStringView now, QStringView wanted);

    CustomerTable &m_table;
    ReadCells m_read;
    ReadCheck *m_outer = nullptr;
    std::vector<HeldBackRow> m_heldBack;
    QHash<RowId, std::size_t> m_heldAt;
};

} // namespace store
