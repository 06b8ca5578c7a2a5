// The merge of another program's data file: its own changes only, through ImportPlan.
#include "importing/OutsideMerge.h"

#include "store/CustomerRow.h"

#include <QHash>
#include <QSet>

namespace importing {

OutsideMerge planOutsideMerge(const store::TableSnapshot &ours, const store::TableSnapshot &outside,
                              const QSet<QString> &changedHere, bool everythingHere, const QString &stamp)
{
    OutsideMerge merge;
    merge.plan = std::make_unique<ImportPlan>(ours, ColumnMapping::customerColumns(), MergeChoice::Overwrite, stamp);
    QSet<QStringView> lines;
    QSet<QStringView> numbers;
    // How many customers have each number, here and in the other file: the
    // import's merge writes a row into every customer with its number.
    QHash<QStringView, int> oursWith;
    QHash<QStringView, int> theirsWith;
    lines.reserve(ours.rowCount());
    for (qsizetype r = 0; r < ours.rowCount(); ++r) {
        lines.insert(ours.rowText(r));
        const QStringView qq = store::CustomerRow::cellOfLine(ours.rowText(r), store::Column::Qq);
        ++oursWith[qq];
        if (everythingHere)
            numbers.insert(qq);
    }
    for (qsizetype r = 0; r < outside.rowCount(); ++r)
        ++theirsWith[store::CustomerRow::cellOfLine(outside.rowText(r), store::Column::Qq)];
    QStringList cells;
    for (qsizetype r = 0; r < outside.rowCount(); ++r) {
        const QStringView line = outside.rowText(r);
        if (lines.contains(line))
            continue; // as this table holds it already
        const QStringView qq = store::CustomerRow::cellOfLine(line, store::Column::Qq);
        if (everythingHere ? numbers.contains(qq) : changedHere.contains(qq.toString())) {
            ++merge.keptOurs; // changed here too: this run's cells stay
            continue;
        }
        const int here = oursWith.value(qq);
        if (here > 1 || (here == 1 && theirsWith.value(qq) > 1)) {
            // Two customers with one number: which of them the row is cannot be
            // told by it, and a merge by number would write it over both, or a
            // customer the other program added over the one already here.
            ++merge.sharedNumber;
            continue;
        }
        cells.clear();
        for (int c = 0; c < store::kColumnCount; ++c)
            cells << store::CustomerRow::cellOfLine(line, store::Column(c)).toString();
        merge.plan->addRow(cells, r + 1);
    }
    merge.plan->finish();
    return merge;
}

} // namespace importing
