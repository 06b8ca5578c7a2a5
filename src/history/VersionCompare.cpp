// Matching rows by QQ number with one hash of the earlier rows.
#include "history/VersionCompare.h"

#include "store/CustomerRow.h"
#include "store/CustomerTable.h"

#include <QHash>

#include <vector>

namespace history {

namespace {

constexpr qsizetype kStep = 1 << 16; // rows between looks at progress and cancel

QStringView qqOf(QStringView line)
{
    return store::CustomerRow::cellOfLine(line, store::Column::Qq);
}

} // namespace

Comparison compareRows(const store::TableSnapshot &before, const store::TableSnapshot &after,
                       std::atomic<int> *progress, const std::atomic<bool> *cancel, qsizetype shown)
{
    Comparison result;
    const qsizetype n = before.rowCount();
    const qsizetype m = after.rowCount();
    const qsizetype total = std::max<qsizetype>(2 * n + m, 1);
    auto tick = [&](qsizetype done) {
        if (progress)
            progress->store(int(done * 1000 / total));
        return !(cancel && cancel->load());
    };

    // Each QQ number leads to its next unmatched earlier row; rows that share it
    // are chained in table order.
    QHash<QStringView, qint32> next;
    next.reserve(n);
    std::vector<qint32> chain(std::size_t(n), -1);
    std::vector<qint32> tailOf(std::size_t(n), -1); // by a chain's first row
    for (qsizetype r = 0; r < n; ++r) {
        if (r % kStep == 0 && !tick(r)) {
            result.cancelled = true;
            return result;
        }
        const auto it = next.constFind(qqOf(before.rowText(r)));
        if (it == next.constEnd()) {
            next.insert(qqOf(before.rowText(r)), qint32(r));
            tailOf[std::size_t(r)] = qint32(r);
        } else {
            qint32 &tail = tailOf[std::size_t(it.value())];
            chain[std::size_t(tail)] = qint32(r);
            tail = qint32(r);
        }
    }
    tailOf = {};

    std::vector<bool> matched(std::size_t(n), false);
    for (qsizetype r = 0; r < m; ++r) {
        if (r % kStep == 0 && !tick(n + r)) {
            result.cancelled = true;
            return result;
        }
        const QStringView line = after.rowText(r);
        const auto it = next.find(qqOf(line));
        if (it == next.end() || it.value() < 0) {
            if (result.added++ < shown)
                result.firstAdded.append(line.toString());
            continue;
        }
        const qint32 earlier = it.value();
        it.value() = chain[std::size_t(earlier)];
        matched[std::size_t(earlier)] = true;
        const QStringView old = before.rowText(earlier);
        if (old != line && result.changed++ < shown)
            result.firstChanged.append({old.toString(), line.toString()});
    }
    for (qsizetype r = 0; r < n; ++r) {
        if (r % kStep == 0 && !tick(n + m + r)) {
            result.cancelled = true;
            return result;
        }
        if (!matched[std::size_t(r)] && result.removed++ < shown)
            result.firstRemoved.append(before.rowText(r).toString());
    }
    tick(total);
    return result;
}

} // namespace history
