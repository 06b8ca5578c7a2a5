// One connection to the team's PostgreSQL server, through libpq.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace team {

/// The answer to one statement; empty (failed) when the statement could not be sent.
class PgResult final
{
public:
    PgResult() = default;
    explicit PgResult(pg_result *result);
    ~PgResult();
    PgResult(PgResult &&other) noexcept;
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    /// The statement ran (a command, rows, or a COPY under way).
    bool ok() const;
    int rows() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    qint64 number(int row, int column) const;
    /// The rows an INSERT, UPDATE or DELETE touched.
    qint64 affectedRows() const;
    /// The server's five-character error code ("40001"), empty when none.
    QByteArray sqlState() const;
    QString error() const;
    pg_result *get() const { return m_result; }

private:
    pg_result *m_result = nullptr;
};

/**
 * A libpq connection made from keyword/value pairs: pairs not given come from
 * libpq's own environment variables (PGHOST, PGPORT, PGUSER, PGPASSWORD,
 * PGDATABASE, PGSSLMODE…) and the password file ~/.pgpass, as psql does.
 * Every value from outside goes to the server as a bound parameter, never
 * inside the text of a statement.
 *
 * Every wait for the server (connecting, a statement, a COPY) is a poll() of
 * the connection's socket in slices of 50 ms, not a blocking libpq call: a
 * server that answers nothing (stopped, or a link that holds its traffic) keeps
 * the calling thread only until the interrupt flag is set, which closes the
 * connection. The caller is a thread of its own (team::ServerWorker); nothing
 * here may run on the window's thread.
 */
class PgConnection final
{
public:
    using Params = std::vector<std::pair<QByteArray, QByteArray>>;

    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    /// Connects, dropping any connection held; false with libpq's reason in `error`.
    /// A server that has not let this copy in within `timeoutMs` is given up.
    bool open(const Params &params, QString *error, int timeoutMs = 10000);
    /// While `*flag` is true, every wait for the server ends at once: the
    /// statement fails and the connection is closed. Null: never interrupted.
    void setInterrupt(const std::atomic_bool *flag) { m_interrupt = flag; }
    /// The parameters that make a dead peer (a cable pulled, a machine gone) a
    /// broken connection within half a minute: TCP keepalives, and where libpq
    /// has it, tcp_user_timeout for data the peer never acknowledges.
    static void addKeepalives(Params &params);
    void close();
    bool isOpen() const;
    /// The connection was made once and is now broken (the server went away).
    bool isBroken() const;

    PgResult exec(const char *sql);
    /// A statement with $1… bound to `values` as text; a null QByteArray is SQL NULL.
    PgResult exec(const char *sql, const QList<QByteArray> &values);
    /// Runs a statement of the COPY … TO STDOUT kind and hands each row's line
    /// (without its line feed) to `row`; false with the reason in `error`.
    template<typename F> bool copyOut(const char *sql, F &&row, QString *error);
    /// The rows of a COPY … FROM STDIN, given as text-format lines ending in "\n".
    bool copyIn(const char *sql, const QByteArray &lines, QString *error);

    /// The socket to watch for notifications, or -1.
    int socket() const;
    int backendPid() const;
    /// Reads what the server sent; false when the connection is broken.
    bool consumeInput();
    struct Notification {
        QByteArray channel;
        QByteArray payload;
        int senderPid = 0;
    };
    /// The notifications read so far, oldest first.
    std::vector<Notification> takeNotifications();

    QString lastError() const;
    /// The connection is encrypted (TLS).
    bool sslInUse() const;
    /// What the open connection was made with (libpq's defaults filled in); a
    /// host of a Unix-domain socket is its directory.
    QString user() const;
    QString host() const;
    QString port() const;
    QString database() const;
    pg_conn *get() const { return m_conn; }

private:
    /// Waits until the socket is ready to read (or write); false once interrupted
    /// (the connection is then closed) or after `deadline` (a steady-clock ms, 0: none).
    bool waitSocket(bool forWrite, qint64 deadline = 0);
    /// Sends what libpq holds; false when the connection broke or was interrupted.
    bool flushOut();
    /// The result of the statement sent: the first that failed, else the last;
    /// a COPY's result as soon as it begins.
    PgResult awaitResult();
    bool interrupted() const { return m_interrupt && m_interrupt->load(std::memory_order_relaxed); }
    bool beginCopyOut(const char *sql, QString *error);
    /// The next row of a COPY out: >0 its length in `*line`, 0 the end, -1 a failure.
    int nextCopyRow(char **line);
    bool endCopyOut(QString *error);

    pg_conn *m_conn = nullptr;
    char *m_copyRow = nullptr; // the row a COPY out handed over last
    const std::atomic_bool *m_interrupt = nullptr;
    QString m_failure; // why the last wait ended without an answer
};

template<typename F> bool PgConnection::copyOut(const char *sql, F &&row, QString *error)
{
    if (!beginCopyOut(sql, error))
        return false;
    char *line = nullptr;
    int size = 0;
    bool failed = false;
    while ((size = nextCopyRow(&line)) > 0)
        row(line, size - 1); // without its line feed
    failed = size < 0;
    return endCopyOut(error) && !failed;
}

/// Turns a field of COPY's text form into its text: backslash escapes undone,
/// and a tab, CR or LF within it made a blank, as the table stores cells.
void unescapeCopyField(const char *field, int size, QByteArray &out);
/// A text as a field of COPY's text form.
void escapeCopyField(QByteArrayView text, QByteArray &out);

} // namespace team
