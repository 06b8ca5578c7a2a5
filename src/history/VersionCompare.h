// What differs between two sets of rows, customer by customer.
#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <memory>

namespace store {
struct DataFormat;
class TableSnapshot;
} // namespace store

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

/**
 * The rows of one snapshot by QQ number, built once (on any thread), so that it
 * can be built while the other side is still being read: compareWith() then
 * makes the same comparison as compareRows(). It refers to `rows`, which must
 * outlive it.
 */
class RowIndex final
{
public:
    explicit RowIndex(const store::TableSnapshot &rows, std::atomic<int> *progress = nullptr,
                      const std::atomic<bool> *cancel = nullptr);
    ~RowIndex();
    RowIndex(const RowIndex &) = delete;
    RowIndex &operator=(const RowIndex &) = delete;

    bool cancelled() const { return m_cancelled; }
    /// Compares these rows with `other`; `indexedIsBefore` says which side is
    /// the earlier one. Matching uses the index up: call it once.
    Comparison compareWith(const store::TableSnapshot &other, bool indexedIsBefore,
                           std::atomic<int> *progress = nullptr, const std::atomic<bool> *cancel = nullptr,
                           qsizetype shown = 100);

private:
    struct Data;
    std::unique_ptr<Data> d;
    bool m_cancelled = false;
};

/// Progress of compareVersion(), each from 0 to 1000.
struct CompareProgress {
    std::atomic<int> reading = 0;
    std::atomic<int> comparing = 0;
};

/**
 * Compares the version file at `path` (the earlier side) with `present`, as
 * compareRows() does, on the calling thread and one more: the present rows are
 * indexed while the version is read. A version that cannot be read leaves
 * `error` set.
 */
Comparison compareVersion(const QString &path, const store::DataFormat &format, const store::TableSnapshot &present,
                          QString *error, CompareProgress *progress = nullptr,
                          const std::atomic<bool> *cancel = nullptr, qsizetype shown = 100);

} // namespace history
