// What differs between two sets of rows, customer by customer.
#pragma once

#include <QList>
#include <QString>

#include <atomic>

namespace store {
class TableSnapshot;
}

namespace history {

/**
 * Rows of `before` and `after` matched by QQ number (several rows with one QQ
 * number are matched in order: the first with the first, and so on). A row of
 * `after` with no match was added, a row of `before` with no match was removed,
 * and a matched pair whose text differs in any cell was changed. Where a row
 * stands in the table does not count.
 */
struct Comparison {
    qsizetype added = 0;
    qsizetype removed = 0;
    qsizetype changed = 0;
    /// The first rows of each, as lines (cells joined by tabs), in table order.
    QList<QString> firstAdded;
    QList<QString> firstRemoved;
    struct Change {
        QString before;
        QString after;
    };
    QList<Change> firstChanged;
    bool cancelled = false;
};

/// Compares on any thread. `progress` goes from 0 to 1000; `cancel` stops it
/// early (the result then says cancelled). Keeps the first `shown` rows of each.
Comparison compareRows(const store::TableSnapshot &before, const store::TableSnapshot &after,
                       std::atomic<int> *progress = nullptr, const std::atomic<bool> *cancel = nullptr,
                       qsizetype shown = 100);

} // namespace history
