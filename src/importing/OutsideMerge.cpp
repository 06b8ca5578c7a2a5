// The merge of another program's data file: its own changes only, through ImportPlan.
#include "importing/OutsideMerge.h"

#include "store/CustomerRow.h"

#include <QHash>
#include <QSet>

namespace importing {

namespace {

/// Every line of `rows`, and the lines of each QQ number.
struct Lines {
    explicit Lines(const store::TableSnapshot &rows)
    {
        all.reserve(rows.rowCount());
        byQq.reserve(rows.rowCount());
        for (qsizetype r = 0; r < rows.rowCount(); ++r) {
            const QStringView line = rows.rowText(r);
            all.insert(line);
            byQq.insert(store::CustomerRow::cellOfLine(line, store::Column::Qq), line);
        }
    }
    /// The lines of QQ number `qq`, in any order.
    QList<QStringView> of(QStringView qq) const
    {
        QList<QStringView> lines = byQq.values(qq);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    QSet<QStringView> all;
    QMultiHash<QStringView, QStringView> byQq;
};

} // namespace

OutsideMerge planOutsideMerge(const store::TableSnapshot &saved, const store::TableSnapshot &ours,
                              const store::TableSnapshot &outside, const QString &stamp)
{
    OutsideMerge merge;
    merge.plan = std::make_unique<ImportPlan>(ours, ColumnMapping::customerColumns(), MergeChoice::Overwrite, stamp);
    const Lines before(saved);
    const Lines now(ours);
    QStringList cells;
    for (qsizetype r = 0; r < outside.rowCount(); ++r) {
        const QStringView line = outside.rowText(r);
        if (before.all.contains(line) || now.all.contains(line))
            continue; // as the file held it, or as this run holds it already
        const QStringView qq = store::CustomerRow::cellOfLine(line, store::Column::Qq);
        const QList<QStringView> was = before.of(qq);
        const QList<QStringView> is = now.of(qq);
        if (!is.isEmpty() && is != was) {
            ++merge.keptOurs; // changed, removed or added here too: this run's stay
            continue;
        }
        if (is.isEmpty() && !was.isEmpty()) {
            ++merge.keptOurs; // removed here since: it stays removed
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
