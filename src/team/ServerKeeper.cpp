// Keeps the customer table on the team's server: connecting, reading, and others' changes.
#include "team/ServerKeeper.h"

#include "store/CustomerRow.h"
#include "store/TextBuffer.h"
#include "store/Threads.h"
#include "team/Schema.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace team {

using store::CustomerTable;
using store::RowId;

ServerKeeper::ServerKeeper(CustomerTable &table, PgConnection::Params params, QObject *parent)
    : ChangeKeeper(parent)
    , m_table(table)
    , m_params(std::move(params))
    , m_reconnectTimer(new QTimer(this))
{
    m_reconnectTimer->setInterval(3000);
    connect(m_reconnectTimer, &QTimer::timeout, this, &ServerKeeper::reconnectInBackground);
}

ServerKeeper::~ServerKeeper()
{
    if (m_cache)
        m_cache->flush();
}

void ServerKeeper::keepLocalCopy(const QString &path)
{
    // A viewer's list is the server's too; a step waiting for the user's choice is not.
    m_cache
        = std::make_unique<LocalCache>(m_table, path, [this] { return m_connected && m_refused.conflicts.empty(); });
    m_cache->writeSoon(); // the list just read is the state to keep
}

bool ServerKeeper::mayChange(QString *why) const
{
    QString text;
    if (!m_connected)
        text = QStringLiteral("团队数据库已断开，正在重连…\n连接恢复之前不能修改客户资料。");
    else if (m_readOnly)
        text = QStringLiteral("你的用户只能查看团队数据库，不能修改客户资料。");
    else if (!m_refused.conflicts.empty())
        text = QStringLiteral("请先处理与同事的修改冲突，然后再修改客户资料。");
    if (why)
        *why = text;
    return text.isEmpty();
}

void ServerKeeper::setReconnectInterval(int ms)
{
    m_reconnectTimer->setInterval(ms);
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
    return QStringLiteral("团队数据库 %1%2").arg(host, db.isEmpty() ? QString() : u'/' + db);
}

bool ServerKeeper::connectAndListen(QString *error)
{
    m_notifier.reset();
    m_connecting.reset();
    QString reason;
    if (!m_db.open(m_params, &reason)) {
        // libpq says why in English (refused, timed out, certificate not trusted):
        // the user sees our sentence, the administrator the reason after it.
        *error = QStringLiteral("无法连接团队数据库。\n%1").arg(reason);
        return false;
    }
    return prepareConnection(error);
}

bool ServerKeeper::prepareConnection(QString *error)
{
    if (!ensureSchema(m_db, error))
        return false;
    const Rights rights = rightsOf(m_db);
    if (!rights.read) {
        *error = QStringLiteral("这个用户没有读取客户资料的权限，请管理员用 team-server.sh 添加。");
        return false;
    }
    m_readOnly = !rights.write;
    PgResult listen = m_db.exec("LISTEN qqc_customers");
    if (!listen.ok()) {
        *error = listen.error();
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_db.socket(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ServerKeeper::readNotifications);
    m_connected = true;
    return true;
}

bool ServerKeeper::open(QString *error)
{
    QString reason;
    if (!connectAndListen(&reason) || !loadAll(&reason)) {
        m_connected = false;
        if (error)
            *error = reason;
        return false;
    }
    connect(&m_table, &CustomerTable::changed, this, &ServerKeeper::record, Qt::UniqueConnection);
    connect(&m_table, &CustomerTable::userStepEnded, this, &ServerKeeper::stepEnded, Qt::UniqueConnection);
    return true;
}

static constexpr char kCells[]
    = "status, nickname, qq, remark, grp, revenue, stars, potential, remind_at, handled_at, modified_at";
// Whether another user set the row's reminder (it rings on their copy, not here).
static constexpr char kRemindElsewhere[] = "(remind_by <> '' AND remind_by <> current_user)";

namespace {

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

bool ServerKeeper::loadAll(QString *error)
{
    // COPY hands the rows over as lines, with no per-row framing of a result set.
    // The table's size on disk is more than its text takes as UTF-16, and memory
    // mapped but never written costs nothing.
    const qint64 onDisk = m_db.exec("SELECT pg_relation_size('customers')").number(0, 0);
    RowText text {std::size_t(onDisk)};
    std::vector<ServerRef> refs;
    std::vector<bool> elsewhere;
    QByteArray field;
    const auto row = [&](const char *line, int size) {
        const char *tab1 = static_cast<const char *>(memchr(line, '\t', std::size_t(size)));
        const char *tab2
            = tab1 ? static_cast<const char *>(memchr(tab1 + 1, '\t', std::size_t(line + size - tab1 - 1))) : nullptr;
        // The third field is one letter: 't' when another user set the reminder.
        if (!tab2 || line + size - tab2 < 3 || tab2[2] != '\t')
            return;
        refs.push_back({QByteArrayView(line, tab1).toLongLong(), QByteArrayView(tab1 + 1, tab2).toLongLong()});
        elsewhere.push_back(tab2[1] == 't');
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
    // which the table then sorts for itself (see below).
    const QByteArray sql
        = QByteArray("COPY (SELECT id, version, ") + kRemindElsewhere + ", " + kCells + " FROM customers) TO STDOUT";
    if (!m_db.copyOut(sql.constData(), row, error)) {
        *error = QStringLiteral("读取团队数据库失败：%1").arg(*error);
        return false;
    }
    m_applying = true;
    try {
        m_table.loadLines(text.take());
    } catch (const std::exception &) {
        m_applying = false;
        *error = QStringLiteral("团队数据库里有一行太长，无法读入。");
        return false;
    }
    m_applying = false;
    if (m_table.rowCount() != qsizetype(refs.size())) {
        *error = QStringLiteral("读取团队数据库失败：行数不符。");
        return false;
    }
    m_refs.clear();
    if (m_table.rowCount() > 0)
        m_refs.resize(std::size_t(m_table.rowId(m_table.rowCount() - 1)) + 1);
    m_rowOf.clear();
    m_rowOf.reserve(refs.size());
    m_remindElsewhere.clear();
    for (qsizetype i = 0; i < m_table.rowCount(); ++i) {
        setRef(m_table.rowId(i), refs[std::size_t(i)]);
        setRemindElsewhere(m_table.rowId(i), elsewhere[std::size_t(i)]);
    }
    putInIdOrder(refs);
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
    PgResult r = m_db.exec("SELECT count(*) FROM customers");
    return r.ok() && r.rows() == 1 ? r.number(0, 0) : -1;
}

bool ServerKeeper::copyRowsIn(const CustomerTable &rows, std::vector<ServerRef> *refs, QString *error)
{
    const auto fail = [&](const QString &why) {
        m_db.exec("ROLLBACK");
        if (error)
            *error = QStringLiteral("上传到团队数据库失败：%1").arg(why);
        return false;
    };
    QByteArray lines;
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < store::kColumnCount; ++c) {
            if (c > 0)
                lines.append('\t');
            escapeCopyField(rows.cell(r, store::columnAt(c)).toUtf8(), lines);
        }
        lines.append('\n');
    }
    m_db.exec("BEGIN");
    // Nobody adds while the rows go in, so the ids they get follow their order.
    if (!m_db.exec("LOCK TABLE customers IN EXCLUSIVE MODE").ok())
        return fail(m_db.lastError());
    if (serverRowCount() != 0)
        return fail(QStringLiteral("服务器上已经有客户资料。"));
    QString why;
    const QByteArray copy = QByteArray("COPY customers (") + kCells + ") FROM STDIN";
    if (!m_db.copyIn(copy.constData(), lines, &why))
        return fail(why);
    refs->reserve(std::size_t(rows.rowCount()));
    const auto row = [refs](const char *line, int size) {
        refs->push_back({QByteArrayView(line, size).toLongLong(), 1});
    };
    if (!m_db.copyOut("COPY (SELECT id FROM customers ORDER BY id) TO STDOUT", row, &why))
        return fail(why);
    if (qsizetype(refs->size()) != rows.rowCount())
        return fail(QStringLiteral("行数不符。"));
    if (!m_db.exec("COMMIT").ok())
        return fail(m_db.lastError());
    return true;
}

bool ServerKeeper::upload(QString *error)
{
    std::vector<ServerRef> refs;
    if (!copyRowsIn(m_table, &refs, error))
        return false;
    for (qsizetype i = 0; i < m_table.rowCount(); ++i)
        setRef(m_table.rowId(i), refs[std::size_t(i)]);
    return true;
}

bool ServerKeeper::uploadFrom(const CustomerTable &rows, QString *error)
{
    // The rows go in on a thread of their own (a million take half a minute), while
    // the caller's windows go on painting. Nothing else may use the connection
    // meanwhile: its notifications wait, and the table is not changed.
    if (!m_connected) {
        if (error)
            *error = QStringLiteral("团队数据库已断开。");
        return false;
    }
    if (m_notifier)
        m_notifier->setEnabled(false);
    std::vector<ServerRef> refs;
    QString why;
    bool sent = false;
    QEventLoop wait;
    store::WorkThread thread([&] { sent = copyRowsIn(rows, &refs, &why); });
    connect(&thread, &store::WorkThread::done, &wait, &QEventLoop::quit);
    thread.startOrRunHere(); // here, the windows still, where no thread can be made
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    thread.wait();
    if (m_notifier)
        m_notifier->setEnabled(true);
    if (!sent) {
        if (m_db.isBroken())
            lost();
        if (error)
            *error = why;
        return false;
    }
    // The server's list, ids and all, as any copy reads it.
    QString loadError;
    if (loadAll(&loadError))
        return true;
    if (error)
        *error = loadError;
    return false;
}

void ServerKeeper::setRef(RowId row, ServerRef ref)
{
    if (m_refs.size() <= row)
        m_refs.resize(std::max<std::size_t>(row + 1, m_refs.size() * 3 / 2));
    m_refs[row] = ref;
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

void ServerKeeper::lost()
{
    if (!m_connected)
        return;
    m_connected = false;
    m_notifier.reset();
    m_db.close();
    m_pending = {};
    m_reconnectTimer->start();
    Q_EMIT connectionLost();
}

bool ServerKeeper::reconnect(QString *error)
{
    QString reason;
    if (!connectAndListen(&reason)) {
        m_connected = false;
        m_notifier.reset();
        m_db.close();
        if (error)
            *error = reason;
        return false;
    }
    return afterReconnect(error);
}

bool ServerKeeper::afterReconnect(QString *error)
{
    m_reconnectTimer->stop();
    // What was refused before the break is told already; the server's rows count now.
    m_refused = {};
    if (!refresh(error))
        return false;
    Q_EMIT reconnected();
    return true;
}

void ServerKeeper::reconnectInBackground()
{
    // A server that is switched off answers nothing: waiting for it here would
    // freeze the windows for the seconds the attempt takes, every few seconds.
    if (m_connected || m_connecting)
        return;
    if (!m_db.startOpen(m_params, nullptr))
        return;
    m_connecting = std::make_unique<QSocketNotifier>(m_db.socket(), QSocketNotifier::Write);
    connect(m_connecting.get(), &QSocketNotifier::activated, this, &ServerKeeper::pollConnecting);
}

void ServerKeeper::dropConnectingWatch()
{
    // The watcher is the sender of the call under way: it goes once that returns.
    m_connecting->setEnabled(false);
    m_connecting.release()->deleteLater();
}

void ServerKeeper::pollConnecting()
{
    const PgConnection::Poll state = m_db.poll();
    if (state == PgConnection::Poll::Reading || state == PgConnection::Poll::Writing) {
        // libpq may have moved to another socket (the next address of the host).
        const auto type = state == PgConnection::Poll::Reading ? QSocketNotifier::Read : QSocketNotifier::Write;
        if (m_connecting->socket() != m_db.socket() || m_connecting->type() != type) {
            dropConnectingWatch();
            m_connecting = std::make_unique<QSocketNotifier>(m_db.socket(), type);
            connect(m_connecting.get(), &QSocketNotifier::activated, this, &ServerKeeper::pollConnecting);
        }
        return;
    }
    dropConnectingWatch();
    QString reason;
    if (state == PgConnection::Poll::Failed || !prepareConnection(&reason)) {
        m_connected = false;
        m_notifier.reset();
        m_db.close();
        return; // the timer tries again
    }
    afterReconnect(nullptr);
}

void ServerKeeper::readNotifications()
{
    // Reading the rows is a round trip of its own, during which more may come.
    for (int round = 0; round < 8 && m_connected; ++round) {
        if (!m_db.consumeInput()) {
            lost();
            return;
        }
        std::vector<qint64> ids;
        bool all = false;
        for (const PgConnection::Notification &n : m_db.takeNotifications()) {
            if (n.senderPid == m_db.backendPid() || n.channel != kChangeChannel)
                continue; // our own changes are in the table already
            if (n.payload == "*")
                all = true;
            else
                for (const QByteArray &id : n.payload.split(','))
                    ids.push_back(id.toLongLong());
        }
        if (all) {
            refresh();
        } else if (!ids.empty()) {
            bool ok = false;
            const std::vector<Fetched> rows = fetch(ids, &ok);
            if (ok)
                applyFetched(ids, rows);
        } else {
            return;
        }
    }
}

} // namespace team
