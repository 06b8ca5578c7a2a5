// Keeps the customer table on the team's server: bringing the table up to the server's rows.
#include "team/ServerKeeper.h"

#include "store/CustomerRow.h"
#include "store/UserStep.h"

#include <unordered_set>

namespace team {

using store::RowId;

QString ServerKeeper::changedBy(RowId row) const
{
    const auto it = m_changedBy.find(row);
    return it == m_changedBy.end() ? QString() : it->second;
}

void ServerKeeper::applyFetched(const std::vector<qint64> &asked, const std::vector<Fetched> &rows, bool force)
{
    // Rows of a step still on its way, or held for the user's choice, wait for its
    // answer: if the server confirms it, this copy's cells are the newer; if not,
    // the answer brings the server's (`force`).
    const auto held = [this, force](RowId row) { return !force && m_inFlightRows.contains(row); };
    std::unordered_set<qint64> present;
    std::vector<RowId> changedIds;
    std::unordered_map<RowId, const Fetched *> changed;
    std::vector<const Fetched *> added;
    for (const Fetched &f : rows) {
        present.insert(f.id);
        const RowId row = rowOfServerId(f.id);
        if (row == store::kNoRowId) {
            added.push_back(&f);
        } else if (!held(row) && f.version > serverRef(row).version) {
            changedIds.push_back(row);
            changed[row] = &f;
        }
    }
    std::vector<RowId> goneIds;
    for (const qint64 id : asked) {
        const RowId row = rowOfServerId(id);
        if (!present.contains(id) && row != store::kNoRowId && !held(row))
            goneIds.push_back(row);
    }
    m_applying = true;
    const store::OthersChange others(m_table); // not this user's steps: undo passes over them
    std::vector<store::CustomerTable::CellEdit> edits;
    for (const qsizetype r : m_table.rowsWithIds(changedIds)) {
        const Fetched &f = *changed[m_table.rowId(r)];
        for (int c = 0; c < store::kColumnCount; ++c) {
            const QStringView text = store::CustomerRow::cellOfLine(f.line, c);
            if (m_table.cell(r, store::columnAt(c)) != text)
                edits.push_back({r, store::columnAt(c), text});
        }
        setRef(m_table.rowId(r), {f.id, f.version});
        setRemindElsewhere(m_table.rowId(r), f.remindElsewhere);
        m_changedBy[m_table.rowId(r)] = f.changedBy;
    }
    if (!edits.empty())
        m_table.setCellTexts(edits);
    for (const Fetched *f : added) {
        const qsizetype at = m_table.appendRow(store::CustomerRow::fromLine(f->line));
        setRef(m_table.rowId(at), {f->id, f->version});
        setRemindElsewhere(m_table.rowId(at), f->remindElsewhere);
    }
    if (!goneIds.empty()) {
        m_table.removeRows(m_table.rowsWithIds(goneIds));
        for (const RowId row : goneIds)
            forgetRef(row);
    }
    m_applying = false;
    const qsizetype count = qsizetype(changedIds.size() + added.size() + goneIds.size());
    if (count > 0)
        Q_EMIT othersChanged(count);
}

void ServerKeeper::refresh()
{
    if (m_worker)
        toWorker([w = m_worker] { w->refreshAll(); });
}

void ServerKeeper::readNotifications()
{
    if (m_worker)
        toWorker([w = m_worker] { w->checkSocket(); });
}

void ServerKeeper::reconnectInBackground()
{
    if (m_worker)
        toWorker([w = m_worker] { w->reconnectNow(); });
}

void ServerKeeper::takeLost()
{
    if (!m_connected)
        return;
    m_connected = false;
    m_pending = {};
    Q_EMIT connectionLost();
}

void ServerKeeper::takeReconnected(bool readOnly, bool plainText, std::vector<std::pair<qint64, qint64>> versions)
{
    // Every row's id and version, compared with what this copy read: only rows
    // that differ are read whole.
    m_readOnly = readOnly;
    m_plainText = plainText;
    std::vector<qint64> differ;
    std::vector<bool> seen(m_refs.size(), false);
    for (const auto &[id, version] : versions) {
        const RowId r = rowOfServerId(id);
        if (r != store::kNoRowId)
            seen[r] = true;
        if (r == store::kNoRowId || serverRef(r).version != version)
            differ.push_back(id);
    }
    for (const auto &[id, r] : m_rowOf)
        if (r < seen.size() && !seen[r])
            differ.push_back(id); // removed on the server
    m_reconnecting = m_reconnecting || !m_connected;
    toWorker([w = m_worker, differ = std::move(differ)]() mutable { w->readRows(std::move(differ), true); });
}

void ServerKeeper::takeRows(std::vector<qint64> asked, std::vector<Fetched> rows, bool afterRefresh)
{
    applyFetched(asked, rows, false);
    if (!afterRefresh)
        return;
    if (m_conflicts.empty())
        removeUnkeptRows();
    if (m_reconnecting) {
        m_reconnecting = false;
        m_connected = true;
        Q_EMIT reconnected();
    }
}

void ServerKeeper::removeUnkeptRows()
{
    // Rows added here that never reached the server (refused while it was away);
    // not those of a step still on its way.
    std::vector<qsizetype> rows;
    for (qsizetype r = 0; r < m_table.rowCount(); ++r) {
        const RowId id = m_table.rowId(r);
        if (serverRef(id).id == 0 && !m_inFlightRows.contains(id))
            rows.push_back(r);
    }
    if (rows.empty())
        return;
    m_applying = true;
    m_table.removeRows(rows);
    m_applying = false;
}

} // namespace team
