// Keeps the customer table on the team's server: the window's side, opening, the
// steps going out and their answers, and bringing the table up to the server's rows.
#include "team/ServerKeeper.h"

#include "store/CustomerRow.h"
#include "store/DataFile.h"
#include "store/Threads.h"
#include "store/UserStep.h"
#include "team/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <unordered_set>

namespace team {

using store::CustomerTable;
using store::RowId;
using store::TableChange;

ServerKeeper::ServerKeeper(CustomerTable &table, PgConnection::Params params, QObject *parent)
    : ChangeKeeper(parent)
    , m_table(table)
    , m_params(std::move(params))
    , m_answerTimer(new QTimer(this))
{
    m_answerTimer->setSingleShot(true);
    connect(m_answerTimer, &QTimer::timeout, this, &ServerKeeper::updateWaiting);
}

ServerKeeper::~ServerKeeper()
{
    // Session end, or a window that went without asking: the answers are waited for
    // a few seconds, and nothing still unanswered then is lost.
    if (hasUnanswered() && !m_setAside && !m_stop->load() && !m_waited)
        flush();
    if (hasUnanswered() && !m_setAside) {
        const SetAside aside = setAside(QDateTime::currentDateTime());
        qCWarning(lcTeam, "Changes of %lld customers had no answer from the team's server; kept in %s",
                  static_cast<long long>(aside.customers.size()), qPrintable(aside.path));
    }
    m_stop->store(true);
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
    if (m_cache)
        m_cache->flush();
}

bool ServerKeeper::startWorker()
{
    if (m_thread)
        return true;
    // Without a thread for the connection nothing would ever answer: asked first,
    // as the system may have no thread left to give (ulimit -v, ulimit -u).
    if (!store::canMakeThread())
        return false;
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("team server"));
    m_worker = new ServerWorker(this, m_params, m_stop);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    if (m_thread->isRunning())
        return true;
    delete m_worker;
    m_worker = nullptr;
    delete m_thread;
    m_thread = nullptr;
    return false;
}

void ServerKeeper::waitFor(const bool &done, bool userInput)
{
    // The worker answers by queued calls to this object: a loop here takes them.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done || m_stop->load())
            loop.quit();
    });
    poll.start(10);
    while (!done && !m_stop->load()) {
        // The program is ending (an end signal during the start called
        // QCoreApplication::exit): every loop returns at once from now on, so
        // waiting would spin until the server's timeouts. The work is given up,
        // as by 取消.
        if (loop.exec(userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents) < 0) {
            m_stop->store(true);
            break;
        }
    }
}

void ServerKeeper::keepLocalCopy(const QString &path)
{
    // A viewer's list is the server's too; a step waiting for the user's choice is
    // not. What is set aside at the end is kept as it stands.
    m_cache = std::make_unique<LocalCache>(m_table, path,
                                           [this] { return m_setAside || (m_connected && m_conflicts.empty()); });
    m_cache->writeSoon(); // the list just read is the state to keep
}

bool ServerKeeper::mayChange(QString *why) const
{
    QString text;
    if (!m_connected)
        text = tr("团队数据库已断开，正在重连…\n连接恢复之前不能修改客户资料。");
    else if (m_stalled)
        text = tr("团队数据库没有响应，刚才的修改还在等待服务器确认…\n服务器响应之前不能修改客户资料。");
    else if (m_readOnly)
        text = tr("你的用户只能查看团队数据库，不能修改客户资料。");
    else if (!m_conflicts.empty())
        text = tr("请先处理与同事的修改冲突，然后再修改客户资料。");
    if (why)
        *why = text;
    return text.isEmpty();
}

void ServerKeeper::setReconnectInterval(int ms)
{
    if (m_worker)
        toWorker([w = m_worker, ms] { w->setReconnectInterval(ms); });
}

void ServerKeeper::setAnswerDelays(int savingMs, int stallMs)
{
    m_savingMs = savingMs;
    m_stallMs = stallMs;
}

QString ServerKeeper::location() const
{
    QString host = QStringLiteral("localhost"); // libpq's own default
    QString db;
    for (const auto &[key, value] : m_params) {
        if (key == "host")
            host = QString::fromUtf8(value);
        else if (key == "dbname")
            db = QString::fromUtf8(value);
    }
    if (host == u"localhost" && qEnvironmentVariableIsSet("PGHOST"))
        host = qEnvironmentVariable("PGHOST");
    return tr("团队数据库 %1%2").arg(host, db.isEmpty() ? QString() : u'/' + db);
}

NoticeStats ServerKeeper::noticeStats() const
{
    return m_worker ? m_worker->stats() : NoticeStats();
}

bool ServerKeeper::open(QString *error)
{
    if (!startWorker()) {
        if (error)
            *error = tr("内存不足：无法为团队数据库的连接建立线程。请关闭一些程序后再试。");
        return false;
    }
    m_opened = false;
    toWorker([w = m_worker] { w->open(true); });
    // The cancel button of the caller's progress box is a user's input.
    waitFor(m_opened, true);
    QString reason = m_opened ? m_openError : tr("你已取消连接。");
    bool ok = m_opened && m_openError.isEmpty() && m_loaded && loadRows(*m_loaded, &reason);
    m_loaded.reset();
    if (!ok) {
        m_connected = false;
        if (error)
            *error = reason;
        return false;
    }
    connect(&m_table, &CustomerTable::changed, this, &ServerKeeper::record, Qt::UniqueConnection);
    connect(&m_table, &CustomerTable::userStepEnded, this, &ServerKeeper::stepEnded, Qt::UniqueConnection);
    return true;
}

void ServerKeeper::cancelOpen()
{
    m_stop->store(true);
}

void ServerKeeper::takeOpened(bool ok, const QString &error, bool readOnly, bool plainText, const QString &user,
                              std::shared_ptr<LoadedRows> rows)
{
    m_opened = true;
    m_openError = ok ? QString() : (error.isEmpty() ? tr("无法连接团队数据库。") : error);
    m_connected = ok;
    m_readOnly = readOnly;
    m_plainText = plainText;
    m_user = user;
    m_loaded = std::move(rows);
}

bool ServerKeeper::loadRows(LoadedRows &loaded, QString *error)
{
    m_applying = true;
    try {
        m_table.loadLines(std::move(loaded.text));
    } catch (const std::exception &) {
        m_applying = false;
        *error = tr("团队数据库里有一行太长，无法读入。");
        return false;
    }
    m_applying = false;
    if (m_table.rowCount() != qsizetype(loaded.refs.size())) {
        *error = tr("读取团队数据库失败：行数不符。");
        return false;
    }
    m_refs.clear();
    if (m_table.rowCount() > 0)
        m_refs.resize(std::size_t(m_table.rowId(m_table.rowCount() - 1)) + 1);
    m_rowOf.clear();
    m_rowOf.reserve(loaded.refs.size());
    m_remindElsewhere.clear();
    for (qsizetype i = 0; i < m_table.rowCount(); ++i) {
        setRef(m_table.rowId(i), loaded.refs[std::size_t(i)]);
        setRemindElsewhere(m_table.rowId(i), loaded.remindElsewhere[std::size_t(i)]);
    }
    putInIdOrder(loaded.refs);
    return true;
}

void ServerKeeper::putInIdOrder(const std::vector<ServerRef> &refs)
{
    // Customers show in the order they were added (the server's ids), as in the
    // data file; rows changed since lie elsewhere on the server's disk.
    if (std::is_sorted(refs.begin(), refs.end(), [](const ServerRef &a, const ServerRef &b) { return a.id < b.id; }))
        return;
    std::vector<qsizetype> byId(refs.size());
    std::iota(byId.begin(), byId.end(), 0);
    std::sort(byId.begin(), byId.end(),
              [&refs](qsizetype a, qsizetype b) { return refs[std::size_t(a)].id < refs[std::size_t(b)].id; });
    store::RowMapping oldToNew(refs.size());
    for (std::size_t place = 0; place < byId.size(); ++place)
        oldToNew[std::size_t(byId[place])] = qsizetype(place);
    m_applying = true;
    m_table.reorderRows(oldToNew, std::nullopt);
    m_applying = false;
}

qint64 ServerKeeper::serverRowCount()
{
    if (!m_worker)
        return -1;
    m_counted = false;
    toWorker([w = m_worker] { w->countRows(); });
    waitFor(m_counted, false);
    return m_counted ? m_count : -1;
}

void ServerKeeper::takeCount(qint64 count)
{
    m_count = count;
    m_counted = true;
}

bool ServerKeeper::upload(QString *error)
{
    if (!m_worker)
        return false;
    m_uploaded = false;
    toWorker([w = m_worker, rows = &m_table] { w->upload(rows, false); });
    // The table is read on the worker's thread: nothing changes it meanwhile.
    waitFor(m_uploaded, false);
    if (!m_uploadOk) {
        if (error)
            *error = m_openError;
        return false;
    }
    for (qsizetype i = 0; i < m_table.rowCount(); ++i)
        setRef(m_table.rowId(i), m_uploadRefs[std::size_t(i)]);
    return true;
}

bool ServerKeeper::uploadFrom(const CustomerTable &rows, QString *error)
{
    // A million rows take half a minute, while the caller's windows go on painting.
    if (!m_connected || !m_worker) {
        if (error)
            *error = tr("团队数据库已断开。");
        return false;
    }
    m_uploaded = false;
    toWorker([w = m_worker, rows = &rows] { w->upload(rows, true); });
    waitFor(m_uploaded, false);
    if (!m_uploadOk) {
        if (error)
            *error = m_openError;
        return false;
    }
    // The server's list, ids and all, as any copy reads it.
    QString loadError;
    const bool loaded = m_loaded && loadRows(*m_loaded, &loadError);
    m_loaded.reset();
    if (!loaded && error)
        *error = loadError;
    return loaded;
}

void ServerKeeper::takeUploaded(bool ok, const QString &error, std::vector<ServerRef> refs)
{
    m_uploaded = true;
    m_uploadOk = ok;
    m_openError = error;
    m_uploadRefs = std::move(refs);
}

void ServerKeeper::setRef(RowId row, ServerRef ref)
{
    if (m_refs.size() <= row)
        m_refs.resize(std::max<std::size_t>(row + 1, m_refs.size() * 3 / 2));
    if (m_refs[row].id != 0 && m_refs[row].id != ref.id)
        m_rowOf.erase(m_refs[row].id);
    m_refs[row] = ref;
    if (ref.id != 0)
        m_rowOf[ref.id] = row;
}

void ServerKeeper::setRemindElsewhere(RowId row, bool elsewhere)
{
    if (!elsewhere && row >= m_remindElsewhere.size())
        return;
    if (m_remindElsewhere.size() <= row)
        m_remindElsewhere.resize(std::max<std::size_t>(row + 1, m_remindElsewhere.size() * 3 / 2));
    m_remindElsewhere[row] = elsewhere;
}

void ServerKeeper::forgetRef(RowId row)
{
    if (row >= m_refs.size() || m_refs[row].id == 0)
        return;
    m_rowOf.erase(m_refs[row].id);
    m_refs[row] = {};
}

ServerRef ServerKeeper::serverRef(RowId row) const
{
    return row < m_refs.size() ? m_refs[row] : ServerRef();
}

RowId ServerKeeper::rowOfServerId(qint64 id) const
{
    const auto it = m_rowOf.find(id);
    return it == m_rowOf.end() ? store::kNoRowId : it->second;
}

void ServerKeeper::record(const TableChange &change)
{
    if (m_applying)
        return;
    switch (change.kind) {
    case TableChange::Kind::Cells:
        for (const RowId id : change.ids)
            if (!m_pending.inserted.contains(id))
                m_pending.changed.insert(id);
        break;
    case TableChange::Kind::Inserted:
        m_pending.inserted.insert(change.ids.begin(), change.ids.end());
        break;
    case TableChange::Kind::Removed:
        for (std::size_t i = 0; i < change.ids.size(); ++i) {
            const RowId id = change.ids[i];
            if (m_pending.inserted.erase(id))
                continue; // never reached the server
            m_pending.changed.erase(id);
            m_pending.removed.push_back({id, serverRef(id), {}, change.before.at(qsizetype(i)).toString()});
            forgetRef(id);
        }
        break;
    case TableChange::Kind::Reordered:
        return; // each user's own view order
    case TableChange::Kind::Reset:
        // Replacing the whole list (restoring a version) is not a change of rows by
        // id; the server's rows are put back.
        Q_EMIT keepFailed(tr("团队模式下不能整体替换客户列表，列表已恢复为服务器上的内容。"));
        m_pending = {};
        refresh();
        return;
    }
    if (!m_table.inUserStep())
        sendPending();
}

void ServerKeeper::sendPending()
{
    if (m_pending.isEmpty() || !m_worker)
        return;
    Pending pending = std::move(m_pending);
    m_pending = {};
    OutStep step;
    step.number = m_nextStep++;
    step.answered = m_answered;
    InFlight flight;
    flight.number = step.number;
    std::vector<RowId> ids(pending.changed.begin(), pending.changed.end());
    ids.insert(ids.end(), pending.inserted.begin(), pending.inserted.end());
    const int qq = store::columnIndex(store::Column::Qq);
    QSet<QStringView> newQqs; // views into the table's rows, which stay as they are meanwhile
    for (const qsizetype r : m_table.rowsWithIds(ids)) {
        StepRow row;
        row.row = m_table.rowId(r);
        row.ref = serverRef(row.row);
        row.cells.reserve(store::kColumnCount);
        for (int c = 0; c < store::kColumnCount; ++c)
            row.cells.append(m_table.cell(r, store::columnAt(c)).toUtf8());
        flight.rows.push_back(row.row);
        if (pending.inserted.contains(row.row)) {
            if (!row.cells[qq].isEmpty())
                newQqs.insert(m_table.cell(r, store::Column::Qq));
            step.inserted.push_back(std::move(row));
        } else {
            step.changed.push_back(std::move(row));
        }
    }
    for (StepRow &r : pending.removed) {
        flight.removed.push_back(r.line);
        step.removed.push_back(std::move(r));
    }
    if (!newQqs.isEmpty()) {
        // The server refuses a number that a row it holds has and this copy does not
        // show: another copy added it a moment ago.
        for (qsizetype r = 0; r < m_table.rowCount(); ++r) {
            const RowId id = m_table.rowId(r);
            if (!pending.inserted.contains(id) && newQqs.contains(m_table.cell(r, store::Column::Qq)))
                if (const qint64 serverId = serverRef(id).id)
                    step.knownQqIds.push_back(serverId);
        }
    }
    if (step.isEmpty())
        return;
    for (const RowId row : flight.rows)
        ++m_inFlightRows[row];
    if (m_inFlight.empty()) {
        m_waitingSince.start();
        m_answerTimer->start(m_savingMs);
    }
    m_inFlight.push_back(std::move(flight));
    toWorker([w = m_worker, step = std::move(step)]() mutable { w->takeStep(std::move(step)); });
}

void ServerKeeper::answered(quint64 upTo)
{
    while (!m_inFlight.empty() && m_inFlight.front().number <= upTo) {
        for (const RowId row : m_inFlight.front().rows)
            if (auto it = m_inFlightRows.find(row); it != m_inFlightRows.end() && --it->second == 0)
                m_inFlightRows.erase(it);
        m_inFlight.pop_front();
        m_waitingSince.start(); // the next one is the worker's now
    }
    m_answered = std::max(m_answered, upTo);
    updateWaiting();
    if (m_inFlight.empty())
        Q_EMIT allAnswered();
}

void ServerKeeper::updateWaiting()
{
    const bool waiting = !m_inFlight.empty();
    const qint64 waited = waiting ? m_waitingSince.elapsed() : 0;
    const bool savingNow = waiting && waited >= m_savingMs;
    const bool stalledNow = waiting && waited >= m_stallMs;
    if (waiting && !stalledNow)
        m_answerTimer->start(int(std::max<qint64>(1, (savingNow ? m_stallMs : m_savingMs) - waited)));
    else
        m_answerTimer->stop();
    if (savingNow != m_saving) {
        m_saving = savingNow;
        Q_EMIT saving(m_saving);
    }
    if (stalledNow != m_stalled) {
        m_stalled = stalledNow;
        Q_EMIT stalled(m_stalled);
    }
}

void ServerKeeper::takeAnswer(StepAnswer a)
{
    m_applying = true;
    for (const auto &[row, ref] : a.refs)
        setRef(row, ref);
    for (const auto &[row, elsewhere] : a.remindElsewhere)
        setRemindElsewhere(row, elsewhere);
    std::vector<RowId> gone = a.duplicateRows;
    // What the server refused shows as the server holds it: its rows read again,
    // now or at the refresh after reconnecting (a version of 0 is older than any).
    for (const RowId row : a.resetRows)
        setRef(row, {serverRef(row).id, 0});
    if (a.rowsRead || m_connected)
        gone.insert(gone.end(), a.dropRows.begin(), a.dropRows.end());
    if (!gone.empty())
        m_table.removeRows(m_table.rowsWithIds(gone));
    for (const RowId row : gone)
        forgetRef(row);
    m_applying = false;
    if (a.rowsRead)
        applyFetched(a.asked, a.rows, true);
    if (a.upTo != 0) {
        if (!m_conflicts.empty())
            m_conflicts.clear(); // the held step is answered with this
        answered(a.upTo);
    }
    if (!a.confirmed)
        Q_EMIT keepFailed(a.reason);
    if (!a.duplicates.isEmpty())
        Q_EMIT duplicateRefused(a.duplicates);
}

void ServerKeeper::takeConflict(quint64 step, std::vector<Conflict> conflicts)
{
    Q_UNUSED(step);
    m_conflicts = std::move(conflicts);
    // The step is held for the user's choice: nothing to wait for until then.
    m_answerTimer->stop();
    if (m_stalled || m_saving) {
        m_stalled = m_saving = false;
        Q_EMIT saving(false);
        Q_EMIT stalled(false);
    }
    Q_EMIT conflictFound(m_conflicts);
}

void ServerKeeper::keepMine()
{
    if (m_conflicts.empty())
        return;
    m_conflicts.clear();
    m_waitingSince.start();
    updateWaiting();
    toWorker([w = m_worker] { w->resolve(true); });
}

void ServerKeeper::takeTheirs()
{
    if (m_conflicts.empty())
        return;
    m_conflicts.clear();
    m_waitingSince.start();
    updateWaiting();
    toWorker([w = m_worker] { w->resolve(false); });
}

bool ServerKeeper::flush(QString *error)
{
    sendPending();
    if (hasUnanswered() && m_conflicts.empty()) {
        bool done = false;
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, this, [&done] { done = true; });
        const auto connection = connect(this, &ServerKeeper::allAnswered, this, [&done] { done = true; });
        bound.start(m_flushWaitMs);
        waitFor(done, false);
        disconnect(connection);
    }
    m_waited = hasUnanswered();
    if (!hasUnanswered())
        return true;
    if (error)
        *error = m_conflicts.empty()
            ? tr("团队数据库没有响应，%1 位客户的修改还没有得到服务器的确认。").arg(qsizetype(m_inFlightRows.size()))
            : tr("与同事的修改冲突还没有处理，这次修改没有保存。");
    return false;
}

SetAside ServerKeeper::setAside(const QDateTime &now)
{
    SetAside out;
    m_setAside = true;
    // No late answer: what is written here is what the user is told.
    m_stop->store(true);
    store::CustomerTable rows;
    std::vector<RowId> ids;
    for (const auto &[row, count] : m_inFlightRows)
        ids.push_back(row);
    const auto name = [](QStringView line) {
        return tr("%1（%2）")
            .arg(store::CustomerRow::cellOfLine(line, store::Column::Nickname),
                 store::CustomerRow::cellOfLine(line, store::Column::Qq));
    };
    for (const qsizetype r : m_table.rowsWithIds(ids)) {
        out.customers << name(m_table.rowText(r));
        rows.appendRow(store::CustomerRow::fromLine(m_table.rowText(r).toString()));
    }
    for (const InFlight &f : m_inFlight)
        for (const QString &line : f.removed)
            out.customers << tr("删除：") + name(line);
    if (m_cache && rows.rowCount() > 0) {
        const QString dir = QFileInfo(m_cache->path()).absolutePath();
        const QString path = QDir(dir).filePath(
            QStringLiteral("team-未保存-%1.xls").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        if (store::SaveDataFile(rows, path, store::DataFormat(), &out.error))
            out.path = path;
    }
    if (m_cache && !m_cache->flush(&out.cacheError) && out.cacheError.isEmpty())
        out.cacheError = tr("无法写入本机的副本。");
    return out;
}

// Bringing the table up to the server's rows.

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
