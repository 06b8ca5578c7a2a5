// The customers that hold a reminder.
#include "remind/ReminderRows.h"

namespace remind {

// Marks row ids in a bit vector as reminders are seen, so that rows() can pick candidates by id
// alone. A reset rereads the whole table, while other changes go through follow(), which passes
// the written or inserted rows to note(). Marks are only added between resets.
ReminderRows::ReminderRows(const store::CustomerTable &table, QObject *parent)
    : QObject(parent)
    , m_table(table)
{
    connect(&m_table, &store::CustomerTable::reset, this, &ReminderRows::rebuild);
    connect(&m_table, &store::CustomerTable::changed, this, &ReminderRows::follow);
    rebuild();
}

QStringView ReminderRows::reminderCellOf(QStringView line)
{
    // Counting eight tabs from the start would read most of the row.
    const char16_t *const begin = line.utf16();
    const char16_t *end = nullptr;
    int tabs = 0;
    // Eleven cells have ten tabs: the second from the end closes the reminder, and the third, the
    // eighth from the start, opens it.
    for (const char16_t *p = begin + line.size(); p != begin;) {
        if (*--p != u'\t')
            continue;
        if (++tabs == 2)
            end = p;
        else if (tabs == 3)
            return QStringView(p + 1, end);
    }
    return {};
}

std::vector<qsizetype> ReminderRows::rows() const
{
    std::vector<qsizetype> rows;
    const std::size_t known = m_known.size();
    for (qsizetype r = 0, n = m_table.rowCount(); r < n; ++r) {
        const store::RowId id = m_table.rowId(r);
        // An id past the vector's end was never marked.
        if (id < known && m_known[id])
            rows.push_back(r);
    }
    return rows;
}

void ReminderRows::rebuild()
{
    m_known.clear();
    for (qsizetype r = 0, n = m_table.rowCount(); r < n; ++r)
        note(m_table.rowId(r), m_table.rowText(r));
}

void ReminderRows::follow(const store::TableChange &change)
{
    using Kind = store::TableChange::Kind;
    if (change.kind == Kind::Cells) {
        for (std::size_t i = 0; i < change.ids.size(); ++i)
            note(change.ids[i], change.after.at(qsizetype(i)));
    } else if (change.kind == Kind::Inserted) {
        for (std::size_t i = 0; i < change.rows.size(); ++i)
            note(change.ids[i], m_table.rowText(change.rows[i]));
    }
    // Removed and reordered rows keep their ids; a reset is rebuilt whole.
}

void ReminderRows::note(store::RowId id, QStringView line)
{
    if (reminderCellOf(line).isEmpty())
        return;
    // Grows by half at least, to spare a resize per new id: with 1000 entries, id 1000 makes it
    // 1500, the new ones false.
    if (id >= m_known.size())
        m_known.resize(std::max<std::size_t>(id + 1, m_known.size() * 3 / 2));
    m_known[id] = true;
}

} // namespace remind
