// The row keys of every customer, built on a thread after a load and kept in
// step with the table through its change records.
#pragma once

#include "find/RowKey.h"
#include "store/CustomerTable.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace find {

/**
 * One RowKey (40 bytes) per customer row, in table order. Until a build on
 * its thread is done every key is unknown, so the filter reads every row then
 * and never misses one; the window does not wait for it.
 */
class CustomerIndex final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerIndex)

public:
    explicit CustomerIndex(store::CustomerTable &table, QObject *parent = nullptr);
    ~CustomerIndex() override;

    /// Starts a build of every key from the rows as they are now.
    void rebuild();
    bool isReady() const { return m_ready; }
    /// The key of table row `row`; unknown while not ready. The index follows a
    /// change once the table tells its record, after the table's other notices.
    RowKey key(qsizetype row) const
    {
        return m_ready && std::size_t(row) < m_keys.size() ? m_keys[std::size_t(row)] : RowKey::unknown();
    }
    qsizetype bytes() const { return qsizetype(m_keys.capacity() * sizeof(RowKey)); }

Q_SIGNALS:
    void ready();

private:
    void onChange(const store::TableChange &change);
    void follow(const store::TableChange &change);
    void buildDone(std::uint64_t generation, std::shared_ptr<std::vector<RowKey>> keys);
    void stopBuild();

    store::CustomerTable &m_table;
    std::vector<RowKey> m_keys;
    bool m_ready = false;
    // Changes made while a build runs, applied to its result when it is done.
    std::vector<store::TableChange> m_pending;
    std::uint64_t m_generation = 0;
    std::thread m_builder;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

} // namespace find
