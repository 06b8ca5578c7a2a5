// Keeps the customer table on the team's server: the team-mode counterpart of the data file.
#pragma once

#include "store/ChangeKeeper.h"
#include "store/CustomerTable.h"
#include "team/LocalCache.h"
#include "team/PgConnection.h"
#include "team/ServerSettings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace team {

/// A customer as the server knows it: its id there and the version this copy read.
struct ServerRef {
    qint64 id = 0;
    qint64 version = 0;
};

/// A change the server refused because another copy changed the row since this
/// one read it: the row's cells here and there.
struct Conflict {
    store::RowId rowId = store::kNoRowId; // kNoRowId when this copy removed the row
    qint64 serverId = 0;
    QStringList mine; // empty: removed here
    QStringList theirs; // empty: removed on the server
    qint64 theirVersion = 0;
    QString changedBy; // who changed it there
};

/**
 * Reads every customer from the server into the table, and sends each change of
 * the table back as one transaction of row changes by server id: every command
 * (one user step) at its end, the program's own changes at once. Reorders stay
 * in this copy. A row another copy changed since this one read it is not
 * overwritten: the step is refused whole and conflictFound() tells both sides.
 * Other copies' changes arrive by notification and are put into the table; they
 * are not sent back. When the connection breaks, connectionLost() is told and a
 * new connection is tried every few seconds; once back, the table is brought up
 * to the server's state.
 */
class ServerKeeper final : public store::ChangeKeeper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerKeeper)

public:
    ServerKeeper(store::CustomerTable &table, PgConnection::Params params, QObject *parent = nullptr);
    ~ServerKeeper() override;

    /// Connects, makes or upgrades the tables, and reads every customer into the
    /// table (replacing its rows). False with a Chinese message in `error`.
    bool open(QString *error);
    /// Sends the table's rows to an empty server (the first upload of data.xls),
    /// as one transaction; refused when the server holds customers already.
    bool upload(QString *error);
    /// Sends the customers of `rows` (a data file read aside) to an empty server as
    /// one transaction, the first upload of a shop's list, then reads the server's
    /// list into the table. The rows go on a thread of their own while events are
    /// handled here (no user input); false with a Chinese message in `error`, and
    /// the server as it was.
    bool uploadFrom(const store::CustomerTable &rows, QString *error);
    /// How many customers the server holds (for "empty: offer the upload").
    qint64 serverRowCount();

    /// Takes one change of the table (connected to the table's changed signal by open()).
    void record(const store::TableChange &change);
    /// Sends what is waiting now; false with a Chinese message in `error` when the
    /// server refused it or could not be reached.
    bool flush(QString *error = nullptr) override;
    /// The table may be changed: connected, allowed to write, no refused step open.
    bool mayOverwrite() const override { return isConnected() && !m_readOnly && m_refused.conflicts.empty(); }
    QString location() const override;
    bool mayChange(QString *why = nullptr) const override;
    bool isConnected() const { return m_connected; }
    /// The login this copy works as.
    QString userName() const { return m_db.user(); }
    /// The user may read but not change the customers on the server.
    bool isReadOnly() const { return m_readOnly; }
    /// The connection goes over the network unencrypted (as last connected).
    bool isPlainText() const { return m_plainText; }

    /// The step the server refused, row by row; empty when none is open.
    const std::vector<Conflict> &conflicts() const { return m_refused.conflicts; }
    /// Sends the refused step again over the other copies' changes.
    bool keepMine(QString *error = nullptr);
    /// Takes the server's cells for the rows in conflict, and sends the rest of the step.
    bool takeTheirs(QString *error = nullptr);

    /// Brings the table up to the server: compares every row's version and reads
    /// those that differ.
    bool refresh(QString *error = nullptr);
    /// Reads the notifications waiting on the connection and puts the rows they
    /// name into the table (also run when the connection's socket has data).
    void readNotifications();
    /// Connects again now, waiting for the server (the user's 重试).
    bool reconnect(QString *error = nullptr);
    /// Begins a new connection without waiting (every few seconds while
    /// disconnected); reconnected() tells when it is back.
    void reconnectInBackground();
    void setReconnectInterval(int ms);

    /// Keeps the last state this copy saw in the file at `path` (the data
    /// directory's local cache): some seconds after each change, and when the
    /// keeper goes. Written only while the table is the server's.
    void keepLocalCopy(const QString &path);
    LocalCache *localCopy() const { return m_cache.get(); }

    ServerRef serverRef(store::RowId row) const;
    /// The login of the colleague whose change of the customer this copy read last.
    QString changedBy(store::RowId row) const override;
    /// Whether the customer's reminder rings on this copy: this user set it, or
    /// nobody is known to have (reminders from before the server recorded it).
    bool remindsHere(store::RowId row) const { return row >= m_remindElsewhere.size() || !m_remindElsewhere[row]; }
    /// The connection, for the tests and the benchmark.
    PgConnection &connection() { return m_db; }

Q_SIGNALS:
    void conflictFound(const std::vector<team::Conflict> &conflicts);
    /// A customer another copy added a moment ago has this QQ number: this copy's
    /// row for it was taken out again.
    void duplicateRefused(const QStringList &qqNumbers);
    void connectionLost();
    void reconnected();
    /// Rows changed by another copy were put into the table.
    void othersChanged(qsizetype rows);

private:
    struct Removal {
        store::RowId row = store::kNoRowId;
        ServerRef ref;
        QString line;
    };
    struct Pending {
        std::unordered_set<store::RowId> inserted;
        std::unordered_set<store::RowId> changed;
        std::vector<Removal> removed;
        std::vector<Conflict> conflicts;
        bool isEmpty() const { return inserted.empty() && changed.empty() && removed.empty(); }
    };
    struct Fetched {
        qint64 id = 0;
        qint64 version = 0;
        QString line;
        QString changedBy;
        bool remindElsewhere = false; // its reminder was set by another user
    };
    enum class SendResult { Done, Conflict, Duplicate, Failed };

    void stepEnded() { flush(); }
    bool connectAndListen(QString *error);
    /// The connection is made: the tables checked, LISTEN, the socket watched.
    bool prepareConnection(QString *error);
    void pollConnecting();
    void dropConnectingWatch();
    bool afterReconnect(QString *error);
    bool loadAll(QString *error);
    bool copyRowsIn(const store::CustomerTable &rows, std::vector<ServerRef> *refs, QString *error);
    void putInIdOrder(const std::vector<ServerRef> &refs);
    struct Sent {
        std::vector<std::pair<store::RowId, ServerRef>> refs; // the rows' new versions and ids
        std::vector<std::pair<store::RowId, bool>> remindElsewhere;
        QStringList duplicates;
        QString error;
    };
    SendResult send(Pending &step, Sent &sent);
    bool sendRemovals(Pending &step, Sent &sent);
    bool sendChanges(Pending &step, const std::vector<qsizetype> &rows, Sent &sent);
    bool sendInserts(const std::vector<qsizetype> &rows, Sent &sent);
    bool areNewQqs(std::vector<QByteArray> qqs, Sent &sent);
    bool fillConflicts(Pending &step);
    bool sendStep(Pending step, QString *error);
    bool refuse(Pending step, const QString &text, QString *error);
    void dropDuplicates(Pending &step, const QStringList &qqNumbers);
    std::vector<Fetched> fetch(const std::vector<qint64> &ids, bool *ok);
    void applyFetched(const std::vector<qint64> &asked, const std::vector<Fetched> &rows);
    void removeUnkeptRows();
    void lost();
    void setRef(store::RowId row, ServerRef ref);
    void setRemindElsewhere(store::RowId row, bool elsewhere);
    void forgetRef(store::RowId row);
    store::RowId rowOfServerId(qint64 id) const;

    store::CustomerTable &m_table;
    PgConnection::Params m_params;
    PgConnection m_db;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QSocketNotifier> m_connecting; // a background connection under way
    QTimer *m_reconnectTimer = nullptr;
    bool m_connected = false;
    bool m_readOnly = false;
    bool m_plainText = false;
    bool m_applying = false; // putting others' rows in: not to be sent back
    Pending m_pending;
    Pending m_refused;
    std::vector<ServerRef> m_refs; // by row id
    std::vector<bool> m_remindElsewhere; // by row id
    std::unordered_map<qint64, store::RowId> m_rowOf; // by server id
    std::vector<qint64> m_pendingNotified; // ids others changed while a step was refused
    std::unique_ptr<LocalCache> m_cache;
    std::unordered_map<store::RowId, QString> m_changedBy; // rows others changed, by row id
};

} // namespace team
