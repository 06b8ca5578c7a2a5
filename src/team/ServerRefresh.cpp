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

void ServerKeeper::applyFetched(const std::vector<qint64> &asked, const std::vector<Fetched> &rows)
{
    // Rows of a step the server refused wait for the user's choice.
    std::unordered_set<qint64> held;
    for (const Conflict &c : m_refused.conflicts)
        held.insert(c.serverId);
    std::unordered_set<qint64> present;
    std::vector<RowId> changedIds;
    std::unordered_map<RowId, const Fetched *> changed;
    std::vector<const Fetched *> added;
    for (const Fetched &f : rows) {
        present.insert(f.id);
        if (held.contains(f.id))
            continue;
        const RowId row = rowOfServerId(f.id);
        if (row == store::kNoRowId) {
            added.push_back(&f);
        } else if (f.version > serverRef(row).version) {
            changedIds.push_back(row);
            changed[row] = &f;
        }
    }
    std::vector<RowId> goneIds;
    for (const qint64 id : asked) {
        const RowId row = rowOfServerId(id);
        if (!present.contains(id) && !held.contains(id) && row != store::kNoRowId)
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

bool ServerKeeper::refresh(QString *error)
{
    if (!m_connected) {
        if (error)
            *error = QStringLiteral("团队数据库已断开。");
        return false;
    }
    // Every row's id and version, compared with what this copy read: only rows
    // that differ are read whole.
    std::vector<qint64> differ;
    std::vector<bool> seen(m_refs.size(), false);
    const auto row = [&](const char *line, int size) {
        const char *tab = static_cast<const char *>(memchr(line, '\t', std::size_t(size)));
        if (!tab)
            return;
        const qint64 id = QByteArrayView(line, tab).toLongLong();
        const qint64 version = QByteArrayView(tab + 1, line + size).toLongLong();
        const RowId r = rowOfServerId(id);
        if (r != store::kNoRowId)
            seen[r] = true;
        if (r == store::kNoRowId || serverRef(r).version != version)
            differ.push_back(id);
    };
    QString why;
    if (!m_db.copyOut("COPY (SELECT id, version FROM customers) TO STDOUT", row, &why)) {
        if (m_db.isBroken())
            lost();
        if (error)
            *error = QStringLiteral("读取团队数据库失败：%1").arg(why);
        return false;
    }
    for (const auto &[id, r] : m_rowOf)
        if (r < seen.size() && !seen[r])
            differ.push_back(id); // removed on the server
    bool ok = false;
    const std::vector<Fetched> rows = fetch(differ, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("读取团队数据库失败：%1").arg(m_db.lastError());
        return false;
    }
    applyFetched(differ, rows);
    if (m_refused.conflicts.empty())
        removeUnkeptRows();
    return true;
}

void ServerKeeper::removeUnkeptRows()
{
    // Rows added here that never reached the server (refused while it was away).
    std::vector<qsizetype> rows;
    for (qsizetype r = 0; r < m_table.rowCount(); ++r)
        if (serverRef(m_table.rowId(r)).id == 0)
            rows.push_back(r);
    if (rows.empty())
        return;
    m_applying = true;
    m_table.removeRows(rows);
    m_applying = false;
}

} // namespace team
