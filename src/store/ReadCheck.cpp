// What a command read of the customers it changes, and the check when it writes.
#include "store/ReadCheck.h"

#include "store/CustomerRow.h"

namespace store {

void ReadCells::add(RowId row, Column column, QStringView text)
{
    std::vector<Cell> &cells = m_rows[row].cells;
    for (Cell &cell : cells) {
        if (cell.column == column) {
            cell.text = text.toString(); // read again: the later reading counts
            return;
        }
    }
    cells.push_back({column, text.toString()});
}

void ReadCells::addNow(const CustomerTable &table, qsizetype row, std::initializer_list<Column> columns)
{
    for (const Column column : columns)
        add(table.rowId(row), column, table.cell(row, column));
}

ReadCheck::ReadCheck(CustomerTable &table, ReadCells read)
    : m_table(table)
    , m_read(std::move(read))
    , m_outer(table.m_readCheck)
{
    m_table.m_readCheck = this;
}

ReadCheck::~ReadCheck()
{
    m_table.m_readCheck = m_outer;
    if (!m_heldBack.empty())
        Q_EMIT m_table.changesHeldBack(m_heldBack);
}

bool ReadCheck::admits(RowId row, QStringView now, QStringView wanted)
{
    if (const auto held = m_heldAt.constFind(row); held != m_heldAt.cend()) {
        // A further write of the command to a row held back: it joins what the
        // user is to choose, and the row stays as it is.
        HeldBackRow &back = m_heldBack[*held];
        QString mine;
        for (int c = 0; c < kColumnCount; ++c) {
            if (c > 0)
                mine += u'\t';
            const QStringView wantedCell = CustomerRow::cellOfLine(wanted, c);
            mine += wantedCell != CustomerRow::cellOfLine(now, c) ? wantedCell : CustomerRow::cellOfLine(back.mine, c);
        }
        back.mine = std::move(mine);
        return false;
    }
    const auto read = m_read.m_rows.find(row);
    if (read == m_read.m_rows.end() || read->written)
        return true;
    for (const ReadCells::Cell &cell : read->cells) {
        const QStringView cellNow = CustomerRow::cellOfLine(now, cell.column);
        if (cellNow == cell.text || cellNow == CustomerRow::cellOfLine(wanted, cell.column))
            continue;
        if (cell.column == Column::RemindAt && cellNow == u"已提醒")
            continue;
        m_heldAt.insert(row, m_heldBack.size());
        m_heldBack.push_back({row, wanted.toString(), now.toString()});
        return false;
    }
    read->written = true;
    return true;
}

} // namespace store
