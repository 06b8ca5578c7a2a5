// The team server's connection on a thread of its own: every statement team mode sends.
#pragma once

#include "store/CustomerTable.h"
#include "store/TextBuffer.h"
#include "team/PgConnection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace team {

class ServerKeeper;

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

/// A row as the server holds it.
struct Fetched {
    qint64 id = 0;
    qint64 version = 0;
    QString line;
    QString changedBy;
    bool remindElsewhere = false; // its reminder was set by another user
};

/// One row of a step: the row as it stands at the step's end.
struct StepRow {
    store::RowId row = store::kNoRowId;
    ServerRef ref; // as the window knew it when the step ended; id 0: not on the server yet
    QList<QByteArray> cells; // UTF-8; empty for a removal
    QString line; // a removal: the row's line before, for a conflict
};

/// One user step (or one change of the program's own), as the window made it.
struct OutStep {
    quint64 number = 0; // 1, 2, … in the order the window made them
    quint64 answered = 0; // the last step whose answer the window had taken by then
    std::vector<StepRow> changed;
    std::vector<StepRow> inserted;
    std::vector<StepRow> removed;
    /// Server ids of this copy's rows that hold the QQ numbers of the inserted rows.
    std::vector<qint64> knownQqIds;
    bool isEmpty() const { return changed.empty() && inserted.empty() && removed.empty(); }
};

/// The server's answer to one step, or to several steps made while the first
/// waited for the user's choice in a conflict.
struct StepAnswer {
    quint64 upTo = 0; // the last step it answers
    bool confirmed = false;
    QString reason; // refused: why, for the user
    std::vector<std::pair<store::RowId, ServerRef>> refs; // the rows' new ids and versions
    std::vector<std::pair<store::RowId, bool>> remindElsewhere;
    QStringList duplicates; // QQ numbers another copy added a moment before
    std::vector<store::RowId> duplicateRows; // this copy's rows for them, taken out of the step
    // Rows to show as the server holds them, whatever this copy holds: a refused
    // step's, or the colleague's side of a conflict.
    std::vector<store::RowId> dropRows; // added here, never on the server
    std::vector<store::RowId> resetRows; // to be read again whatever their version
    std::vector<qint64> asked; // the server ids read
    std::vector<Fetched> rows; // what the server holds of them
    bool rowsRead = false; // false: not connected; read at the refresh after reconnecting
};

/// Every customer as the server holds them, read at the start.
struct LoadedRows {
    store::TextBuffer text;
    std::vector<ServerRef> refs;
    std::vector<bool> remindElsewhere;
};

/// How much the notices of others' changes cost this copy (for the tests and the benchmark).
struct NoticeStats {
    int checks = 0; // the cheap question "what changed since I last looked?"
    int rowsRead = 0; // rows read whole because the answer named them
    int fullReads = 0; // every row's version read (a change too big to name its rows)
};

/**
 * Lives on its own thread and owns the connection: nothing on the window's
 * thread ever waits for the server. The keeper hands it steps in the order the
 * user made them; each is one transaction with a version check per row, and
 * its answer (confirmed with the new versions and ids, refused with the reason
 * and the server's rows, a conflict, duplicate QQ numbers) goes back to the
 * keeper as a queued call.
 *
 * Versions of steps made before the answer of an earlier one: the window's map
 * of ids and versions is the truth for every step whose answer it had taken when
 * the next was made (OutStep::answered); what this worker wrote since is kept
 * here (m_written) and wins over the step's own version, so that a second step
 * on the same customer, made while the first was unanswered, carries the
 * version the first one wrote. A row of a refused step is refused in every step
 * made before the window heard of it: those steps were made on top of it.
 *
 * A conflict holds the step until the user chooses (resolve()); steps that come
 * meanwhile are merged into it, and go with it. Others' notifications only make
 * this worker ask the server what changed since it last looked; the reconnect
 * loop runs here too.
 */
class ServerWorker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerWorker)

public:
    ServerWorker(ServerKeeper *keeper, PgConnection::Params params, std::shared_ptr<std::atomic_bool> stop);
    ~ServerWorker() override;

    // Each runs on the worker's thread, called as a queued call from the keeper.
    void open(bool loadRows);
    void takeStep(OutStep step);
    void resolve(bool keepMine);
    void readRows(std::vector<qint64> ids, bool afterRefresh);
    void refreshAll();
    void upload(const store::CustomerTable *rows, bool reload);
    void countRows();
    void reconnectNow();
    void setReconnectInterval(int ms);
    void checkSocket();

    NoticeStats stats() const;

private:
    struct Held {
        OutStep step;
        quint64 upTo = 0;
        std::vector<Conflict> conflicts;
    };
    struct Sent {
        std::vector<std::pair<store::RowId, ServerRef>> refs;
        std::vector<std::pair<store::RowId, bool>> remindElsewhere;
        QStringList duplicates;
        std::vector<Conflict> conflicts;
        QString error;
    };
    enum class SendResult { Done, Conflict, Duplicate, Failed };

    bool connectAndPrepare(QString *error);
    bool loadAll(LoadedRows &loaded, QString *error);
    bool readVersions(std::vector<std::pair<qint64, qint64>> &versions, QString *error);
    void lost();
    void tryReconnect();
    void afterConnect();

    void sendStep(OutStep step, quint64 upTo, StepAnswer answer);
    SendResult send(OutStep &step, Sent &sent);
    bool areNewQqs(const OutStep &step, Sent &sent);
    bool sendRemovals(OutStep &step, Sent &sent);
    bool sendChanges(OutStep &step, Sent &sent);
    bool sendInserts(OutStep &step, Sent &sent);
    bool fillConflicts(std::vector<Conflict> &conflicts);
    void refuse(OutStep step, quint64 upTo, const QString &reason, StepAnswer answer = {});
    static void merge(OutStep &into, OutStep later);
    std::vector<Fetched> fetch(const std::vector<qint64> &ids, bool *ok);

    void readNotifications();
    /// The notices libpq has read so far (with a statement's answers too).
    void takeNotices();
    void scheduleCheck();
    void check();

    void answer(StepAnswer a);

    ServerKeeper *m_keeper;
    PgConnection::Params m_params;
    std::shared_ptr<std::atomic_bool> m_stop;
    PgConnection m_db;
    bool m_connected = false;
    bool m_readOnly = false;
    bool m_plainText = false; // connected over the network without encryption
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_checkTimer = nullptr;
    qint64 m_lastCheck = 0; // steady ms
    QByteArray m_seen; // the snapshot the rows were last looked at with (txid_snapshot text)
    std::unordered_map<store::RowId, std::pair<ServerRef, quint64>> m_written; // version, step that wrote it
    std::unordered_map<store::RowId, quint64> m_refusedRows; // the step that refused the row
    std::optional<Held> m_held;
    std::atomic_int m_checks {0};
    std::atomic_int m_rowsRead {0};
    std::atomic_int m_fullReads {0};
};

} // namespace team
