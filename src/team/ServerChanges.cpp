// Keeps the customer table on the team's server: this copy's changes going out,
// and others' rows coming in.
#include "team/ServerKeeper.h"

#include "store/CustomerRow.h"

#include <QScopeGuard>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace team {

using store::CustomerTable;
using store::RowId;
using store::TableChange;

namespace {

// The cells come in the store's column order, and the index in this list is used directly as the
// parameter's position. The column names in the INSERT and UPDATE statements must therefore follow
// the same order.
QList<QByteArray> cellsOf(const CustomerTable &table, qsizetype row)
{
    QList<QByteArray> cells;
    cells.reserve(store::kColumnCount);
    for (int c = 0; c < store::kColumnCount; ++c)
        cells.append(table.cell(row, store::columnAt(c)).toUtf8());
    return cells;
}

// The list has kColumnCount entries even when the cells are blank. An empty list is thus free to
// mean "no such row", which keepMine() and takeTheirs() use to recognise a removal.
QStringList cellList(QStringView line)
{
    QStringList cells;
    for (int c = 0; c < store::kColumnCount; ++c)
        cells.append(store::CustomerRow::cellOfLine(line, c).toString());
    return cells;
}

// Covers the half-open range [from, to): ids 3, 8, 21 with 0 and 2 give "{3,8}", and an empty
// range gives "{}". Numbers need no quoting in an array's text, unlike the cells that ArrayParam
// handles.
QByteArray idArray(const std::vector<qint64> &ids, std::size_t from, std::size_t to)
{
    QByteArray text("{");
    for (std::size_t i = from; i < to; ++i) {
        if (i > from)
            text.append(',');
        text.append(QByteArray::number(ids[i]));
    }
    return text.append('}');
}

/// Rows per statement when a step changes many.
constexpr std::size_t kBatch = 5000;

/// A text array for a bound parameter ("{\"a\",\"b\"}"): every element quoted,
/// so that no text, whatever it holds, is read as anything but one element.
class ArrayParam final
{
public:
    void add(QByteArrayView element)
    {
        // A size of 1 means that just the opening brace is there, so the first element takes no
        // comma. Adding x and then an empty text gives {"x",""}; the quotes keep the empty
        // element, and also keep a cell reading NULL a text.
        m_text.append(m_text.size() == 1 ? "\"" : ",\"");
        for (const char c : element) {
            // A quote or backslash would end or alter the element, so each gets a backslash before
            // it. Going byte by byte suits UTF-8, where the bytes of a longer character never
            // equal either sign.
            if (c == '"' || c == '\\')
                m_text.append('\\');
            m_text.append(c);
        }
        m_text.append('"');
    }
    QByteArray text() const { return m_text + '}'; }

private:
    QByteArray m_text {"{"};
};

QString disconnectedText()
{
    return QStringLiteral("团队数据库已断开，这次修改没有保存到服务器。连接恢复后，列表将以服务器上的内容为准。");
}

} // namespace

// Gathers the table's changes in m_pending by row id and kind, without copying changed or inserted
// cells: send() reads those from the table, so several edits to one row go out as one write with
// its latest content.
void ServerKeeper::record(const TableChange &change)
{
    // Set while this class itself alters the table to match the server. Without this return,
    // removing a refused row would be recorded as the user's own change and sent out.
    if (m_applying)
        return;
    switch (change.kind) {
    case TableChange::Kind::Cells:
        // A row added in the same step stays an insert. Its cells are read when it is sent, so a
        // row added and then edited three times is still one INSERT.
        for (const RowId id : change.ids)
            if (!m_pending.inserted.contains(id))
                m_pending.changed.insert(id);
        break;
    case TableChange::Kind::Inserted:
        m_pending.inserted.insert(change.ids.begin(), change.ids.end());
        break;
    case TableChange::Kind::Removed:
        for (std::size_t i = 0; i < change.ids.size(); ++i) {
            // The server id and version are read before forgetRef() drops them, since the DELETE
            // needs both. A row edited and then removed in one step leaves `changed` and goes out
            // as a removal; one with server id 0 has nothing there to delete.
            const RowId id = change.ids[i];
            if (m_pending.inserted.erase(id))
                continue; // never reached the server
            m_pending.changed.erase(id);
            const ServerRef ref = serverRef(id);
            if (ref.id != 0)
                m_pending.removed.push_back({id, ref, change.before.at(qsizetype(i)).toString()});
            forgetRef(id);
        }
        break;
    case TableChange::Kind::Reordered:
        return; // each user's own view order
    case TableChange::Kind::Reset:
        // Replacing the whole list (restoring a version) is not a change of rows by
        // id; the server's rows are put back.
        Q_EMIT keepFailed(QStringLiteral("团队模式下不能整体替换客户列表，列表已恢复为服务器上的内容。"));
        m_pending = {};
        m_refused = {};
        // Queued, so that the refresh runs from the event loop and not in the middle of the change
        // the table is still reporting.
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
        return;
    }
    // Inside a user step changes just gather, so that the whole step can go out in one
    // transaction. A change outside a step is sent at once.
    if (!m_table.inUserStep())
        flush();
}

// Gives up a step and undoes it in the table: changed and removed rows are read again from the
// server, and inserted ones are taken out. It returns false in each case, so callers can hand its
// result straight on.
bool ServerKeeper::refuse(Pending step, const QString &text, QString *error)
{
    // The table shows what the server holds again: now when it can be asked,
    // else at the refresh after reconnecting (a version of 0 is older than any).
    std::vector<qint64> ids;
    for (const RowId id : step.changed) {
        const ServerRef ref = serverRef(id);
        if (ref.id != 0) {
            // Server versions start at 1 and rise, so 0 marks the row as out of date. Should the
            // fetch below fail, the row still cannot overwrite the server's: an UPDATE asking for
            // version 0 matches nothing.
            setRef(id, {ref.id, 0});
            ids.push_back(ref.id);
        }
    }
    // A removed row has no reference in the table any more; its server id survives in the Removal
    // alone.
    for (const Removal &r : step.removed)
        ids.push_back(r.ref.id);
    if (m_connected) {
        std::vector<RowId> inserted(step.inserted.begin(), step.inserted.end());
        m_applying = true;
        m_table.removeRows(m_table.rowsWithIds(inserted));
        m_applying = false;
        bool ok = false;
        const std::vector<Fetched> rows = fetch(ids, &ok);
        if (ok)
            applyFetched(ids, rows);
    }
    Q_EMIT keepFailed(text);
    if (error)
        *error = text;
    return false;
}

// Sends what has gathered, or refuses it when it cannot go now. True also when there was nothing
// to send.
bool ServerKeeper::flush(QString *error)
{
    if (m_pending.isEmpty())
        return true;
    // The step is taken out before anything is sent, so changes recorded from here on start a new
    // step. Assigning {} is needed because a moved-from object need not be empty.
    Pending step = std::move(m_pending);
    m_pending = {};
    // Nothing waits silently for a better moment: what cannot be sent now is told.
    if (!m_connected)
        return refuse(std::move(step), disconnectedText(), error);
    if (m_readOnly)
        return refuse(std::move(step), QStringLiteral("你的用户只能查看团队数据库，不能修改，这次修改没有保存。"),
                      error);
    // m_refused has room for one step. Sending another while its conflicts are open could meet a
    // new conflict and overwrite the first.
    if (!m_refused.conflicts.empty())
        return refuse(std::move(step), QStringLiteral("请先处理与同事的修改冲突，这次修改没有保存。"), error);
    return sendStep(std::move(step), error);
}

// Turns the outcome of send() into what the user is told. A duplicate is retried without the rows
// concerned, a conflict waits in m_refused for keepMine() or takeTheirs(), and a failure undoes
// the step.
bool ServerKeeper::sendStep(Pending step, QString *error)
{
    // Others' notifications that came in while the step was under way were read
    // off the socket with its answers: its watcher will not tell of them.
    const auto readLater = qScopeGuard(
        [this] { QMetaObject::invokeMethod(this, &ServerKeeper::readNotifications, Qt::QueuedConnection); });
    // One retry may not be enough: sendInserts() stops at the first batch with duplicates, so
    // those in a later batch come to light on the next attempt. After three attempts the remaining
    // step is refused.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Sent sent;
        switch (send(step, sent)) {
        case SendResult::Done:
            return true;
        case SendResult::Duplicate:
            dropDuplicates(step, sent.duplicates);
            Q_EMIT duplicateRefused(sent.duplicates);
            // A step made up of duplicates has nothing left to send. It counts as handled, the
            // signal having named the numbers.
            if (step.isEmpty())
                return true;
            continue; // the rest of the step goes on its own
        case SendResult::Conflict:
            // The table keeps the user's own content meanwhile, since it is what keepMine() will
            // send again.
            m_refused = std::move(step);
            Q_EMIT conflictFound(m_refused.conflicts);
            if (error)
                *error = QStringLiteral("同事刚刚修改了同一位客户，这次修改没有保存。");
            return false;
        case SendResult::Failed:
            if (m_db.isBroken()) {
                lost();
                return refuse(std::move(step), disconnectedText(), error);
            }
            return refuse(std::move(step), QStringLiteral("保存到团队数据库失败，这次修改没有保存：%1").arg(sent.error),
                          error);
        }
    }
    return refuse(std::move(step), QStringLiteral("保存到团队数据库失败，这次修改没有保存。"), error);
}

// One attempt at a step in one transaction, so the server takes the whole step or none of it. What
// the server answers is collected in `sent` and reaches the table's references after the COMMIT.
ServerKeeper::SendResult ServerKeeper::send(Pending &step, Sent &sent)
{
    // The same step may come through here again, so conflicts from an earlier attempt must not
    // count twice.
    step.conflicts.clear();
    std::vector<RowId> ids(step.changed.begin(), step.changed.end());
    ids.insert(ids.end(), step.inserted.begin(), step.inserted.end());
    // Row positions shift when rows are removed, as dropDuplicates() does between attempts, so
    // they are looked up from the ids each time.
    const std::vector<qsizetype> rows = m_table.rowsWithIds(ids);
    std::vector<qsizetype> changedRows;
    std::vector<qsizetype> insertedRows;
    for (const qsizetype r : rows)
        (step.inserted.contains(m_table.rowId(r)) ? insertedRows : changedRows).push_back(r);

    if (!m_db.exec("BEGIN").ok()) {
        sent.error = m_db.lastError();
        return SendResult::Failed;
    }
    // Removals and changes first: a QQ number freed by one may be taken by an insert.
    const bool ok = sendRemovals(step, sent) && sendChanges(step, changedRows, sent) && sendInserts(insertedRows, sent);
    // Conflicts and duplicates do not make the three calls return false; they are noted, and the
    // transaction is rolled back here. Conflicts come first: any duplicates found beside them turn
    // up again when the step is sent after the user has decided.
    if (!ok || !step.conflicts.empty() || !sent.duplicates.isEmpty()) {
        m_db.exec("ROLLBACK");
        if (!ok)
            return SendResult::Failed;
        if (!step.conflicts.empty())
            return fillConflicts(step) ? SendResult::Conflict : SendResult::Failed;
        return SendResult::Duplicate;
    }
    PgResult commit = m_db.exec("COMMIT");
    if (!commit.ok()) {
        // A null result means that the statement could not be sent, so there is no answer to take
        // the reason from and the connection's own error is used.
        sent.error = commit.get() ? commit.error() : m_db.lastError();
        return SendResult::Failed;
    }
    // Done after the COMMIT because a rollback would leave the table holding versions and ids that
    // the server does not have.
    for (const auto &[row, ref] : sent.refs)
        setRef(row, ref);
    for (const auto &[row, elsewhere] : sent.remindElsewhere)
        setRemindElsewhere(row, elsewhere);
    return SendResult::Done;
}

bool ServerKeeper::sendRemovals(Pending &step, Sent &sent)
{
    // One statement for many rows: a round trip each would make deleting a
    // thousand customers take seconds, and tell the others a thousand times.
    for (std::size_t from = 0; from < step.removed.size(); from += kBatch) {
        // At 5000 rows a statement, 12000 removals go out as 5000, 5000 and 2000, still within the
        // one transaction.
        const std::size_t to = std::min(step.removed.size(), from + kBatch);
        ArrayParam ids;
        ArrayParam versions;
        for (std::size_t i = from; i < to; ++i) {
            ids.add(QByteArray::number(step.removed[i].ref.id));
            versions.add(QByteArray::number(step.removed[i].ref.version));
        }
        PgResult result
            = m_db.exec("DELETE FROM customers AS c USING unnest($1::bigint[], $2::bigint[]) AS v (id, version)"
                        " WHERE c.id = v.id AND c.version = v.version RETURNING c.id",
                        {ids.text(), versions.text()});
        if (!result.ok()) {
            sent.error = result.get() ? result.error() : m_db.lastError();
            return false;
        }
        std::unordered_set<qint64> done;
        for (int i = 0; i < result.rows(); ++i)
            done.insert(result.number(i, 0));
        // A row missing from the answer was changed or removed by someone else. With versions 4
        // and 7 sent and the second row now at 8, the first alone comes back and the second
        // becomes a conflict. Its empty list of own cells marks it as a removal.
        for (std::size_t i = from; i < to; ++i) {
            const Removal &r = step.removed[i];
            if (!done.contains(r.ref.id))
                step.conflicts.push_back({r.row, r.ref.id, {}, {}, 0, {}});
        }
    }
    return true;
}

bool ServerKeeper::sendChanges(Pending &step, const std::vector<qsizetype> &rows, Sent &sent)
{
    for (std::size_t from = 0; from < rows.size(); from += kBatch) {
        const std::size_t to = std::min(rows.size(), from + kBatch);
        // Positions 0 and 1 hold id and version, the cells follow from 2, and together they are $1
        // to $13. unnest lines the arrays up by position, so each row must add one element to each
        // of them. Unedited cells are sent too.
        std::vector<ArrayParam> columns(2 + store::kColumnCount);
        for (std::size_t i = from; i < to; ++i) {
            const ServerRef ref = serverRef(m_table.rowId(rows[i]));
            columns[0].add(QByteArray::number(ref.id));
            columns[1].add(QByteArray::number(ref.version));
            for (int c = 0; c < store::kColumnCount; ++c)
                columns[std::size_t(2 + c)].add(m_table.cell(rows[i], store::columnAt(c)).toUtf8());
        }
        QList<QByteArray> values;
        for (const ArrayParam &column : columns)
            values.append(column.text());
        // A row is written only as this copy read it: a version raised by someone
        // else since then matches nothing here, and the row is not returned.
        PgResult result = m_db.exec(
            "UPDATE customers AS c SET status = v.status, nickname = v.nickname, qq = v.qq, remark = v.remark,"
            " grp = v.grp, revenue = v.revenue, stars = v.stars, potential = v.potential, remind_at = v.remind_at,"
            " handled_at = v.handled_at, modified_at = v.modified_at"
            " FROM unnest($1::bigint[], $2::bigint[], $3::text[], $4::text[], $5::text[], $6::text[], $7::text[],"
            " $8::text[], $9::text[], $10::text[], $11::text[], $12::text[], $13::text[])"
            " AS v (id, version, status, nickname, qq, remark, grp, revenue, stars, potential, remind_at,"
            " handled_at, modified_at)"
            " WHERE c.id = v.id AND c.version = v.version"
            " RETURNING c.id, c.version, (c.remind_by <> '' AND c.remind_by <> current_user)::int",
            values);
        if (!result.ok()) {
            sent.error = result.get() ? result.error() : m_db.lastError();
            return false;
        }
        // The answer's order is not promised, so rows are matched by server id. The version in it
        // has already been raised by the stamp trigger: a row sent with 4 comes back with 5, which
        // the next change must present.
        std::unordered_map<qint64, std::pair<qint64, bool>> written; // version, reminder set elsewhere
        for (int i = 0; i < result.rows(); ++i)
            written[result.number(i, 0)] = {result.number(i, 1), result.number(i, 2) != 0};
        for (std::size_t i = from; i < to; ++i) {
            const RowId id = m_table.rowId(rows[i]);
            const qint64 serverId = serverRef(id).id;
            const auto it = written.find(serverId);
            if (it != written.end()) {
                sent.refs.emplace_back(id, ServerRef {serverId, it->second.first});
                sent.remindElsewhere.emplace_back(id, it->second.second);
            } else {
                step.conflicts.push_back({id, serverId, cellList(m_table.rowText(rows[i])), {}, 0, {}});
            }
        }
    }
    return true;
}

// True means that the check was made, not that the numbers are new: those already taken are added
// to sent.duplicates, and false is kept for a failed statement.
bool ServerKeeper::areNewQqs(std::vector<QByteArray> qqs, Sent &sent)
{
    // Two copies adding the same number at once each find it absent in their own
    // table. Taking a lock named after each number makes the second wait for the
    // first to commit; it then sees the first's row here and refuses its own. The
    // locks are taken in one order, so two steps never wait for each other.
    std::sort(qqs.begin(), qqs.end());
    // unique() drops neighbours that are equal, which is why the sort has to come first.
    qqs.erase(std::unique(qqs.begin(), qqs.end()), qqs.end());
    if (qqs.empty())
        return true;
    ArrayParam numbers;
    for (const QByteArray &qq : qqs)
        numbers.add(qq);
    PgResult lock = m_db.exec("SELECT count(pg_advisory_xact_lock(hashtext('qqc_qq:' || q)))"
                              " FROM (SELECT q FROM unnest($1::text[]) AS q ORDER BY q) AS s",
                              {numbers.text()});
    // This must be a statement of its own after the lock. Under the server's default isolation a
    // statement sees what was committed before it began; joined to the lock, it would miss the row
    // it had just waited for.
    PgResult same = lock.ok() ? m_db.exec("SELECT id, qq FROM customers WHERE qq = ANY($1::text[])", {numbers.text()})
                              : PgResult();
    if (!same.ok()) {
        sent.error = same.get() ? same.error() : m_db.lastError();
        return false;
    }
    for (int i = 0; i < same.rows(); ++i) {
        const QString qq = same.text(i, 1);
        // A number on a row this copy already holds is not reported, because the user can see that
        // customer in the list. Just rows unknown here count, and each number is listed once.
        if (rowOfServerId(same.number(i, 0)) == store::kNoRowId && !sent.duplicates.contains(qq))
            sent.duplicates.append(qq);
    }
    return true;
}

bool ServerKeeper::sendInserts(const std::vector<qsizetype> &rows, Sent &sent)
{
    const int qq = store::columnIndex(store::Column::Qq);
    for (std::size_t from = 0; from < rows.size(); from += kBatch) {
        const std::size_t to = std::min(rows.size(), from + kBatch);
        std::vector<ArrayParam> columns(store::kColumnCount);
        std::vector<QByteArray> numbers;
        for (std::size_t i = from; i < to; ++i) {
            const QList<QByteArray> cells = cellsOf(m_table, rows[i]);
            for (int c = 0; c < store::kColumnCount; ++c)
                columns[std::size_t(c)].add(cells[c]);
            // Customers without a QQ number are left out of the check, or the second one without a
            // number would be refused as a duplicate.
            if (!cells[qq].isEmpty())
                numbers.push_back(cells[qq]);
        }
        if (!areNewQqs(std::move(numbers), sent))
            return false;
        if (!sent.duplicates.isEmpty())
            return true; // the step goes back, and again without them
        QList<QByteArray> values;
        for (const ArrayParam &column : columns)
            values.append(column.text());
        PgResult result = m_db.exec(
            "INSERT INTO customers (status, nickname, qq, remark, grp, revenue, stars, potential, remind_at,"
            " handled_at, modified_at)"
            " SELECT status, nickname, qq, remark, grp, revenue, stars, potential, remind_at, handled_at, modified_at"
            " FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[], $7::text[],"
            " $8::text[], $9::text[], $10::text[], $11::text[]) WITH ORDINALITY"
            " AS v (status, nickname, qq, remark, grp, revenue, stars, potential, remind_at, handled_at, modified_at,"
            " n) ORDER BY n RETURNING id, version",
            values);
        // The ids are paired with the rows by position below, so an answer with fewer or more rows
        // than were sent cannot be used.
        if (!result.ok() || qsizetype(result.rows()) != qsizetype(to - from)) {
            sent.error = result.get() ? result.error() : m_db.lastError();
            return false;
        }
        // The rows took their ids from the sequence in the order they went in.
        std::vector<ServerRef> made(std::size_t(result.rows()));
        for (int i = 0; i < result.rows(); ++i)
            made[std::size_t(i)] = {result.number(i, 0), result.number(i, 1)};
        // ORDER BY n hands out ids in the order of `rows`, but RETURNING promises no order, so
        // sorting by id restores it. Ids 103, 101, 102 become 101, 102, 103 for the first, second
        // and third row; gaps left by other users' inserts do no harm.
        std::sort(made.begin(), made.end(), [](const ServerRef &a, const ServerRef &b) { return a.id < b.id; });
        for (std::size_t i = from; i < to; ++i)
            sent.refs.emplace_back(m_table.rowId(rows[i]), made[i - from]);
    }
    return true;
}

// Adds the server's present row to each conflict, after the rollback. A row that is not found
// leaves `theirs` empty, which tells keepMine() that a colleague removed it; a failed read returns
// false so that it is not mistaken for that.
bool ServerKeeper::fillConflicts(Pending &step)
{
    std::vector<qint64> ids;
    for (const Conflict &c : step.conflicts)
        ids.push_back(c.serverId);
    bool ok = false;
    const std::vector<Fetched> theirs = fetch(ids, &ok);
    for (Conflict &c : step.conflicts) {
        const auto it
            = std::find_if(theirs.begin(), theirs.end(), [&c](const Fetched &f) { return f.id == c.serverId; });
        if (it != theirs.end()) {
            c.theirs = cellList(it->line);
            c.theirVersion = it->version;
            c.changedBy = it->changedBy;
        }
    }
    return ok;
}

// Takes the refused rows out of both the step and the table. They are collected first and removed
// together, since removing one at a time would shift the positions of the rest.
void ServerKeeper::dropDuplicates(Pending &step, const QStringList &qqNumbers)
{
    std::vector<RowId> ids(step.inserted.begin(), step.inserted.end());
    std::vector<qsizetype> drop;
    for (const qsizetype r : m_table.rowsWithIds(ids)) {
        if (qqNumbers.contains(m_table.cell(r, store::Column::Qq))) {
            drop.push_back(r);
            step.inserted.erase(m_table.rowId(r));
        }
    }
    m_applying = true;
    m_table.removeRows(drop);
    m_applying = false;
    // The other copy's row comes by its notification.
}

// Sends the refused step again, this time presenting the versions the user has seen. If the
// server's row is at 8, the row goes out expecting 8; should someone raise it to 9 meanwhile, that
// is a new conflict and not an overwrite.
bool ServerKeeper::keepMine(QString *error)
{
    Pending step = std::move(m_refused);
    m_refused = {};
    for (const Conflict &c : step.conflicts) {
        if (c.mine.isEmpty()) { // removed here: remove their version, if there still is one
            for (Removal &r : step.removed)
                if (r.ref.id == c.serverId)
                    r.ref.version = c.theirVersion;
            if (c.theirs.isEmpty())
                std::erase_if(step.removed, [&c](const Removal &r) { return r.ref.id == c.serverId; });
        } else if (c.theirs.isEmpty()) { // removed there: this copy's row comes back as new
            // The old server id no longer exists, so an UPDATE would match nothing. The row moves
            // to the inserts and gets a new id.
            forgetRef(c.rowId);
            step.changed.erase(c.rowId);
            step.inserted.insert(c.rowId);
        } else {
            setRef(c.rowId, {c.serverId, c.theirVersion});
        }
    }
    step.conflicts.clear();
    return sendStep(std::move(step), error);
}

// Drops the conflicting rows from the step and reads the server's content for them. The rest of
// the step had no conflict but was rolled back with it, so it is sent again at the end.
bool ServerKeeper::takeTheirs(QString *error)
{
    Pending step = std::move(m_refused);
    m_refused = {};
    std::vector<qint64> ids;
    for (const Conflict &c : step.conflicts) {
        ids.push_back(c.serverId);
        step.changed.erase(c.rowId);
        std::erase_if(step.removed, [&c](const Removal &r) { return r.ref.id == c.serverId; });
        if (c.mine.isEmpty())
            continue; // removed here: the server's row comes back as a new one below
        setRef(c.rowId, {c.serverId, 0}); // any version there is newer
    }
    step.conflicts.clear();
    bool ok = false;
    const std::vector<Fetched> rows = fetch(ids, &ok);
    // The conflicting rows have already left the step, so refuse() undoes the remainder. Those
    // rows keep version 0 and cannot overwrite the server's.
    if (!ok)
        return refuse(std::move(step), QStringLiteral("读取团队数据库失败：%1").arg(m_db.lastError()), error);
    applyFetched(ids, rows);
    return step.isEmpty() || sendStep(std::move(step), error);
}

// An id without a row on the server is simply absent from the answer, so callers compare with the
// ids they asked for. After a failure the rows read so far are returned with `*ok` false; an empty
// list of ids sends no query and succeeds.
std::vector<ServerKeeper::Fetched> ServerKeeper::fetch(const std::vector<qint64> &ids, bool *ok)
{
    std::vector<Fetched> out;
    *ok = true;
    constexpr std::size_t kChunk = 5000;
    for (std::size_t from = 0; from < ids.size(); from += kChunk) {
        PgResult r = m_db.exec("SELECT id, version, changed_by, status, nickname, qq, remark, grp, revenue, stars,"
                               " potential, remind_at, handled_at, modified_at,"
                               " (remind_by <> '' AND remind_by <> current_user)::int"
                               " FROM customers WHERE id = ANY($1::bigint[])",
                               {idArray(ids, from, std::min(ids.size(), from + kChunk))});
        if (!r.ok()) {
            *ok = false;
            if (m_db.isBroken())
                lost();
            return out;
        }
        // Fields 0 to 2 are id, version and author, 3 to 13 the eleven cells, and 14 whether
        // someone else set the reminder. An added column shifts these numbers. The cells are
        // joined by tabs into one line, which cellList() takes apart again.
        for (int i = 0; i < r.rows(); ++i) {
            QString line;
            for (int c = 0; c < store::kColumnCount; ++c) {
                if (c > 0)
                    line.append(u'\t');
                store::CustomerRow::appendCleanCell(line, r.text(i, 3 + c));
            }
            out.push_back({r.number(i, 0), r.number(i, 1), std::move(line), r.text(i, 2), r.number(i, 14) != 0});
        }
    }
    return out;
}

} // namespace team
