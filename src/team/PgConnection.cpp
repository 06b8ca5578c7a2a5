// One connection to the team's PostgreSQL server, through libpq.
#include "team/PgConnection.h"

#include <QCoreApplication>
#include <QLibrary>

#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace team {

namespace {

// Looks the messages up under one fixed context, "PgConnection", so that translations are found
// for the free functions as well as for the class's methods.
QString tr(const char *text)
{
    return QCoreApplication::translate("PgConnection", text);
}

// The libpq functions the program calls, each through a pointer to it.
#define QQC_PQ_FUNCTIONS(X)                                                                                            \
    X(PQbackendPID)                                                                                                    \
    X(PQclear)                                                                                                         \
    X(PQcmdTuples)                                                                                                     \
    X(PQconnectPoll)                                                                                                   \
    X(PQconnectStartParams)                                                                                            \
    X(PQconsumeInput)                                                                                                  \
    X(PQdb)                                                                                                            \
    X(PQerrorMessage)                                                                                                  \
    X(PQfinish)                                                                                                        \
    X(PQflush)                                                                                                         \
    X(PQfreemem)                                                                                                       \
    X(PQgetCopyData)                                                                                                   \
    X(PQgetResult)                                                                                                     \
    X(PQgetisnull)                                                                                                     \
    X(PQgetlength)                                                                                                     \
    X(PQgetvalue)                                                                                                      \
    X(PQhost)                                                                                                          \
    X(PQisBusy)                                                                                                        \
    X(PQlibVersion)                                                                                                    \
    X(PQnotifies)                                                                                                      \
    X(PQntuples)                                                                                                       \
    X(PQport)                                                                                                          \
    X(PQputCopyData)                                                                                                   \
    X(PQputCopyEnd)                                                                                                    \
    X(PQresultErrorField)                                                                                              \
    X(PQresultErrorMessage)                                                                                            \
    X(PQresultStatus)                                                                                                  \
    X(PQsendQuery)                                                                                                     \
    X(PQsendQueryParams)                                                                                               \
    X(PQsetNoticeProcessor)                                                                                            \
    X(PQsetnonblocking)                                                                                                \
    X(PQsocket)                                                                                                        \
    X(PQsslInUse)                                                                                                      \
    X(PQstatus)                                                                                                        \
    X(PQuser)

/**
 * libpq, loaded at the first connection rather than with the program: a copy
 * that keeps its customers in the data file never loads it, nor the libraries
 * it pulls in.
 */
struct Pq {
// One entry in the list gives a member with the type the header declares for that function. The
// `::` is needed because the member bears the function's own name.
#define QQC_PQ_POINTER(name) decltype(&::name) name = nullptr;
    QQC_PQ_FUNCTIONS(QQC_PQ_POINTER)
#undef QQC_PQ_POINTER
    QString error; // why it could not be loaded; empty once it is
};

// Loads libpq on the first call and gives the same table from then on; the static's initialization
// runs once even if several threads arrive together. A failure is kept too: it is not tried again
// while the process lives. After a failure some pointers are null, so a caller needs either
// pqLoaded() first or a connection or result in hand, which can exist only once loading succeeded.
const Pq &pq()
{
    static const Pq api = [] {
        Pq p;
        QLibrary library(QStringLiteral("pq"), 5); // stays loaded: QLibrary never unloads on its own
        if (!library.load()) {
            p.error = tr("无法载入 PostgreSQL 的客户端库（libpq5）：%1").arg(library.errorString());
            return p;
        }
// The first name that cannot be resolved ends the lambda, with the pointers after it still null.
// The error text set here is what marks the whole table as unusable, even though some of its
// pointers are good.
#define QQC_PQ_RESOLVE(name)                                                                                           \
    p.name = reinterpret_cast<decltype(p.name)>(library.resolve(#name));                                               \
    if (!p.name) {                                                                                                     \
        p.error = tr("PostgreSQL 的客户端库（libpq5）太旧，缺少 %1").arg(QLatin1String(#name));                        \
        return p;                                                                                                      \
    }
        QQC_PQ_FUNCTIONS(QQC_PQ_RESOLVE)
#undef QQC_PQ_RESOLVE
        return p;
    }();
    return api;
}

/// Whether libpq is there to connect with; `error` says why not.
bool pqLoaded(QString *error)
{
    if (pq().error.isEmpty())
        return true;
    if (error)
        *error = pq().error;
    return false;
}

} // namespace

// Takes ownership of the result: it is cleared with this object. A null result is allowed and
// stands for a command that brought no answer.
PgResult::PgResult(pg_result *result)
    : m_result(result)
{ }

PgResult::~PgResult()
{
    // The test also keeps an empty result from calling pq(), which would load libpq just to clear
    // nothing.
    if (m_result)
        pq().PQclear(m_result);
}

// The source is left empty, so the result is cleared by one owner only.
PgResult::PgResult(PgResult &&other) noexcept
    : m_result(std::exchange(other.m_result, nullptr))
{ }

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    // Moving an object onto itself must not clear the result it is about to keep.
    if (this != &other) {
        if (m_result)
            pq().PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

// An empty result counts as failed. The two COPY states count as success although the command is
// not over: its rows have still to be read or written, and it can fail after that.
bool PgResult::ok() const
{
    if (!m_result)
        return false;
    const ExecStatusType s = pq().PQresultStatus(m_result);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_OUT || s == PGRES_COPY_IN;
}

int PgResult::rows() const
{
    return m_result ? pq().PQntuples(m_result) : 0;
}

// This is how to tell NULL from an empty text: text() gives an empty string for both. The row must
// be below rows().
bool PgResult::isNull(int row, int column) const
{
    return pq().PQgetisnull(m_result, row, column) != 0;
}

QString PgResult::text(int row, int column) const
{
    return QString::fromUtf8(pq().PQgetvalue(m_result, row, column), pq().PQgetlength(m_result, row, column));
}

// Parses the value's text form, so "12" gives 12, while NULL or something that is no whole number,
// such as "1.5", gives 0.
qint64 PgResult::number(int row, int column) const
{
    return QByteArray(pq().PQgetvalue(m_result, row, column)).toLongLong();
}

// libpq reports the count as text, and as an empty text for commands that have none (CREATE TABLE,
// for one), which gives 0 here.
qint64 PgResult::affectedRows() const
{
    return m_result ? QByteArray(pq().PQcmdTuples(m_result)).toLongLong() : 0;
}

// The five-character code of the error. It is empty for a successful result, and also when there
// is no result at all, as after a lost connection.
QByteArray PgResult::sqlState() const
{
    return m_result ? QByteArray(pq().PQresultErrorField(m_result, PG_DIAG_SQLSTATE)) : QByteArray();
}

// libpq ends its messages with a line break, which trimmed() takes off. With no result the text is
// empty, and the reason has to come from lastError() or m_failure.
QString PgResult::error() const
{
    return m_result ? QString::fromUtf8(pq().PQresultErrorMessage(m_result)).trimmed() : QString();
}

PgConnection::~PgConnection()
{
    close();
}

namespace {

/// libpq's keyword and value arrays, ending in a null pair.
struct Keywords {
    // The arrays borrow their strings from the Params given to the constructor, which must stay
    // alive and unchanged while these are in use. Entry i of `keys` belongs to entry i of
    // `values`.
    std::vector<const char *> keys;
    std::vector<const char *> values;
    explicit Keywords(const PgConnection::Params &params)
    {
        for (const auto &[key, value] : params) {
            keys.push_back(key.constData());
            values.push_back(value.constData());
        }
        // The program's own name shows in the server's list of sessions.
        keys.push_back("application_name");
        values.push_back("qqcustomers");
        // PgResult decodes texts with fromUtf8(), so the server has to send UTF-8 whatever the
        // database's own encoding or the user's environment.
        keys.push_back("client_encoding");
        values.push_back("UTF8");
        keys.push_back(nullptr);
        values.push_back(nullptr);
    }
};

/// The server's notices (a NOTICE from a statement, the notice of a shutdown)
/// are for its log, not for the program's standard error.
void ignoreNotice(void *, const char *) { }

// A monotonic clock, so setting the system's time neither cuts a wait short nor prolongs it. Its
// zero is arbitrary: the value serves only for comparison with another from here.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void PgConnection::addKeepalives(Params &params)
{
    // Idle: probes after 10 s, every 5 s, given up after 3 unanswered. Sending:
    // data unacknowledged for 20 s. A server that is merely slow (or stopped, its
    // machine still answering) is no dead peer: its kernel acknowledges.
    params.emplace_back("keepalives", "1");
    // Together with the two below: a silent peer is given up after about 10 + 3 * 5 = 25 seconds.
    params.emplace_back("keepalives_idle", "10");
    params.emplace_back("keepalives_interval", "5");
    params.emplace_back("keepalives_count", "3");
    // libpq knows tcp_user_timeout from version 12 on, and an older one would refuse the whole
    // connection over an unknown keyword. pqLoaded() has to be asked first, as PQlibVersion is a
    // null pointer when loading failed.
    if (pqLoaded(nullptr) && pq().PQlibVersion() >= 120000)
        params.emplace_back("tcp_user_timeout", "20000");
}

// Waits until the socket can be read (or written too, with `forWrite`), `deadline` is reached on
// steadyMs()'s clock, or the wait is interrupted; a deadline of 0 sets no limit. On false the
// reason is in m_failure. An interruption also closes the connection, so m_conn may be null
// afterwards and callers must look before they use it again.
bool PgConnection::waitSocket(bool forWrite, qint64 deadline)
{
    for (;;) {
        if (interrupted()) {
            m_failure = tr("已中断");
            close();
            return false;
        }
        if (deadline != 0 && steadyMs() >= deadline) {
            m_failure = QStringLiteral("timeout expired");
            return false;
        }
        // Asked anew in each round, since libpq may change to another socket while it connects,
        // for example when it tries the next address.
        const int fd = socket();
        if (fd < 0) {
            m_failure = lastError();
            return false;
        }
        // Reading is watched even when the aim is to write: a server that is itself stuck sending
        // takes no more data until its output has been read.
        pollfd p {fd, short(forWrite ? POLLIN | POLLOUT : POLLIN), 0};
        // Short turns of 50 ms, so that an interruption or the deadline is noticed soon even if
        // the socket stays silent. A turn that ends with nothing (0), or a signal (EINTR), just
        // goes round again.
        const int n = ::poll(&p, 1, 50);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR) {
            m_failure = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
}

// Sends what libpq has buffered. PQflush gives 0 when all is out, 1 when some remains and -1 on
// failure. Between tries the input is consumed as well, for the reason waitSocket() watches for
// it; without that, both sides could wait for each other.
bool PgConnection::flushOut()
{
    for (;;) {
        const int f = pq().PQflush(m_conn);
        if (f == 0)
            return true;
        if (f < 0 || !waitSocket(true) || pq().PQconsumeInput(m_conn) != 1)
            return false;
    }
}

// Collects the results of the command sent last until PQgetResult gives null, which libpq requires
// before it accepts another command. What comes back is the first failed result, or the last one
// if none failed: of "ok, error" the error is returned, of "ok, ok" the second. An empty result
// means the wait or the connection failed.
PgResult PgConnection::awaitResult()
{
    PgResult kept;
    bool failed = false;
    for (;;) {
        // PQgetResult would block while libpq is busy; waiting here instead keeps the wait
        // interruptible.
        while (pq().PQisBusy(m_conn)) {
            // After an interruption m_conn is null, so the loop is left without touching it. An
            // error the server had already sent is still handed over, being more telling than the
            // broken wait.
            if (!waitSocket(false) || pq().PQconsumeInput(m_conn) != 1)
                return failed ? std::move(kept) : PgResult();
        }
        PGresult *r = pq().PQgetResult(m_conn);
        if (!r)
            return kept;
        PgResult result(r);
        const ExecStatusType s = pq().PQresultStatus(r);
        // This must leave the loop: during a COPY, PQgetResult gives the same state again and
        // again until the rows have been dealt with, and the loop would not end.
        if (s == PGRES_COPY_OUT || s == PGRES_COPY_IN)
            return result; // the caller reads or writes the rows
        // Once a failure is kept, later results are still fetched but dropped, each cleared as
        // `result` goes out of scope.
        if (!failed) {
            failed = !result.ok();
            kept = std::move(result);
        }
    }
}

// Connects without blocking in libpq: PQconnectPoll says whether it next needs to read or write,
// and waitSocket() waits for that until the deadline. The time limit covers the whole attempt, not
// each step. An earlier connection is closed first, and a failed attempt leaves none behind.
bool PgConnection::open(const Params &params, QString *error, int timeoutMs)
{
    close();
    if (!pqLoaded(error))
        return false;
    const Keywords k(params);
    // The final 0 makes libpq take a database name literally, not expand it as a connection
    // string.
    m_conn = pq().PQconnectStartParams(k.keys.data(), k.values.data(), 0);
    if (!m_conn || pq().PQstatus(m_conn) == CONNECTION_BAD) {
        // The message belongs to the connection object, so it is copied before close() frees it.
        if (error)
            *error = lastError();
        close();
        return false;
    }
    pq().PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
    // libpq leaves the time a connection may take to whoever polls it.
    const qint64 deadline = steadyMs() + timeoutMs;
    m_failure.clear();
    for (;;) {
        const PostgresPollingStatusType state = pq().PQconnectPoll(m_conn);
        if (state == PGRES_POLLING_OK)
            break;
        if (state == PGRES_POLLING_FAILED || !waitSocket(state == PGRES_POLLING_WRITING, deadline)) {
            // A failure reported by libpq has its text in the connection; a timeout or an
            // interruption is known only to waitSocket(), which leaves its text in m_failure.
            if (error)
                *error = state == PGRES_POLLING_FAILED ? lastError() : m_failure;
            close();
            return false;
        }
    }
    // Every statement is sent and awaited by polling: libpq never blocks on a write.
    pq().PQsetnonblocking(m_conn, 1);
    return true;
}

void PgConnection::close()
{
    if (m_conn)
        pq().PQfinish(m_conn);
    // Null marks the closed state that the other methods test for, and makes a second close()
    // harmless.
    m_conn = nullptr;
}

bool PgConnection::isOpen() const
{
    return m_conn && pq().PQstatus(m_conn) == CONNECTION_OK;
}

// Not the exact opposite of isOpen(): while a connection is still being made, its status is
// neither OK nor BAD and both give false.
bool PgConnection::isBroken() const
{
    return !m_conn || pq().PQstatus(m_conn) == CONNECTION_BAD;
}

// Sends the text as a simple query, which may hold several statements separated by semicolons;
// awaitResult() decides which of their results is returned. An empty result means it could not be
// sent or awaited.
PgResult PgConnection::exec(const char *sql)
{
    if (!m_conn || pq().PQsendQuery(m_conn, sql) != 1 || !flushOut())
        return PgResult();
    return awaitResult();
}

// Takes a single statement, with `values` filling $1, $2 and so on. Values and results travel as
// text, and the server works out the parameters' types.
PgResult PgConnection::exec(const char *sql, const QList<QByteArray> &values)
{
    if (!m_conn)
        return PgResult();
    std::vector<const char *> pointers;
    pointers.reserve(std::size_t(values.size()));
    // A null QByteArray becomes SQL NULL, while one that is empty but not null becomes an empty
    // string. The pointers borrow from `values`, which outlives the call.
    for (const QByteArray &v : values)
        pointers.push_back(v.isNull() ? nullptr : v.constData());
    if (pq().PQsendQueryParams(m_conn, sql, int(values.size()), nullptr, pointers.data(), nullptr, nullptr, 0) != 1
        || !flushOut())
        return PgResult();
    return awaitResult();
}

// Starts a COPY ... TO STDOUT. The rows are then read with nextCopyRow() until it returns 0 or -1,
// and endCopyOut() finishes the command; only after that can the connection take another.
bool PgConnection::beginCopyOut(const char *sql, QString *error)
{
    PgResult r = exec(sql);
    if (r.ok() && pq().PQresultStatus(r.get()) == PGRES_COPY_OUT)
        return true;
    if (error)
        *error = r.get() ? r.error() : lastError();
    return false;
}

// Returns the row's length in bytes, 0 after the last row and -1 on failure. The row stays libpq's
// memory, held in m_copyRow: `*line` is valid until the next call or endCopyOut(), which free it.
int PgConnection::nextCopyRow(char **line)
{
    if (m_copyRow)
        pq().PQfreemem(m_copyRow);
    m_copyRow = nullptr;
    for (;;) {
        // The 1 asks libpq not to block: it gives 0 when no whole row has arrived yet, and the
        // loop then waits for more input. -1 marks the end of the rows, and anything lower an
        // error.
        const int n = pq().PQgetCopyData(m_conn, line, 1);
        if (n > 0) {
            m_copyRow = *line;
            return n;
        }
        if (n == -1)
            return 0;
        if (n < -1 || !waitSocket(false) || pq().PQconsumeInput(m_conn) != 1)
            return -1;
    }
}

// The end of the rows does not yet mean success: the server may have broken off the COPY with an
// error, which only the command's final result tells.
bool PgConnection::endCopyOut(QString *error)
{
    if (m_copyRow)
        pq().PQfreemem(m_copyRow);
    m_copyRow = nullptr;
    if (!m_conn) {
        if (error)
            *error = m_failure;
        return false;
    }
    PgResult result = awaitResult();
    if (!result.ok()) {
        if (error)
            *error = result.get() ? result.error() : (m_conn ? lastError() : m_failure);
        return false;
    }
    return true;
}

// Runs a COPY ... FROM STDIN with `lines` as its data, in COPY's text form with the fields already
// escaped (see escapeCopyField()). It returns once the server has accepted or refused the whole,
// so true means that the COPY itself succeeded.
bool PgConnection::copyIn(const char *sql, const QByteArray &lines, QString *error)
{
    PgResult r = exec(sql);
    bool ok = r.ok() && pq().PQresultStatus(r.get()) == PGRES_COPY_IN;
    QString reason = r.get() && !r.ok() ? r.error() : QString();
    if (ok) {
        // Pieces of a few megabytes: one call per row would cost a round of
        // buffering each.
        constexpr qsizetype kPiece = 4 << 20;
        // Pieces need not end at a row's end, as the server sees one stream. 10,000,000 bytes go
        // as 4,194,304, again 4,194,304 and then 1,611,392; `at` then lies past the size, which
        // ends the loop.
        for (qsizetype at = 0; ok && at < lines.size();) {
            const int put
                = pq().PQputCopyData(m_conn, lines.constData() + at, int(std::min(kPiece, lines.size() - at)));
            if (put == 1)
                at += kPiece;
            // A 0 means libpq had no room to queue the piece: `at` has not moved, so the same
            // piece is tried again once the socket is ready. Flushing after each piece keeps
            // libpq's buffer from growing to the size of all the data.
            ok = put >= 0 && (put == 1 || waitSocket(true)) && flushOut();
        }
        // The end mark can find no room either, and is retried in the same way. m_conn is tested
        // because an interrupted wait closes the connection.
        while (m_conn && ok) {
            const int end = pq().PQputCopyEnd(m_conn, nullptr);
            if (end == 1)
                break;
            ok = end == 0 && waitSocket(true);
        }
        ok = ok && m_conn && flushOut();
        // The result is fetched even when sending failed, because the server's own reason, such as
        // a value it could not accept, arrives there.
        if (m_conn) {
            PgResult result = awaitResult();
            if (!result.ok()) {
                ok = false;
                if (result.get())
                    reason = result.error();
            }
        }
    }
    // The most exact reason first: the server's, then libpq's, and m_failure when an interruption
    // has closed the connection and its message with it.
    if (!ok && error)
        *error = !reason.isEmpty() ? reason : m_conn ? lastError() : m_failure;
    return ok;
}

int PgConnection::socket() const
{
    return m_conn ? pq().PQsocket(m_conn) : -1;
}

int PgConnection::backendPid() const
{
    return m_conn ? pq().PQbackendPID(m_conn) : 0;
}

// Reads what has arrived without waiting for more. False means the connection is gone.
bool PgConnection::consumeInput()
{
    return m_conn && pq().PQconsumeInput(m_conn) == 1 && pq().PQstatus(m_conn) == CONNECTION_OK;
}

// Hands over the notifications libpq has received so far. It does not read from the socket, so
// consumeInput() comes first when the socket has become readable.
std::vector<PgConnection::Notification> PgConnection::takeNotifications()
{
    std::vector<Notification> out;
    if (!m_conn)
        return out;
    while (PGnotify *n = pq().PQnotifies(m_conn)) {
        // The name and payload lie inside the block freed on the next line, so they are copied
        // here.
        out.push_back({QByteArray(n->relname), QByteArray(n->extra), n->be_pid});
        pq().PQfreemem(n);
    }
    return out;
}

bool PgConnection::sslInUse() const
{
    return m_conn && pq().PQsslInUse(m_conn) == 1;
}

// Empty without a connection, which is why callers turn to m_failure once m_conn is null.
QString PgConnection::lastError() const
{
    return m_conn ? QString::fromUtf8(pq().PQerrorMessage(m_conn)).trimmed() : QString();
}

// Appends one field of a COPY row to `out` with its escapes undone; `out` is not cleared first.
// The two characters \t become one space, so "a\tb" reads as "a b".
void unescapeCopyField(const char *field, int size, QByteArray &out)
{
    for (int i = 0; i < size; ++i) {
        const char c = field[i];
        // A backslash as the very last byte has nothing to escape and is kept as it is; without
        // this test the next read would go past the field.
        if (c != '\\' || i + 1 == size) {
            out.append(c);
            continue;
        }
        switch (const char e = field[++i]) {
        case 't':
        case 'n':
        case 'r':
            out.append(' '); // the table's rule for these in a cell
            break;
        case 'b':
            out.append('\b');
            break;
        case 'f':
            out.append('\f');
            break;
        case 'v':
            out.append('\v');
            break;
        case 'N':
            break; // NULL reads as an empty cell
        // Covers the doubled backslash, which gives a single one.
        default:
            out.append(e);
        }
    }
}

// Appends `text` to `out` as a field for copyIn(). A raw tab would end the field and a line break
// the row, so they become spaces and are not restored on reading.
void escapeCopyField(QByteArrayView text, QByteArray &out)
{
    for (const char c : text) {
        switch (c) {
        // Without the doubling, a cell holding the two characters \N would arrive as NULL, and
        // other backslashes would swallow or change the character after them.
        case '\\':
            out.append("\\\\");
            break;
        case '\t':
        case '\n':
        case '\r':
            out.append(' ');
            break;
        default:
            out.append(c);
        }
    }
}

// Like the three below, this tells what libpq actually connected with, defaults filled in, and is
// empty without a connection.
QString PgConnection::user() const
{
    return m_conn ? QString::fromUtf8(pq().PQuser(m_conn)) : QString();
}

QString PgConnection::host() const
{
    return m_conn ? QString::fromUtf8(pq().PQhost(m_conn)) : QString();
}

QString PgConnection::port() const
{
    return m_conn ? QString::fromUtf8(pq().PQport(m_conn)) : QString();
}

QString PgConnection::database() const
{
    return m_conn ? QString::fromUtf8(pq().PQdb(m_conn)) : QString();
}

} // namespace team
