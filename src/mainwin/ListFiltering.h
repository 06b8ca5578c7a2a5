// The filter box over the lists: what it holds filters the visible list.
#pragma once

#include "find/CustomerIndex.h"
#include "find/ListFilter.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>

class QLineEdit;

namespace reportlist {
class FilterProxy;
class ReportList;
} // namespace reportlist

namespace mainwin {

class MatchDelegate;

/**
 * Keeps the visible list filtered by the box's text as the user types: only its
 * matching rows, best first, the matched characters marked. An empty box shows
 * every row in the list's own order. A list that is hidden shows all its rows.
 * Nothing here changes a customer.
 */
class ListFiltering final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListFiltering)

public:
    using LineAt = find::ListFilter::LineAt;

    ListFiltering(store::CustomerTable &table, QLineEdit *box, QObject *parent = nullptr);

    /// List `slot` (0 to 2), whose rows `lineAt` gives as cells joined by tabs;
    /// `customers` when its rows are the customer table's.
    void addList(int slot, reportlist::ReportList *list, reportlist::FilterProxy *proxy, LineAt lineAt, bool customers);
    /// The list now visible.
    void setVisibleList(int slot);
    bool isFiltering() const;
    /// Whether the visible list shows every row its filter finds, not only the best yet.
    bool showsEveryMatch() const { return m_lists[std::size_t(m_visible)].filter.isComplete(); }
    /// Whether the visible list's filter is still reading rows below the best or
    /// working out the next key's ranks.
    bool isWorkingAhead() const { return m_pause.isActive(); }
    const find::CustomerIndex &index() const { return m_index; }
    /// From how many rows to read a key shows its best rows first (see ListFilter).
    void setShowBestFirstFrom(qsizetype rows)
    {
        for (Entry &e : m_lists)
            e.filter.setShowBestFirstFrom(rows);
    }

private:
    void apply();
    void workWhilePaused();
    const std::vector<qsizetype> &rowsFor(int slot, bool withIndex);

    struct Entry {
        reportlist::ReportList *list = nullptr;
        reportlist::FilterProxy *proxy = nullptr;
        LineAt lineAt;
        bool customers = false;
        find::ListFilter filter;
    };
    store::CustomerTable &m_table;
    QLineEdit *m_box;
    find::CustomerIndex m_index;
    MatchDelegate *m_delegate;
    std::array<Entry, 3> m_lists;
    int m_visible = 0;
    // Between two keys: the visible list's filter reads the rows that come below
    // the best, then works out the next key's ranks, a millisecond at a time, so
    // that a key typed meanwhile waits for none of it.
    QTimer m_pause;
};

} // namespace mainwin
