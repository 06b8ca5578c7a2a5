// Marks the changes of one command of the user as one step.
#pragma once

#include "store/CustomerTable.h"

namespace store {

/**
 * While one lives, the table's changes are the user's, made by the command named
 * `text`: undo takes them back together. "%n" in the text stands for the number
 * of customers the step changed ("删除 %n 位客户" becomes "删除 12 位客户").
 * Steps may nest; the outermost names the step. Keep a step to code that asks
 * nothing: while a box waits for the user, the program's own changes (a
 * reminder's "已提醒") would count as the step's.
 */
class UserStep final
{
    Q_DISABLE_COPY_MOVE(UserStep)

public:
    UserStep(CustomerTable &table, const QString &text)
        : m_table(table)
    {
        m_table.beginUserStep(text);
    }
    ~UserStep() { m_table.endUserStep(); }

private:
    CustomerTable &m_table;
};

/**
 * While one lives, the table's changes are others': rows another staff member
 * changed, added or removed, put into this copy. Undo passes over them, and they
 * do not end its history: its steps find their rows by id.
 */
class OthersChange final
{
    Q_DISABLE_COPY_MOVE(OthersChange)

public:
    explicit OthersChange(CustomerTable &table)
        : m_table(table)
    {
        m_table.beginOthersChange();
    }
    ~OthersChange() { m_table.endOthersChange(); }

private:
    CustomerTable &m_table;
};

} // namespace store
