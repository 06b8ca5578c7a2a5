// The team server's connection on a thread of its own: connecting, reading, others' news.
#include "team/ServerWorker.h"

#include "store/CustomerRow.h"
#include "team/Schema.h"
#include "team/ServerErrors.h"
#include "team/ServerKeeper.h"

#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>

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
        *error = QStringLiteral("这个用户没有读取客户资料的权限，请管理员用 team-server.sh 添加。");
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
            error = QStringLiteral("你已取消连接。");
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
        *error = QStringLiteral("读取团队数据库失败：%1").arg(head.get() ? head.error() : m_db.lastError());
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
        *error = QStringLiteral("读取团队数据库失败：%1").arg(*error);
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
            versions.emplace_back(QByteArrayView(line, tab).toLongLong(), QByteArrayView(tab + 1, line + size).toLongLong());
    };
    QString why;
    ok = ok && m_db.copyOut("COPY (SELECT id, version FROM customers) TO STDOUT", row, &why);
    ok = ok && m_db.exec("COMMIT").ok();
    if (!ok) {
        m_db.exec("ROLLBACK");
        *error = QStringLiteral("读取团队数据库失败：%1").arg(why.isEmpty() ? m_db.lastError() : why);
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
        refuse(std::move(held.step), held.upTo,
               QStringLiteral("团队数据库已断开，这次修改没有保存到服务器。连接恢复后，列表将以服务器上的内容为准。"));
    }
    QMetaObject::invokeMethod(m_keeper, [k = m_keeper] { k->takeLost(); }, Qt::QueuedConnection);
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
    QMetaObject::invokeMethod(m_keeper, [k = m_keeper, count] { k->takeCount(count); }, Qt::QueuedConnection);
}

void ServerWorker::upload(const store::CustomerTable *rows, bool reload)
{
    std::vector<ServerRef> refs;
    QString error;
    const auto fail = [&](const QString &why) {
        m_db.exec("ROLLBACK");
        error = QStringLiteral("上传到团队数据库失败：%1").arg(why);
        return false;
    };
    const auto send = [&] {
        if (!m_connected)
            return fail(QStringLiteral("团队数据库已断开。"));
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
            return fail(count.ok() ? QStringLiteral("服务器上已经有客户资料。") : m_db.lastError());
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
            return fail(QStringLiteral("行数不符。"));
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
    PgResult r = m_db.exec(
        "SELECT txid_current_snapshot()::text,"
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

} // namespace team
