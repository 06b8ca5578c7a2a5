// Passing the model's notices through, or resetting the filtered rows.
#include "reportlist/FilterProxy.h"

#include "reportlist/ListModelBase.h"

#include <algorithm>

namespace reportlist {

// Stands between a list view and its model and translates row numbers both ways. Without a filter
// the numbers are equal and the model's notices are repeated one for one. With a filter, m_shown
// maps a shown row to its model row and m_shownAt maps back; setShown() fills both, showMore()
// extends both, and they must agree. Changes to the model's rows arrive as a pair of notices,
// before and after, and each pair is answered by one matching begin and end here, so the filter
// must not be switched between the two.
FilterProxy::FilterProxy(ListModelBase *source, QObject *parent)
    : QAbstractProxyModel(parent)
    , m_source(source)
{
    QAbstractProxyModel::setSourceModel(source);
    connectSource();
}

void FilterProxy::connectSource()
{
    using M = QAbstractItemModel;
    connect(m_source, &M::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                if (!m_filtered) {
                    Q_EMIT dataChanged(index(from.row(), from.column()), index(to.row(), to.column()), roles);
                    return;
                }
                // Few rows are shown while filtering: tell each shown row of the span.
                for (int r = from.row(); r <= to.row(); ++r) {
                    // Rows the filter hides give -1 and are passed over. Each shown row gets its
                    // own notice, since neighbours in the model may be far apart here.
                    if (const int at = shownRow(r); at >= 0)
                        Q_EMIT dataChanged(index(at, from.column()), index(at, to.column()), roles);
                }
            });
    connect(m_source, &M::headerDataChanged, this, &FilterProxy::headerDataChanged);
    // Rows added or removed pass through as they are; under a filter they reset it.
    connect(m_source, &M::rowsAboutToBeInserted, this, [this](const QModelIndex &, int first, int last) {
        // Capturing by reference is fine because beforeRowsChange() calls the function before it
        // returns.
        beforeRowsChange([&] { beginInsertRows({}, first, last); });
    });
    connect(m_source, &M::rowsInserted, this, [this] { afterRowsChange([this] { endInsertRows(); }); });
    connect(m_source, &M::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        beforeRowsChange([&] { beginRemoveRows({}, first, last); });
    });
    connect(m_source, &M::rowsRemoved, this, [this] { afterRowsChange([this] { endRemoveRows(); }); });
    connect(m_source, &M::layoutAboutToBeChanged, this, &FilterProxy::beforeRowsMove);
    connect(m_source, &M::layoutChanged, this, &FilterProxy::afterRowsMove);
    connect(m_source, &M::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(m_source, &M::modelReset, this, [this] {
        // The shown rows are renewed before endResetModel(), when views start to read again.
        if (m_filtered)
            refilterNow();
        endResetModel();
    });
}

void FilterProxy::beforeRowsChange(const std::function<void()> &passThrough)
{
    // Opens the reset that afterRowsChange() closes once the model has its new rows.
    if (m_filtered)
        beginResetModel();
    else
        passThrough();
}

void FilterProxy::afterRowsChange(const std::function<void()> &passThrough)
{
    if (!m_filtered) {
        passThrough();
        return;
    }
    // By now the model reports its new row count, which setShown() needs to size m_shownAt.
    refilterNow();
    endResetModel();
}

void FilterProxy::refilterNow()
{
    // With no refilter function set, the filter stays on and shows no rows, as the old row numbers
    // may no longer fit the model.
    if (m_refilter)
        setShown(m_refilter());
    else
        setShown({});
}

void FilterProxy::beforeRowsMove()
{
    if (m_filtered) {
        beginResetModel();
        return;
    }
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal, because receivers may create persistent indexes while handling it.
    m_proxyPersistent = persistentIndexList();
    m_sourcePersistent.clear();
    // Without a filter both sides have the same row numbers. The model moves its own persistent
    // indexes as it reorders, so these tell afterRowsMove() where each row went.
    for (const QModelIndex &i : std::as_const(m_proxyPersistent))
        m_sourcePersistent << QPersistentModelIndex(m_source->index(i.row(), i.column()));
}

void FilterProxy::afterRowsMove()
{
    if (m_filtered) {
        // The user sorted the list: the rows the filter shows keep to that order
        // (until the next query ranks them again).
        std::vector<qsizetype> rows = m_refilter ? m_refilter() : std::vector<qsizetype> {};
        // Ascending model row numbers are the model's new order: matches ranked 7, 2, 5 are shown
        // as 2, 5, 7. Only this local copy is sorted.
        std::sort(rows.begin(), rows.end());
        setShown(rows);
        endResetModel();
        return;
    }
    QModelIndexList moved;
    moved.reserve(m_sourcePersistent.size());
    // Keeps the length and order of m_proxyPersistent, since the two lists are matched by
    // position; a row that has gone gets an invalid index.
    for (const QPersistentModelIndex &s : std::as_const(m_sourcePersistent))
        moved << (s.isValid() ? index(s.row(), s.column()) : QModelIndex());
    // Has to happen before layoutChanged, after which views use their persistent indexes again.
    changePersistentIndexList(m_proxyPersistent, moved);
    m_proxyPersistent.clear();
    m_sourcePersistent.clear();
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FilterProxy::setShown(const std::vector<qsizetype> &rows)
{
    // Copied into the room the last rows had: fresh memory for a million rows
    // cost more in first touches of its pages than the copy.
    m_shown = rows;
    // Filled with -1 for each model row, then the shown ones are entered. For rows 4, 1 of a model
    // with five rows, m_shownAt becomes -1, 1, -1, -1, 0.
    m_shownAt.assign(std::size_t(m_source->rowCount()), -1);
    for (std::size_t i = 0; i < m_shown.size(); ++i)
        m_shownAt[std::size_t(m_shown[i])] = int(i);
}

void FilterProxy::showOnly(const std::vector<qsizetype> &rows)
{
    beginResetModel();
    m_filtered = true;
    setShown(rows);
    endResetModel();
}

void FilterProxy::showMore(const std::vector<qsizetype> &rows)
{
    const std::size_t from = m_shown.size();
    // Without a filter, or with no rows beyond those shown, there is nothing to insert, and an
    // empty insertion must not be announced.
    if (!m_filtered || rows.size() <= from)
        return;
    // With 3 rows shown and 5 given, this announces rows 3 to 4. The first 3 are not compared; the
    // caller vouches for them.
    beginInsertRows({}, int(from), int(rows.size() - 1));
    m_shown.insert(m_shown.end(), rows.begin() + std::ptrdiff_t(from), rows.end());
    // Only the new entries are written. m_shownAt keeps its size, so the model must have the rows
    // it had at the last setShown().
    for (std::size_t i = from; i < m_shown.size(); ++i)
        m_shownAt[std::size_t(m_shown[i])] = int(i);
    endInsertRows();
}

void FilterProxy::prepare(qsizetype rows)
{
    const std::size_t shown = m_shown.size(), at = m_shownAt.size();
    // Growing writes the new elements and shrinking back keeps the capacity, so a later setShown()
    // can do without allocating. Taking the larger size protects the rows now shown from being cut
    // off.
    m_shown.resize(std::max(shown, std::size_t(rows)));
    m_shown.resize(shown);
    m_shownAt.resize(std::max(at, std::size_t(rows)));
    m_shownAt.resize(at);
}

void FilterProxy::showAll()
{
    if (!m_filtered)
        return;
    beginResetModel();
    m_filtered = false;
    // clear() keeps the capacity for the next filter.
    m_shown.clear();
    m_shownAt.clear();
    endResetModel();
}

int FilterProxy::shownRow(qsizetype sourceRow) const
{
    if (!m_filtered)
        return int(sourceRow);
    // A model row outside the table counts as not shown instead of being read out of bounds.
    return sourceRow >= 0 && std::size_t(sourceRow) < m_shownAt.size() ? m_shownAt[std::size_t(sourceRow)] : -1;
}

QModelIndex FilterProxy::index(int row, int column, const QModelIndex &parent) const
{
    // Rows are checked against the shown count, so under a filter a row number valid in the model
    // can still give an invalid index.
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex FilterProxy::parent(const QModelIndex &) const
{
    return {};
}

int FilterProxy::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_filtered ? int(m_shown.size()) : m_source->rowCount();
}

int FilterProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_source->columnCount();
}

QModelIndex FilterProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid())
        return {};
    return m_source->index(int(sourceRow(proxyIndex.row())), proxyIndex.column());
}

QModelIndex FilterProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    const int row = shownRow(sourceIndex.row());
    // A row hidden by the filter has no index here.
    return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

void FilterProxy::sort(int column, Qt::SortOrder order)
{
    // Sorts the model itself; its layout notices then bring the new order here through
    // beforeRowsMove() and afterRowsMove().
    m_source->sort(column, order);
}

} // namespace reportlist
