// The team server's connection on a thread of its own: connecting, reading, others' news, and this
// copy's steps going out, one transaction each, with their answers.
#include "team/ServerWorker.h"

#include "store/CustomerRow.h"
#include "team/Schema.h"
#include "team/ServerErrors.h"
#include "team/ServerKeeper.h"

#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace team {

using store::RowId;

namespace {

// Whether another user set the row's reminder (it rings on their copy, not here).
constexpr char kRemindElsewhere[] = "(remind_by <> '' AND remind_by <> current_user)";

/// A change that names more rows than this is read as every row's version.
constexpr int kMostNamed = 20000;
/// The least time between two questions "what changed?": a flood of notices
/// (forged ones too) costs one question per this long.
constexpr int kCheckSpacingMs = 20;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// The table's text, decoded as the rows arrive: while this copy decodes one row,
/// the server is already sending the next.
class RowText final
{
public:
    explicit RowText(std::size_t expectedChars)
        : m_text(std::max<std::size_t>(expectedChars, 1 << 16))
    { }
    void append(const char *utf8, int size)
    {
        // UTF-8 never takes fewer bytes than UTF-16 takes units.
        const std::size_t need = std::size_t(size) + 2;
        if (m_text.room() < need) {
            store::TextBuffer bigger(std::max(m_text.capacity() * 2, m_text.size() + need));
            bigger.append(m_text.data(), m_text.size());
            m_text = std::move(bigger);
        }
        QChar *out = reinterpret_cast<QChar *>(m_text.data() + m_text.size());
        out = m_decoder.appendToBuffer(out, QByteArrayView(utf8, size));
        *out++ = u'\r';
        *out++ = u'\n';
        m_text.setSize(std::size_t(reinterpret_cast<char16_t *>(out) - m_text.data()));
    }
    store::TextBuffer take() { return std::move(m_text); }

private:
    store::TextBuffer m_text;
    QStringDecoder m_decoder {QStringDecoder::Utf8};
};

/// Rows per statement when a step changes many.
constexpr std::size_t kBatch = 5000;

/// A text array for a bound parameter ("{\"a\",\"b\"}"): every element quoted,
/// so that no text, whatever it holds, is read as anything but one element.
class ArrayParam final
{
public:
    void add(QByteArrayView element)
    {
        m_text.append(m_text.size() == 1 ? "\"" : ",\"");
        for (const char c : element) {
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

QStringList cellList(const QList<QByteArray> &cells)
{
    QStringList out;
    for (const QByteArray &c : cells)
        out.append(QString::fromUtf8(c));
    return out;
}

QStringList cellList(QStringView line)
{
    QStringList cells;
    for (int c = 0; c < store::kColumnCount; ++c)
        cells.append(store::CustomerRow::cellOfLine(line, c).toString());
    return cells;
}

QString disconnectedText()
{
    return ServerWorker::tr("团队数据库已断开，这次修改没有保存到服务器。连接恢复后，列表将以服务器上的内容为准。");
}

/// libpq's and the server's reasons a user meets while saving, in a sentence of
/// ours; their own words go behind the box's details (ServerError::joined()).
QString failureText(const QString &reason, const QByteArray &state)
{
    QString text;
    if (state == "55P03") // lock_not_available: lock_timeout
        text = ServerWorker::tr(
            "保存到团队数据库失败，这次修改没有保存：这些客户正被别人（另一个连接）锁住，等了 5 秒仍未放开。"
            "请稍后再试。");
    else if (state == "57014") // query_canceled: statement_timeout
        text = ServerWorker::tr("保存到团队数据库失败，这次修改没有保存：服务器 30 秒内没有完成。请稍后再试。");
    else if (state == "23514" || state == "23502" || state == "23P01") // check, not null, exclusion
        text = ServerWorker::tr(
            "保存到团队数据库失败，这次修改没有保存：服务器上的规则不允许这样的内容。请告诉管理员。");
    else
        text = ServerWorker::tr("保存到团队数据库失败，这次修改没有保存：%1")
                   .arg(describeServerError(reason, state).text);
    return ServerError {text, reason.trimmed()}.joined();
}

} // namespace

ServerWorker::ServerWorker(ServerKeeper *keeper, PgConnection::Params params, std::shared_ptr<std::atomic_bool> stop)
    : m_keeper(keeper)
    , m_params(std::move(params))
    , m_stop(std::move(stop))
{
    PgConnection::addKeepalives(m_params);
    m_db.setInterrupt(m_stop.get());
}

ServerWorker::~ServerWorker() = default;

NoticeStats ServerWorker::stats() const
{
    return {m_checks.load(), m_rowsRead.load(), m_fullReads.load()};
}

bool ServerWorker::connectAndPrepare(QString *error)
{
    delete m_notifier;
    m_notifier = nullptr;
    QString reason;
    if (!m_db.open(m_params, &reason)) {
        // libpq says why in English (refused, timed out, certificate not trusted):
        // the user sees our sentence, the administrator the reason after it.
        *error = describeServerError(reason).joined();
        return false;
    }
    if (!ensureSchema(m_db, error))
        return false;
    const Rights rights = rightsOf(m_db);
    if (!rights.read) {
        *error = tr("这个用户没有读取客户资料的权限，请管理员用 team-server.sh 添加。");
        return false;
    }
    m_readOnly = !rights.write;
    m_plainText = !m_db.sslInUse() && !m_db.host().startsWith(u'/'); // a Unix socket stays on this machine
    // The server ends what takes too long, and a lock it cannot have soon is a
    // reason given to the user, not a window waiting; a transaction left open by a
    // copy that stalled is ended too. The first load and an upload set their own.
    PgResult limits = m_db.exec("SET statement_timeout = '30s'; SET lock_timeout = '5s';"
                                " SET idle_in_transaction_session_timeout = '60s'; LISTEN qqc_customers");
    if (!limits.ok()) {
        *error = limits.get() ? limits.error() : m_db.lastError();
        return false;
    }
    m_notifier = new QSocketNotifier(m_db.socket(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ServerWorker::readNotifications);
    m_connected = true;
    return true;
}

void ServerWorker::open(bool loadRows)
{
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setInterval(3000);
    connect(m_reconnectTimer, &QTimer::timeout, this, &ServerWorker::tryReconnect);
    m_checkTimer = new QTimer(this);
    m_checkTimer->setSingleShot(true);
    connect(m_checkTimer, &QTimer::timeout, this, &ServerWorker::check);

    QString error;
    auto loaded = std::make_shared<LoadedRows>();
    bool ok = connectAndPrepare(&error) && (!loadRows || loadAll(*loaded, &error));
    if (!ok) {
        m_connected = false;
        if (m_stop->load())
            error = tr("你已取消连接。");
    }
    const bool readOnly = m_readOnly;
    const bool plainText = m_plainText;
    const QString user = m_db.user();
    QMetaObject::invokeMethod(
        m_keeper,
        [k = m_keeper, ok, error, readOnly, plainText, user, loaded] {
            k->takeOpened(ok, error, readOnly, plainText, user, loaded);
        },
        Qt::QueuedConnection);
}

bool ServerWorker::loadAll(LoadedRows &loaded, QString *error)
{
    // One snapshot for the rows and for "what changed since": what commits after
    // it is told by its notice and read by the next check. The first load takes as
    // long as a million rows take.
    m_db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    m_db.exec("SET LOCAL statement_timeout = 0");
    PgResult head = m_db.exec("SELECT txid_current_snapshot()::text, pg_relation_size('customers')");
    if (!head.ok() || head.rows() != 1) {
        *error = tr("读取团队数据库失败：%1").arg(head.get() ? head.error() : m_db.lastError());
        m_db.exec("ROLLBACK");
        return false;
    }
    const QByteArray seen = head.text(0, 0).toLatin1();
    // COPY hands the rows over as lines, with no per-row framing of a result set.
    // The table's size on disk is more than its text takes as UTF-16, and memory
    // mapped but never written costs nothing.
    RowText text {std::size_t(head.number(0, 1))};
    QByteArray field;
    const auto row = [&](const char *line, int size) {
        const char *tab1 = static_cast<const char *>(memchr(line, '\t', std::size_t(size)));
        const char *tab2
            = tab1 ? static_cast<const char *>(memchr(tab1 + 1, '\t', std::size_t(line + size - tab1 - 1))) : nullptr;
        // The third field is one letter: 't' when another user set the reminder.
        if (!tab2 || line + size - tab2 < 3 || tab2[2] != '\t')
            return;
        loaded.refs.push_back({QByteArrayView(line, tab1).toLongLong(), QByteArrayView(tab1 + 1, tab2).toLongLong()});
        loaded.remindElsewhere.push_back(tab2[1] == 't');
        const char *cells = tab2 + 3;
        const int cellsSize = int(line + size - cells);
        if (memchr(cells, '\\', std::size_t(cellsSize))) {
            field.clear();
            unescapeCopyField(cells, cellsSize, field);
            text.append(field.constData(), int(field.size()));
        } else {
            text.append(cells, cellsSize);
        }
    };
    // In the order the rows lie on the server's disk: half the time of ORDER BY id,
    // which the table then sorts for itself.
    const QByteArray sql = QByteArray("COPY (SELECT id, version, ") + kRemindElsewhere + ", " + eachCell()
        + " FROM customers) TO STDOUT";
    if (!m_db.copyOut(sql.constData(), row, error)) {
        *error = tr("读取团队数据库失败：%1").arg(*error);
        m_db.exec("ROLLBACK");
        return false;
    }
    m_db.exec("COMMIT");
    m_seen = seen;
    loaded.text = text.take();
    return true;
}

bool ServerWorker::readVersions(std::vector<std::pair<qint64, qint64>> &versions, QString *error)
{
    m_fullReads.fetch_add(1);
    m_db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    PgResult head = m_db.exec("SELECT txid_current_snapshot()::text");
    bool ok = head.ok() && head.rows() == 1;
    const auto row = [&](const char *line, int size) {
        const char *tab = static_cast<const char *>(memchr(line, '\t', std::size_t(size)));
        if (tab)
            versions.emplace_back(QByteArrayView(line, tab).toLongLong(),
                                  QByteArrayView(tab + 1, line + size).toLongLong());
    };
    QString why;
    ok = ok && m_db.copyOut("COPY (SELECT id, version FROM customers) TO STDOUT", row, &why);
    ok = ok && m_db.exec("COMMIT").ok();
    if (!ok) {
        m_db.exec("ROLLBACK");
        *error = tr("读取团队数据库失败：%1").arg(why.isEmpty() ? m_db.lastError() : why);
        return false;
    }
    m_seen = head.text(0, 0).toLatin1();
    return true;
}

void ServerWorker::lost()
{
    if (!m_connected)
        return;
    m_connected = false;
    delete m_notifier;
    m_notifier = nullptr;
    m_db.close();
    // A step held for the user's choice cannot be sent: it is taken back at the
    // refresh after reconnecting, as every step refused meanwhile.
    if (m_held) {
        Held held = std::move(*m_held);
        m_held.reset();
        refuse(std::move(held.step), held.upTo, disconnectedText());
    }
    QMetaObject::invokeMethod(
        m_keeper, [k = m_keeper] { k->takeLost(); }, Qt::QueuedConnection);
    if (!m_stop->load() && m_reconnectTimer)
        m_reconnectTimer->start();
}

void ServerWorker::setReconnectInterval(int ms)
{
    if (m_reconnectTimer)
        m_reconnectTimer->setInterval(ms);
}

void ServerWorker::reconnectNow()
{
    tryReconnect();
}

void ServerWorker::tryReconnect()
{
    // This thread waits for the server, for at most the connection's timeout; the
    // window does not.
    if (m_connected || m_stop->load())
        return;
    QString reason;
    if (!connectAndPrepare(&reason)) {
        m_connected = false;
        delete m_notifier;
        m_notifier = nullptr;
        m_db.close();
        return; // the timer tries again
    }
    m_reconnectTimer->stop();
    afterConnect();
}

void ServerWorker::afterConnect()
{
    std::vector<std::pair<qint64, qint64>> versions;
    QString error;
    if (!readVersions(versions, &error)) {
        if (m_db.isBroken()) {
            m_connected = true; // lost() tells the window and starts the loop again
            lost();
        }
        return;
    }
    takeNotices();
    QMetaObject::invokeMethod(
        m_keeper,
        [k = m_keeper, readOnly = m_readOnly, plainText = m_plainText, v = std::move(versions)]() mutable {
            k->takeReconnected(readOnly, plainText, std::move(v));
        },
        Qt::QueuedConnection);
}

void ServerWorker::refreshAll()
{
    if (!m_connected)
        return;
    afterConnect();
}

void ServerWorker::readRows(std::vector<qint64> ids, bool afterRefresh)
{
    bool ok = false;
    std::vector<Fetched> rows = fetch(ids, &ok);
    takeNotices();
    if (!ok)
        return; // lost() has told the window; the refresh after reconnecting reads them
    QMetaObject::invokeMethod(
        m_keeper,
        [k = m_keeper, ids = std::move(ids), rows = std::move(rows), afterRefresh]() mutable {
            k->takeRows(std::move(ids), std::move(rows), afterRefresh);
        },
        Qt::QueuedConnection);
}

void ServerWorker::countRows()
{
    PgResult r = m_db.exec("SELECT count(*) FROM customers");
    const qint64 count = r.ok() && r.rows() == 1 ? r.number(0, 0) : -1;
    QMetaObject::invokeMethod(
        m_keeper, [k = m_keeper, count] { k->takeCount(count); }, Qt::QueuedConnection);
}

void ServerWorker::upload(const store::CustomerTable *rows, bool reload)
{
    std::vector<ServerRef> refs;
    QString error;
    const auto fail = [&](const QString &why) {
        m_db.exec("ROLLBACK");
        error = tr("上传到团队数据库失败：%1").arg(why);
        return false;
    };
    const auto send = [&] {
        if (!m_connected)
            return fail(tr("团队数据库已断开。"));
        QByteArray lines;
        for (qsizetype r = 0; r < rows->rowCount(); ++r) {
            for (int c = 0; c < store::kColumnCount; ++c) {
                if (c > 0)
                    lines.append('\t');
                escapeCopyField(rows->cell(r, store::columnAt(c)).toUtf8(), lines);
            }
            lines.append('\n');
        }
        m_db.exec("BEGIN");
        // A million rows take half a minute.
        m_db.exec("SET LOCAL statement_timeout = 0");
        // Nobody adds while the rows go in, so the ids they get follow their order.
        if (!m_db.exec("LOCK TABLE customers IN EXCLUSIVE MODE").ok())
            return fail(m_db.lastError());
        PgResult count = m_db.exec("SELECT count(*) FROM customers");
        if (!count.ok() || count.number(0, 0) != 0)
            return fail(count.ok() ? tr("服务器上已经有客户资料。") : m_db.lastError());
        QString why;
        const QByteArray copy = QByteArray("COPY customers (") + eachCell() + ") FROM STDIN";
        if (!m_db.copyIn(copy.constData(), lines, &why))
            return fail(why);
        refs.reserve(std::size_t(rows->rowCount()));
        const auto row = [&refs](const char *line, int size) {
            refs.push_back({QByteArrayView(line, size).toLongLong(), 1});
        };
        if (!m_db.copyOut("COPY (SELECT id FROM customers ORDER BY id) TO STDOUT", row, &why))
            return fail(why);
        if (qsizetype(refs.size()) != rows->rowCount())
            return fail(tr("行数不符。"));
        if (!m_db.exec("COMMIT").ok())
            return fail(m_db.lastError());
        return true;
    };
    bool ok = send();
    if (!ok && m_db.isBroken())
        lost();
    std::shared_ptr<LoadedRows> loaded;
    if (ok && reload) {
        loaded = std::make_shared<LoadedRows>();
        QString why;
        if (!loadAll(*loaded, &why)) {
            ok = false;
            error = why;
        }
    }
    QMetaObject::invokeMethod(
        m_keeper,
        [k = m_keeper, ok, error, refs = std::move(refs), loaded, reload]() mutable {
            if (reload && ok)
                k->m_loaded = loaded;
            k->takeUploaded(ok, error, std::move(refs));
        },
        Qt::QueuedConnection);
}

void ServerWorker::checkSocket()
{
    if (m_connected)
        readNotifications();
}

void ServerWorker::readNotifications()
{
    if (!m_db.consumeInput()) {
        lost();
        return;
    }
    takeNotices();
}

void ServerWorker::takeNotices()
{
    // What a notice says is not believed: any login may send one, with any text.
    // It only makes this copy ask the server what changed.
    bool news = false;
    for (const PgConnection::Notification &n : m_db.takeNotifications())
        if (n.senderPid != m_db.backendPid() && n.channel == kChangeChannel)
            news = true; // our own changes are in the table already
    if (news && m_checkTimer)
        scheduleCheck();
}

void ServerWorker::scheduleCheck()
{
    if (m_checkTimer->isActive())
        return;
    const qint64 wait = m_lastCheck + kCheckSpacingMs - steadyMs();
    m_checkTimer->start(int(std::max<qint64>(0, wait)));
}

void ServerWorker::check()
{
    if (!m_connected)
        return;
    m_lastCheck = steadyMs();
    m_checks.fetch_add(1);
    // The transactions visible now and not in the snapshot of the last look: the
    // history rows they wrote name the customers. One index range from the last
    // look's oldest running transaction; nothing when nothing committed since.
    PgResult r = m_db.exec("SELECT txid_current_snapshot()::text,"
                           " (SELECT array_agg(customer_id) FROM (SELECT DISTINCT customer_id FROM customer_history"
                           "   WHERE xact >= txid_snapshot_xmin($1::txid_snapshot)"
                           "     AND NOT txid_visible_in_snapshot(xact, $1::txid_snapshot) LIMIT $2) AS c)::text",
                           {m_seen, QByteArray::number(kMostNamed + 1)});
    if (!r.ok() || r.rows() != 1) {
        if (m_db.isBroken())
            lost();
        return;
    }
    takeNotices(); // any that came meanwhile ask again, after this look
    const QByteArray now = r.text(0, 0).toLatin1();
    std::vector<qint64> ids;
    if (!r.isNull(0, 1)) {
        const QByteArray list = r.text(0, 1).toLatin1();
        for (const QByteArray &id : list.mid(1, list.size() - 2).split(','))
            ids.push_back(id.toLongLong());
    }
    if (qsizetype(ids.size()) > kMostNamed) {
        afterConnect(); // every row's version, then the rows that differ
        return;
    }
    m_seen = now;
    if (ids.empty())
        return;
    m_rowsRead.fetch_add(int(ids.size()));
    readRows(std::move(ids), false);
}

std::vector<Fetched> ServerWorker::fetch(const std::vector<qint64> &ids, bool *ok)
{
    std::vector<Fetched> out;
    *ok = true;
    constexpr std::size_t kChunk = 5000;
    for (std::size_t from = 0; from < ids.size(); from += kChunk) {
        QByteArray array("{");
        for (std::size_t i = from; i < std::min(ids.size(), from + kChunk); ++i) {
            if (i > from)
                array.append(',');
            array.append(QByteArray::number(ids[i]));
        }
        array.append('}');
        static const QByteArray sql = "SELECT id, version, changed_by, " + eachCell() + ", " + kRemindElsewhere
            + "::int FROM customers WHERE id = ANY($1::bigint[])";
        PgResult r = m_db.exec(sql.constData(), {array});
        if (!r.ok()) {
            *ok = false;
            if (m_db.isBroken())
                lost();
            return out;
        }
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

// This copy's steps going out, one transaction each, and their answers.

void ServerWorker::answer(StepAnswer a)
{
    // Others' notices that came in while the step was under way were read off the
    // socket with its answers: the socket's watcher will not tell of them.
    takeNotices();
    QMetaObject::invokeMethod(
        m_keeper, [k = m_keeper, a = std::move(a)]() mutable { k->takeAnswer(std::move(a)); }, Qt::QueuedConnection);
}

void ServerWorker::takeStep(OutStep step)
{
    // What this worker wrote that the window had not yet heard when it made the
    // step is newer than the step's own versions.
    std::erase_if(m_written, [&step](const auto &w) { return w.second.second <= step.answered; });
    std::erase_if(m_refusedRows, [&step](const auto &r) { return r.second <= step.answered; });
    bool tainted = false;
    const auto resolve = [&](std::vector<StepRow> &rows) {
        for (StepRow &r : rows) {
            if (const auto w = m_written.find(r.row); w != m_written.end())
                r.ref = w->second.first;
            tainted = tainted || m_refusedRows.contains(r.row);
        }
    };
    resolve(step.changed);
    resolve(step.removed);
    resolve(step.inserted);
    const quint64 number = step.number;
    if (m_held) { // the user has yet to choose: this step goes with the held one
        merge(m_held->step, std::move(step));
        m_held->upTo = number;
        return;
    }
    if (tainted) {
        // Made on top of a change the server refused, before the window had taken
        // it back: what it holds of those rows is the refused change.
        refuse(std::move(step), number, tr("前一次修改没有保存到团队数据库，紧接着对同一位客户的这次修改也没有保存。"));
        return;
    }
    if (!m_connected) {
        refuse(std::move(step), number, disconnectedText());
        return;
    }
    if (m_readOnly) {
        refuse(std::move(step), number, tr("你的用户只能查看团队数据库，不能修改，这次修改没有保存。"));
        return;
    }
    sendStep(std::move(step), number, {});
}

void ServerWorker::merge(OutStep &into, OutStep later)
{
    const auto find = [](std::vector<StepRow> &rows, RowId row) {
        return std::find_if(rows.begin(), rows.end(), [row](const StepRow &r) { return r.row == row; });
    };
    for (StepRow &r : later.removed) {
        if (auto i = find(into.inserted, r.row); i != into.inserted.end()) {
            into.inserted.erase(i); // never on the server
            continue;
        }
        if (auto c = find(into.changed, r.row); c != into.changed.end()) {
            r.ref = c->ref; // the version the held step was made on
            into.changed.erase(c);
        }
        into.removed.push_back(std::move(r));
    }
    for (StepRow &r : later.changed) {
        if (auto i = find(into.inserted, r.row); i != into.inserted.end())
            i->cells = std::move(r.cells);
        else if (auto c = find(into.changed, r.row); c != into.changed.end())
            c->cells = std::move(r.cells);
        else
            into.changed.push_back(std::move(r));
    }
    for (StepRow &r : later.inserted)
        into.inserted.push_back(std::move(r));
    into.knownQqIds.insert(into.knownQqIds.end(), later.knownQqIds.begin(), later.knownQqIds.end());
}

void ServerWorker::refuse(OutStep step, quint64 upTo, const QString &reason, StepAnswer a)
{
    // The window shows what the server holds again: now when it can be asked,
    // else at the refresh after reconnecting.
    a.upTo = upTo;
    a.confirmed = false;
    a.reason = reason;
    for (const StepRow &r : step.inserted)
        a.dropRows.push_back(r.row);
    for (const StepRow &r : step.changed) {
        if (r.ref.id == 0) {
            a.dropRows.push_back(r.row); // added by a step refused before
        } else {
            a.resetRows.push_back(r.row);
            a.asked.push_back(r.ref.id);
        }
    }
    for (const StepRow &r : step.removed)
        if (r.ref.id != 0)
            a.asked.push_back(r.ref.id);
    for (const auto *rows : {&step.inserted, &step.changed, &step.removed})
        for (const StepRow &r : *rows)
            m_refusedRows[r.row] = upTo;
    if (m_connected && !a.asked.empty()) {
        bool ok = false;
        std::vector<Fetched> rows = fetch(a.asked, &ok);
        if (ok) {
            a.rows.insert(a.rows.end(), rows.begin(), rows.end());
            a.rowsRead = true;
        }
    } else {
        a.rowsRead = m_connected;
    }
    answer(std::move(a));
}

void ServerWorker::sendStep(OutStep step, quint64 upTo, StepAnswer a)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Sent sent;
        switch (send(step, sent)) {
        case SendResult::Done:
            for (const auto &[row, ref] : sent.refs)
                m_written[row] = {ref, upTo};
            for (const StepRow &r : step.removed)
                m_written.erase(r.row);
            a.upTo = upTo;
            a.confirmed = true;
            a.refs = std::move(sent.refs);
            a.remindElsewhere = std::move(sent.remindElsewhere);
            answer(std::move(a));
            return;
        case SendResult::Duplicate: {
            // Those rows go back; the rest of the step goes on its own.
            const int qq = store::columnIndex(store::Column::Qq);
            std::erase_if(step.inserted, [&](const StepRow &r) {
                if (!sent.duplicates.contains(QString::fromUtf8(r.cells.value(qq))))
                    return false;
                a.duplicateRows.push_back(r.row);
                m_refusedRows[r.row] = upTo;
                return true;
            });
            for (const QString &qqNumber : sent.duplicates)
                if (!a.duplicates.contains(qqNumber))
                    a.duplicates.append(qqNumber);
            if (step.isEmpty()) {
                a.upTo = upTo;
                a.confirmed = true;
                answer(std::move(a));
                return;
            }
            continue;
        }
        case SendResult::Conflict:
            if (!fillConflicts(sent.conflicts)) {
                refuse(std::move(step), upTo, failureText(m_db.lastError(), {}), std::move(a));
                return;
            }
            // Taken out of the step now are the duplicates told with the conflict's answer.
            if (!a.duplicateRows.empty()) {
                StepAnswer told;
                told.upTo = 0; // answers no step yet
                told.confirmed = true;
                told.duplicates = std::move(a.duplicates);
                told.duplicateRows = std::move(a.duplicateRows);
                answer(std::move(told));
                a = {};
            }
            m_held = Held {std::move(step), upTo, sent.conflicts};
            takeNotices();
            QMetaObject::invokeMethod(
                m_keeper,
                [k = m_keeper, upTo, c = std::move(sent.conflicts)]() mutable { k->takeConflict(upTo, std::move(c)); },
                Qt::QueuedConnection);
            return;
        case SendResult::Failed:
            if (m_db.isBroken()) {
                lost();
                refuse(std::move(step), upTo, disconnectedText(), std::move(a));
                return;
            }
            refuse(std::move(step), upTo, sent.error, std::move(a));
            return;
        }
    }
    refuse(std::move(step), upTo, tr("保存到团队数据库失败，这次修改没有保存。"), std::move(a));
}

ServerWorker::SendResult ServerWorker::send(OutStep &step, Sent &sent)
{
    const auto failed = [&](const PgResult &r) {
        sent.error = failureText(r.get() ? r.error() : m_db.lastError(), r.sqlState());
        m_db.exec("ROLLBACK");
        return SendResult::Failed;
    };
    PgResult begin = m_db.exec("BEGIN");
    if (!begin.ok())
        return failed(begin);
    // The QQ numbers' locks first, before any row's: a step waiting for one holds
    // nothing another step needs. Then removals and changes: a QQ number freed by
    // one may be taken by an insert.
    const bool ok = areNewQqs(step, sent)
        && (!sent.duplicates.isEmpty()
            || (sendRemovals(step, sent) && sendChanges(step, sent) && sendInserts(step, sent)));
    if (!ok || !sent.conflicts.empty() || !sent.duplicates.isEmpty()) {
        m_db.exec("ROLLBACK");
        if (!ok)
            return SendResult::Failed;
        if (!sent.duplicates.isEmpty())
            return SendResult::Duplicate;
        return SendResult::Conflict;
    }
    PgResult commit = m_db.exec("COMMIT");
    if (!commit.ok()) {
        sent.error = failureText(commit.get() ? commit.error() : m_db.lastError(), commit.sqlState());
        return SendResult::Failed;
    }
    return SendResult::Done;
}

bool ServerWorker::sendRemovals(OutStep &step, Sent &sent)
{
    // One statement for many rows: a round trip each would make deleting a
    // thousand customers take seconds, and tell the others a thousand times.
    for (std::size_t from = 0; from < step.removed.size(); from += kBatch) {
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
            sent.error = failureText(result.get() ? result.error() : m_db.lastError(), result.sqlState());
            return false;
        }
        std::unordered_set<qint64> done;
        for (int i = 0; i < result.rows(); ++i)
            done.insert(result.number(i, 0));
        for (std::size_t i = from; i < to; ++i) {
            const StepRow &r = step.removed[i];
            if (!done.contains(r.ref.id))
                sent.conflicts.push_back({store::kNoRowId, r.ref.id, {}, {}, 0, {}});
        }
    }
    return true;
}

bool ServerWorker::sendChanges(OutStep &step, Sent &sent)
{
    for (std::size_t from = 0; from < step.changed.size(); from += kBatch) {
        const std::size_t to = std::min(step.changed.size(), from + kBatch);
        std::vector<ArrayParam> columns(2 + store::kColumnCount);
        for (std::size_t i = from; i < to; ++i) {
            const StepRow &r = step.changed[i];
            columns[0].add(QByteArray::number(r.ref.id));
            columns[1].add(QByteArray::number(r.ref.version));
            for (int c = 0; c < store::kColumnCount; ++c)
                columns[std::size_t(2 + c)].add(r.cells.value(c));
        }
        QList<QByteArray> values;
        for (const ArrayParam &column : columns)
            values.append(column.text());
        // A row is written only as this copy read it: a version raised by someone
        // else since then matches nothing here, and the row is not returned.
        static const QByteArray update = "UPDATE customers AS c SET " + eachCell("%1 = v.%1")
            + " FROM unnest($1::bigint[], $2::bigint[], $3::text[], $4::text[], $5::text[], $6::text[], $7::text[],"
              " $8::text[], $9::text[], $10::text[], $11::text[], $12::text[], $13::text[])"
              " AS v (id, version, "
            + eachCell()
            + ") WHERE c.id = v.id AND c.version = v.version"
              " RETURNING c.id, c.version, (c.remind_by <> '' AND c.remind_by <> current_user)::int";
        PgResult result = m_db.exec(update.constData(), values);
        if (!result.ok()) {
            sent.error = failureText(result.get() ? result.error() : m_db.lastError(), result.sqlState());
            return false;
        }
        std::unordered_map<qint64, std::pair<qint64, bool>> written; // version, reminder set elsewhere
        for (int i = 0; i < result.rows(); ++i)
            written[result.number(i, 0)] = {result.number(i, 1), result.number(i, 2) != 0};
        for (std::size_t i = from; i < to; ++i) {
            const StepRow &r = step.changed[i];
            const auto it = written.find(r.ref.id);
            if (it != written.end()) {
                sent.refs.emplace_back(r.row, ServerRef {r.ref.id, it->second.first});
                sent.remindElsewhere.emplace_back(r.row, it->second.second);
            } else {
                sent.conflicts.push_back({r.row, r.ref.id, cellList(r.cells), {}, 0, {}});
            }
        }
    }
    return true;
}

bool ServerWorker::areNewQqs(const OutStep &step, Sent &sent)
{
    // Two copies adding the same number at once each find it absent in their own
    // table. Taking a lock named after each number makes the second wait for the
    // first to commit; it then sees the first's row and refuses its own. The locks
    // are taken in one order, so two steps never wait for each other. A row with
    // the number that this copy shows, or that this step removes, is no duplicate.
    const int qq = store::columnIndex(store::Column::Qq);
    std::vector<QByteArray> qqs;
    for (const StepRow &r : step.inserted)
        if (!r.cells.value(qq).isEmpty())
            qqs.push_back(r.cells.value(qq));
    std::sort(qqs.begin(), qqs.end());
    qqs.erase(std::unique(qqs.begin(), qqs.end()), qqs.end());
    if (qqs.empty())
        return true;
    ArrayParam numbers;
    for (const QByteArray &number : qqs)
        numbers.add(number);
    PgResult lock = m_db.exec("SELECT count(pg_advisory_xact_lock(hashtext('qqc_qq:' || q)))"
                              " FROM (SELECT q FROM unnest($1::text[]) AS q ORDER BY q) AS s",
                              {numbers.text()});
    PgResult same = lock.ok() ? m_db.exec("SELECT id, qq FROM customers WHERE qq = ANY($1::text[])", {numbers.text()})
                              : std::move(lock);
    if (!same.ok()) {
        sent.error = failureText(same.get() ? same.error() : m_db.lastError(), same.sqlState());
        return false;
    }
    std::unordered_set<qint64> known(step.knownQqIds.begin(), step.knownQqIds.end());
    for (const StepRow &r : step.removed)
        known.insert(r.ref.id);
    for (const auto &[row, written] : m_written)
        known.insert(written.first.id);
    for (int i = 0; i < same.rows(); ++i) {
        const QString number = same.text(i, 1);
        if (!known.contains(same.number(i, 0)) && !sent.duplicates.contains(number))
            sent.duplicates.append(number);
    }
    return true;
}

bool ServerWorker::sendInserts(OutStep &step, Sent &sent)
{
    for (std::size_t from = 0; from < step.inserted.size(); from += kBatch) {
        const std::size_t to = std::min(step.inserted.size(), from + kBatch);
        std::vector<ArrayParam> columns(store::kColumnCount);
        for (std::size_t i = from; i < to; ++i)
            for (int c = 0; c < store::kColumnCount; ++c)
                columns[std::size_t(c)].add(step.inserted[i].cells.value(c));
        QList<QByteArray> values;
        for (const ArrayParam &column : columns)
            values.append(column.text());
        static const QByteArray insert = "INSERT INTO customers (" + eachCell() + ") SELECT " + eachCell()
            + " FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[], $7::text[],"
              " $8::text[], $9::text[], $10::text[], $11::text[]) WITH ORDINALITY"
              " AS v ("
            + eachCell() + ", n) ORDER BY n RETURNING id, version";
        PgResult result = m_db.exec(insert.constData(), values);
        if (!result.ok() || qsizetype(result.rows()) != qsizetype(to - from)) {
            sent.error = failureText(result.get() ? result.error() : m_db.lastError(), result.sqlState());
            return false;
        }
        // The rows took their ids from the sequence in the order they went in.
        std::vector<ServerRef> made(std::size_t(result.rows()));
        for (int i = 0; i < result.rows(); ++i)
            made[std::size_t(i)] = {result.number(i, 0), result.number(i, 1)};
        std::sort(made.begin(), made.end(), [](const ServerRef &a, const ServerRef &b) { return a.id < b.id; });
        for (std::size_t i = from; i < to; ++i)
            sent.refs.emplace_back(step.inserted[i].row, made[i - from]);
    }
    return true;
}

bool ServerWorker::fillConflicts(std::vector<Conflict> &conflicts)
{
    std::vector<qint64> ids;
    for (const Conflict &c : conflicts)
        ids.push_back(c.serverId);
    bool ok = false;
    const std::vector<Fetched> theirs = fetch(ids, &ok);
    for (Conflict &c : conflicts) {
        const auto it
            = std::find_if(theirs.begin(), theirs.end(), [&c](const Fetched &f) { return f.id == c.serverId; });
        if (it != theirs.end()) {
            c.theirs = cellList(QStringView(it->line));
            c.theirVersion = it->version;
            c.changedBy = it->changedBy;
        }
    }
    return ok;
}

void ServerWorker::resolve(bool keepMine)
{
    if (!m_held)
        return; // taken back meanwhile (the connection broke)
    Held held = std::move(*m_held);
    m_held.reset();
    OutStep &step = held.step;
    StepAnswer a;
    if (keepMine) {
        for (const Conflict &c : held.conflicts) {
            if (c.mine.isEmpty()) { // removed here: remove their version, if there still is one
                for (StepRow &r : step.removed)
                    if (r.ref.id == c.serverId)
                        r.ref.version = c.theirVersion;
                if (c.theirs.isEmpty())
                    std::erase_if(step.removed, [&c](const StepRow &r) { return r.ref.id == c.serverId; });
            } else if (c.theirs.isEmpty()) { // removed there: this copy's row comes back as new
                const auto it = std::find_if(step.changed.begin(), step.changed.end(),
                                             [&c](const StepRow &r) { return r.row == c.rowId; });
                if (it != step.changed.end()) {
                    StepRow back = std::move(*it);
                    step.changed.erase(it);
                    back.ref = {};
                    step.inserted.push_back(std::move(back));
                }
            } else {
                for (StepRow &r : step.changed)
                    if (r.row == c.rowId)
                        r.ref = {c.serverId, c.theirVersion};
            }
        }
    } else {
        for (const Conflict &c : held.conflicts) {
            a.asked.push_back(c.serverId);
            std::erase_if(step.changed, [&c](const StepRow &r) { return r.row == c.rowId; });
            std::erase_if(step.removed, [&c](const StepRow &r) { return r.ref.id == c.serverId; });
            if (!c.mine.isEmpty())
                a.resetRows.push_back(c.rowId); // any version there is newer
            // Removed here: the server's row comes back as a new one.
        }
        bool ok = false;
        a.rows = fetch(a.asked, &ok);
        a.rowsRead = ok;
        if (!ok) {
            refuse(std::move(step), held.upTo, failureText(m_db.lastError(), {}), std::move(a));
            return;
        }
        if (step.isEmpty()) {
            a.upTo = held.upTo;
            a.confirmed = true;
            answer(std::move(a));
            return;
        }
    }
    if (!m_connected) {
        refuse(std::move(step), held.upTo, disconnectedText(), std::move(a));
        return;
    }
    sendStep(std::move(step), held.upTo, std::move(a));
}

} // namespace team
