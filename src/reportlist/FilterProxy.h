// What a list shows of its model while the filter box holds a query: some of its
// rows, in an order of their own; otherwise every row as the model has it.
#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>

#include <functional>
#include <vector>

namespace reportlist {

class ListModelBase;

/**
 * A lean proxy between a report list and its model: without a filter it passes
 * every row and every notice through as they are; with one it shows the given
 * rows only. No per-row object and no copy of the model's order while there is
 * no filter, so a million rows cost nothing extra.
 *
 * When the model's rows change (added, removed, reordered, reset) while a filter
 * is on, the proxy asks `refilter` for the rows to show now, in one reset.
 */
class FilterProxy final : public QAbstractProxyModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterProxy)

public:
    explicit FilterProxy(ListModelBase *source, QObject *parent = nullptr);

    ListModelBase *rows() const { return m_source; }
    /// Shows only these rows of the model (each once), in this order.
    void showOnly(const std::vector<qsizetype> &rows);
    /// Shows, below the rows shown, the rest of `rows`, whose first rows are
    /// those shown: nothing shown moves.
    void showMore(const std::vector<qsizetype> &rows);
    /// Shows every row again, in the model's order.
    void showAll();
    bool isFiltered() const { return m_filtered; }
    /// Takes and touches the memory a filter over `rows` rows needs, once, while
    /// nobody types (see ListFilter::prepare()).
    void prepare(qsizetype rows);
    void setRefilter(std::function<const std::vector<qsizetype> &()> refilter) { m_refilter = std::move(refilter); }

    /// The model row shown at `row`, and the other way round (-1 when not shown).
    qsizetype sourceRow(int row) const { return m_filtered ? m_shown[std::size_t(row)] : row; }
    int shownRow(qsizetype sourceRow) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    void connectSource();
    void beforeRowsChange(const std::function<void()> &passThrough);
    void afterRowsChange(const std::function<void()> &passThrough);
    void refilterNow();
    void beforeRowsMove();
    void afterRowsMove();
    void setShown(const std::vector<qsizetype> &rows);

    ListModelBase *m_source;
    bool m_filtered = false;
    std::vector<qsizetype> m_shown;
    std::vector<int> m_shownAt; // by model row: where it is shown, or -1
    std::function<const std::vector<qsizetype> &()> m_refilter;
    // Across a reorder of the model without a filter: the model rows of the
    // proxy's persistent indexes.
    QModelIndexList m_proxyPersistent;
    QList<QPersistentModelIndex> m_sourcePersistent;
};

} // namespace reportlist
