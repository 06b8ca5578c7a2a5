// Building the keys away from the window's thread, and following each change.
#include "find/CustomerIndex.h"

#include <QMetaObject>

#include <algorithm>
#include <system_error>

namespace find {

using Kind = store::TableChange::Kind;

CustomerIndex::CustomerIndex(store::CustomerTable &table, QObject *parent)
    : QObject(parent)
    , m_table(table)
{
    connect(&m_table, &store::CustomerTable::changed, this, &CustomerIndex::onChange);
}

CustomerIndex::~CustomerIndex()
{
    stopBuild();
}

void CustomerIndex::stopBuild()
{
    if (m_cancel)
        m_cancel->store(true);
    if (m_builder.joinable())
        m_builder.join();
    m_cancel.reset();
}

void CustomerIndex::rebuild()
{
    stopBuild();
    m_ready = false;
    m_keys.clear();
    m_keys.shrink_to_fit();
    m_pending.clear();
    const std::uint64_t generation = ++m_generation;
    // A snapshot shares the table's text, which never changes under it.
    auto rows = std::make_shared<store::TableSnapshot>(m_table.snapshot());
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    auto build = [this, rows, cancel, generation] {
        auto keys = std::make_shared<std::vector<RowKey>>();
        keys->reserve(std::size_t(rows->rowCount()));
        for (qsizetype r = 0; r < rows->rowCount(); ++r) {
            if ((r & 0xfff) == 0 && cancel->load())
                return;
            keys->push_back(RowKey::ofLine(rows->rowText(r)));
        }
        // The index waits for this thread before it goes, so it is alive here; a
        // call posted to it is dropped should it go before the call is run.
        if (!cancel->load())
            QMetaObject::invokeMethod(
                this, [this, generation, keys] { buildDone(generation, keys); }, Qt::QueuedConnection);
    };
    try {
        m_builder = std::thread(build);
    } catch (const std::system_error &) {
        build(); // no thread to be had: built here, told as from the thread
    }
}

void CustomerIndex::buildDone(std::uint64_t generation, std::shared_ptr<std::vector<RowKey>> keys)
{
    if (generation != m_generation)
        return;
    if (m_builder.joinable())
        m_builder.join();
    m_keys = std::move(*keys);
    m_ready = true;
    for (const store::TableChange &change : std::exchange(m_pending, {}))
        follow(change);
    // Rows changed during the build were given unknown keys; read them now.
    for (std::size_t r = 0; r < m_keys.size(); ++r) {
        if (m_keys[r].isUnknown())
            m_keys[r] = RowKey::ofLine(m_table.rowText(qsizetype(r)));
    }
    Q_EMIT ready();
}

void CustomerIndex::onChange(const store::TableChange &change)
{
    if (change.kind == Kind::Reset) {
        rebuild();
        return;
    }
    if (!m_ready) {
        if (m_cancel) // a build runs, or its keys are on their way
            m_pending.push_back(change);
        return;
    }
    follow(change);
    // Rows changed now are read now; follow() leaves them unknown.
    if (change.kind == Kind::Cells || change.kind == Kind::Inserted) {
        for (const qsizetype row : change.rows)
            m_keys[std::size_t(row)] = RowKey::ofLine(m_table.rowText(row));
    }
}

// Moves the keys as the change moved the rows; changed and new rows get unknown keys.
void CustomerIndex::follow(const store::TableChange &change)
{
    switch (change.kind) {
    case Kind::Cells:
        for (const qsizetype row : change.rows)
            m_keys[std::size_t(row)] = RowKey::unknown();
        break;
    case Kind::Inserted: {
        // One pass: the rows of an undone delete (thousands, scattered) go in
        // together, not one move of every key after each.
        const std::size_t total = m_keys.size() + change.rows.size();
        std::vector<RowKey> merged;
        merged.reserve(total);
        std::size_t next = 0;
        std::size_t old = 0;
        for (std::size_t r = 0; r < total; ++r) {
            const bool added = next < change.rows.size() && change.rows[next] == qsizetype(r);
            next += added;
            merged.push_back(added || old >= m_keys.size() ? RowKey::unknown() : m_keys[old++]);
        }
        m_keys = std::move(merged);
        break;
    }
    case Kind::Removed:
        store::removeSortedRows(m_keys, change.rows);
        break;
    case Kind::Reordered: {
        std::vector<RowKey> moved(m_keys.size());
        for (std::size_t r = 0; r < change.oldToNew.size() && r < m_keys.size(); ++r) {
            if (change.oldToNew[r] >= 0)
                moved[std::size_t(change.oldToNew[r])] = m_keys[r];
        }
        m_keys = std::move(moved);
        break;
    }
    case Kind::Reset:
        break;
    }
}

} // namespace find
