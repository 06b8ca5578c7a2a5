// Carrying deletions from a view into the customer table.
#include "entry/Deleting.h"

#include "store/CustomerTable.h"

#include <QHash>

#include <unordered_map>

namespace entry {

namespace {
struct ViewHash {
    std::size_t operator()(QStringView text) const noexcept { return qHash(text); }
};
} // namespace

std::vector<qsizetype> tableRowsForDeletedViewRows(const store::CustomerTable &table, const QStringList &qqNumbers)
{
    // The table rows of every wanted number, in table order.
    std::unordered_map<QStringView, std::vector<qsizetype>, ViewHash> rowsOf;
    for (const QString &qq : qqNumbers)
        rowsOf.try_emplace(QStringView(qq));
    for (qsizetype r = 0, n = table.rowCount(); r < n; ++r) {
        const auto it = rowsOf.find(table.cell(r, store::Column::Qq));
        if (it != rowsOf.end())
            it->second.push_back(r);
    }
    std::vector<qsizetype> taken;
    for (const QString &qq : qqNumbers) {
        std::vector<qsizetype> &rows = rowsOf[QStringView(qq)];
        if (!rows.empty()) {
            taken.push_back(rows.back());
            rows.pop_back();
        }
    }
    return taken;
}

} // namespace entry
