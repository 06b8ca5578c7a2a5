// The shared walk and the ten mark commands.
#include "marks/Marks.h"

#include "reportlist/VisibleList.h"
#include "store/CustomerTable.h"
#include "store/ReadCheck.h"
#include "store/Status.h"

namespace marks {

namespace {

using store::Column;

std::vector<store::CustomerTable::CellText> asCellTexts(const std::vector<CellChange> &changes)
{
    std::vector<store::CustomerTable::CellText> texts;
    for (const CellChange &c : changes)
        texts.push_back({c.column, c.text});
    return texts;
}

} // namespace

bool MarkSelectedRows(store::CustomerTable &table, reportlist::VisibleList &list, const Condition &tableCondition,
                      const Condition &viewCondition, const std::vector<CellChange> &viewChange,
                      const std::vector<CellChange> &tableChange)
{
    const std::vector<qsizetype> selected = list.selectedRows();
    std::vector<qsizetype> customers;
    if (list.showsCustomerTable()) {
        for (const qsizetype row : selected)
            if (tableCondition(table.cell(row, Column::Status)))
                customers.push_back(row);
        table.setCells(customers, asCellTexts(tableChange));
        return false;
    }

    // Each marked view row takes every customer with its QQ number along. The
    // changes are the same for all of them, so one pass over the table serves
    // all the view rows. A view's row is a copy, taken when the list was made:
    // what it showed of its customer goes with the write, so that a status a
    // colleague changed since is not overwritten unseen.
    std::vector<QString> numbers;
    std::vector<qsizetype> marked;
    store::ReadCells shown;
    shown.reserve(qsizetype(selected.size()));
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const QStringView status = list.cell(*it, Column::Status);
        if (!viewCondition(status))
            continue;
        marked.push_back(*it);
        numbers.push_back(list.cell(*it, Column::Qq).toString());
        if (const store::RowId own = list.customerId(*it); own != store::kNoRowId)
            shown.add(own, Column::Status, status);
    }
    if (numbers.empty())
        return true;
    customers = table.rowsWithQq(numbers);
    const store::ReadCheck check(table, std::move(shown));
    table.setCells(customers, asCellTexts(tableChange));
    // A view row whose customer was held back keeps showing what it showed.
    for (const qsizetype row : marked)
        if (!check.isHeldBack(list.customerId(row)))
            for (const CellChange &change : viewChange)
                list.setCell(row, change.column, change.text);
    return true;
}

bool markHandled(store::CustomerTable &table, reportlist::VisibleList &list, const QString &stamp)
{
    const QString done = store::kHandledStatus.toString();
    return MarkSelectedRows(table, list, store::isPending, store::isPending, {{Column::Status, done}},
                            {{Column::Status, done}, {Column::HandledAt, stamp}});
}

bool markPending(store::CustomerTable &table, reportlist::VisibleList &list)
{
    return MarkSelectedRows(table, list, store::isHandled, store::isHandled, {{Column::Status, QString()}},
                            {{Column::Status, QString()}, {Column::HandledAt, QString()}});
}

void markRating(store::CustomerTable &table, reportlist::VisibleList &list, Rating rating, const QString &stamp)
{
    struct Mark {
        Column column;
        const char16_t *text;
        Column stampColumn;
    };
    // clang-format off
    static constexpr Mark kMarks[] = {
        {Column::Stars,     u"☆",   Column::ModifiedAt},
        {Column::Stars,     u"☆☆",  Column::ModifiedAt},
        {Column::Stars,     u"☆☆☆", Column::ModifiedAt},
        {Column::Stars,     u"",    Column::ModifiedAt},
        {Column::Potential, u"⊙",   Column::HandledAt},
        {Column::Potential, u"⊙⊙",  Column::HandledAt},
        {Column::Potential, u"⊙⊙⊙", Column::HandledAt},
        {Column::Potential, u"",    Column::ModifiedAt},
    };
    // clang-format on
    const Mark &mark = kMarks[int(rating)];
    const QString text = QString::fromUtf16(mark.text);
    MarkSelectedRows(table, list, [](QStringView) { return true; }, store::isPending, {{mark.column, text}},
                     {{mark.column, text}, {mark.stampColumn, stamp}});
}

} // namespace marks
