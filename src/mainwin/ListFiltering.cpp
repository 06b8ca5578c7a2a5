// Filtering the visible list as the box changes, and again as the list changes.
#include "mainwin/ListFiltering.h"

#include "mainwin/MatchDelegate.h"
#include "reportlist/FilterProxy.h"
#include "reportlist/ListModelBase.h"
#include "reportlist/ReportList.h"

#include <QLineEdit>

namespace mainwin {

ListFiltering::ListFiltering(store::CustomerTable &table, QLineEdit *box, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_box(box)
    , m_index(table)
    , m_delegate(new MatchDelegate(this))
{
    connect(m_box, &QLineEdit::textChanged, this, &ListFiltering::apply);
    // A timer of no interval fires once the window's events are handled.
    m_pause.setInterval(0);
    connect(&m_pause, &QTimer::timeout, this, &ListFiltering::workWhilePaused);
    // Once the keys are there, the customers' list is the one filtered soon: its
    // memory is taken now, while nobody types.
    connect(&m_index, &find::CustomerIndex::ready, this, [this] {
        for (Entry &e : m_lists) {
            if (e.customers && e.proxy) {
                const qsizetype rows = e.proxy->rows()->rowCount();
                e.filter.prepare(rows);
                e.proxy->prepare(rows);
            }
        }
    });
}

void ListFiltering::addList(int slot, reportlist::ReportList *list, reportlist::FilterProxy *proxy, LineAt lineAt,
                            bool customers)
{
    Entry &e = m_lists[std::size_t(slot)];
    e.list = list;
    e.proxy = proxy;
    e.lineAt = std::move(lineAt);
    e.customers = customers;
    list->setItemDelegate(m_delegate);
    // A changed cell may match a longer query now: the next one reads every row.
    // Rows still to come below the best come first: they are the same rows.
    connect(proxy->rows(), &QAbstractItemModel::dataChanged, this, [this, slot] {
        Entry &changed = m_lists[std::size_t(slot)];
        if (!changed.filter.isComplete())
            changed.proxy->showMore(changed.filter.finish(changed.lineAt));
        changed.filter.forget();
    });
    // The list's rows changed under the filter: read them all again. The index
    // learns of the change only after the list has, so it is not asked here.
    proxy->setRefilter([this, slot]() -> const std::vector<qsizetype> & {
        Entry &changed = m_lists[std::size_t(slot)];
        changed.filter.forget();
        rowsFor(slot, false);
        return changed.filter.finish(changed.lineAt);
    });
}

void ListFiltering::setVisibleList(int slot)
{
    if (slot == m_visible)
        return;
    Entry &was = m_lists[std::size_t(m_visible)];
    if (was.proxy) {
        was.proxy->showAll();
        was.filter.forget();
    }
    m_visible = slot;
    apply();
}

bool ListFiltering::isFiltering() const
{
    const Entry &e = m_lists[std::size_t(m_visible)];
    return e.proxy && e.proxy->isFiltered();
}

const std::vector<qsizetype> &ListFiltering::rowsFor(int slot, bool withIndex)
{
    Entry &e = m_lists[std::size_t(slot)];
    const qsizetype count = e.proxy->rows()->rowCount();
    return e.filter.apply(m_box->text(), count, e.lineAt, e.customers && withIndex ? &m_index : nullptr);
}

void ListFiltering::apply()
{
    Entry &e = m_lists[std::size_t(m_visible)];
    if (!e.proxy)
        return;
    m_delegate->setQuery(pinyin::Query(m_box->text()));
    if (m_box->text().isEmpty()) {
        e.filter.forget();
        e.proxy->showAll();
        m_pause.stop();
    } else {
        e.proxy->showOnly(rowsFor(m_visible, true));
        m_pause.start();
    }
    e.list->viewport()->update();
}

void ListFiltering::workWhilePaused()
{
    Entry &e = m_lists[std::size_t(m_visible)];
    if (e.proxy && !e.filter.isComplete()) {
        // The rows below the best first, then the next key's ranks.
        if (!e.filter.resolveMore(e.lineAt))
            e.proxy->showMore(e.filter.shown());
        return;
    }
    // Any change to the list has made its filter forget its rows: then nothing is left.
    if (!e.proxy || !e.filter.prepareNext(e.lineAt))
        m_pause.stop();
}

} // namespace mainwin
