// The eleven cells of a customer row, in file order.
#pragma once

namespace store {

enum class Column : int {
    Status, // "√" handled; empty or one blank pending
    Nickname,
    Qq, // the key that ties the views to the table
    Remark,
    Group,
    Revenue, // free text; its leading number is what the statistics add up
    Stars, // "☆" to "☆☆☆"
    Potential, // "⊙" to "⊙⊙⊙"
    RemindAt, // a general date-time text, "已提醒" or empty
    HandledAt, // minute stamp
    ModifiedAt, // minute stamp
};

inline constexpr int kColumnCount = 11;

constexpr int columnIndex(Column c)
{
    return static_cast<int>(c);
}
constexpr Column columnAt(int index)
{
    return static_cast<Column>(index);
}

} // namespace store
