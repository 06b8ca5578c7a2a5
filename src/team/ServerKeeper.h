// Keeps the customer table on the team's server: the team-mode counterpart of the data file.
#pragma once

#include "store/ChangeKeeper.h"
#include "store/CustomerTable.h"
#include "team/LocalCache.h"
#include "team/PgConnection.h"
#include "team/ServerSettings.h"
#include "team/ServerWorker.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QThread;
class QTimer;

namespace team {

/// What did not reach the server at the end: the customers named for the user,
/// and the file that holds the rows added or changed here.
struct SetAside {
    QStringList customers; // "昵称（QQ号）", removed ones "删除：昵称（QQ号）"
    QString path; // empty when nothing was added or changed, or it could not be written
    QString error; // why that file could not be written
    QString cacheError; // why the local copy could not be written; empty when it was
};

/**
 * Reads every customer from the server into the table, and sends each change of
 * the table back as one transaction of row changes by server id: every command
 * (one user step) at its end, the program's own changes at once. Reorders stay
 * in this copy. A row another copy changed since this one read it is not
 * overwritten: the step is refused whole and conflictFound() tells both sides.
 * Other copies' changes arrive by notification and are put into the table; they
 * are not sent back.
 *
 * Nothing here waits for the server on the window's thread: the connection is a
 * ServerWorker's, on a thread of its own. A change is in the table at once and
 * waits for the server's answer (saving() after a moment, stalled() after a few
 * seconds without one, when the window refuses further changes as while
 * disconnected); the answer confirms it (the new versions and ids) or takes it
 * back (the server's rows read again, keepFailed() with the reason). When the
 * connection breaks, connectionLost() is told and the worker tries again every
 * few seconds; once back, the table is brought up to the server's state.
 *
 * Opening, the first upload and the count of the server's rows wait for the
 * worker in an event loop of their own (start-up, with a cancellable progress
 * box shown by the caller). At the end, flush() waits a bounded time for what is
 * unanswered; what is still unanswered when the keeper goes is set aside in the
 * data directory (setAside()), never dropped silently.
 */
class ServerKeeper final : public store::ChangeKeeper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerKeeper)

public:
    ServerKeeper(store::CustomerTable &table, PgConnection::Params params, QObject *parent = nullptr);
    ~ServerKeeper() override;

    /// Connects, makes or upgrades the tables, and reads every customer into the
    /// table (replacing its rows), handling events meanwhile. False with a Chinese
    /// message in `error`, also when cancelOpen() was called.
    bool open(QString *error);
    /// Ends an open() under way (the user's 取消): it returns false at once.
    void cancelOpen();
    /// Sends the table's rows to an empty server (the first upload of data.xls),
    /// as one transaction; refused when the server holds customers already.
    bool upload(QString *error);
    /// Sends the customers of `rows` (a data file read aside) to an empty server as
    /// one transaction, the first upload of a shop's list, then reads the server's
    /// list into the table. Events are handled meanwhile (no user input); false
    /// with a Chinese message in `error`, and the server as it was.
    bool uploadFrom(const store::CustomerTable &rows, QString *error);
    /// How many customers the server holds (for "empty: offer the upload"), -1 unknown.
    qint64 serverRowCount();

    /// Takes one change of the table (connected to the table's changed signal by open()).
    void record(const store::TableChange &change);
    /// Sends what is waiting and waits, at most flushWait() ms (handling events
    /// but no user input), for the server to answer every step; false with a
    /// Chinese message in `error` when some are still unanswered.
    bool flush(QString *error = nullptr) override;
    void setFlushWait(int ms) { m_flushWaitMs = ms; }
    /// The table may be changed: connected, allowed to write, no refused step open.
    bool mayOverwrite() const override { return isConnected() && !m_readOnly && m_conflicts.empty(); }
    QString location() const override;
    bool mayChange(QString *why = nullptr) const override;
    bool isConnected() const { return m_connected; }
    /// The login this copy works as.
    QString userName() const { return m_user; }
    /// The user may read but not change the customers on the server.
    bool isReadOnly() const { return m_readOnly; }
    /// The connection goes over the network unencrypted (as last connected).
    bool isPlainText() const { return m_plainText; }

    /// Steps sent and not yet answered.
    bool hasUnanswered() const { return !m_inFlight.empty(); }
    /// A step has waited longer than stallDelay() for its answer.
    bool isStalled() const { return m_stalled; }
    /// After `savingMs` without an answer the window says it is saving; after
    /// `stallMs` the server counts as not answering.
    void setAnswerDelays(int savingMs, int stallMs);
    /// Writes what is unanswered aside: the rows added or changed here into a
    /// data file beside the local copy, and the local copy with the table as it
    /// stands; the connection is dropped first, so no late answer contradicts it.
    SetAside setAside(const QDateTime &now);

    /// The step the server refused, row by row; empty when none is open.
    const std::vector<Conflict> &conflicts() const { return m_conflicts; }
    /// Sends the refused step again over the other copies' changes.
    void keepMine();
    /// Takes the server's cells for the rows in conflict, and sends the rest of the step.
    void takeTheirs();

    /// Brings the table up to the server: compares every row's version and reads
    /// those that differ.
    void refresh();
    /// Has the worker read the connection's socket now (others' news, or that it broke).
    void readNotifications();
    /// Tries a new connection now, as the loop does every few seconds while
    /// disconnected; reconnected() tells when it is back.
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
    NoticeStats noticeStats() const;

Q_SIGNALS:
    void conflictFound(const std::vector<team::Conflict> &conflicts);
    /// A customer another copy added a moment ago has this QQ number: this copy's
    /// row for it was taken out again.
    void duplicateRefused(const QStringList &qqNumbers);
    void connectionLost();
    void reconnected();
    /// Rows changed by another copy were put into the table.
    void othersChanged(qsizetype rows);
    /// A step has waited a moment for the server (true), or every step is answered.
    void saving(bool waiting);
    /// A step has waited a few seconds for the server (true), or the answer came.
    void stalled(bool stalled);
    /// Every step sent so far is answered.
    void allAnswered();

private:
    friend class ServerWorker;
    struct Pending {
        std::unordered_set<store::RowId> inserted;
        std::unordered_set<store::RowId> changed;
        std::vector<StepRow> removed;
        bool isEmpty() const { return inserted.empty() && changed.empty() && removed.empty(); }
    };
    struct InFlight {
        quint64 number = 0;
        std::vector<store::RowId> rows; // added or changed
        std::vector<QString> removed; // lines of the rows it removed
    };

    void stepEnded() { sendPending(); }
    void sendPending();
    template<typename F> void toWorker(F &&call)
    {
        QMetaObject::invokeMethod(m_worker, std::forward<F>(call), Qt::QueuedConnection);
    }
    /// Runs the event loop until `done` holds (or the worker is stopped).
    void waitFor(const bool &done, bool userInput);
    /// False when the system gives no thread for the connection.
    bool startWorker();

    // The worker's answers, on the window's thread.
    void takeOpened(bool ok, const QString &error, bool readOnly, bool plainText, const QString &user,
                    std::shared_ptr<LoadedRows> rows);
    void takeAnswer(StepAnswer answer);
    void takeConflict(quint64 step, std::vector<Conflict> conflicts);
    void takeLost();
    void takeReconnected(bool readOnly, bool plainText, std::vector<std::pair<qint64, qint64>> versions);
    void takeRows(std::vector<qint64> asked, std::vector<Fetched> rows, bool afterRefresh);
    void takeUploaded(bool ok, const QString &error, std::vector<ServerRef> refs);
    void takeCount(qint64 count);

    bool loadRows(LoadedRows &rows, QString *error);
    void putInIdOrder(const std::vector<ServerRef> &refs);
    void applyFetched(const std::vector<qint64> &asked, const std::vector<Fetched> &rows, bool force);
    void removeUnkeptRows();
    void answered(quint64 upTo);
    void updateWaiting();
    void setRef(store::RowId row, ServerRef ref);
    void setRemindElsewhere(store::RowId row, bool elsewhere);
    void forgetRef(store::RowId row);
    store::RowId rowOfServerId(qint64 id) const;

    store::CustomerTable &m_table;
    PgConnection::Params m_params;
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
    QThread *m_thread = nullptr;
    ServerWorker *m_worker = nullptr;
    bool m_connected = false;
    bool m_readOnly = false;
    QString m_user;
    bool m_plainText = false;
    bool m_applying = false; // putting others' rows in: not to be sent back
    Pending m_pending;
    quint64 m_nextStep = 1;
    quint64 m_answered = 0;
    std::deque<InFlight> m_inFlight;
    std::unordered_map<store::RowId, int> m_inFlightRows; // rows of unanswered steps, and how many
    std::vector<Conflict> m_conflicts;
    std::vector<ServerRef> m_refs; // by row id
    std::vector<bool> m_remindElsewhere; // by row id
    std::unordered_map<qint64, store::RowId> m_rowOf; // by server id
    std::unique_ptr<LocalCache> m_cache;
    bool m_setAside = false;
    bool m_waited = false; // the last flush() waited in vain: the end does not wait again
    bool m_reconnecting = false; // the rows of a refresh after reconnecting are on their way
    QTimer *m_answerTimer = nullptr;
    QElapsedTimer m_waitingSince;
    int m_savingMs = 400;
    int m_stallMs = 3000;
    int m_flushWaitMs = 5000;
    bool m_saving = false;
    bool m_stalled = false;
    // What a wait in open(), upload… is for.
    bool m_opened = false;
    QString m_openError;
    std::shared_ptr<LoadedRows> m_loaded;
    bool m_uploaded = false;
    bool m_uploadOk = false;
    std::vector<ServerRef> m_uploadRefs;
    bool m_counted = false;
    qint64 m_count = -1;
    std::unordered_map<store::RowId, QString> m_changedBy; // rows others changed, by row id
};

} // namespace team
