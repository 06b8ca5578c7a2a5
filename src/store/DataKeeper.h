// Keeps the customer table in its data file: the one place that reads and writes it.
#pragma once

#include "store/ChangeKeeper.h"
#include "store/CustomerTable.h"
#include "store/DataFile.h"
#include "store/FileState.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <future>
#include <memory>
#include <unordered_set>

class QDateTime;
class QThread;
class QTimer;

namespace store {

/// What opening the data file found, for the window to tell the user.
struct OpenReport {
    LoadResult load;
    /// When the table lacks something the file held: where the file is kept as it
    /// was, beside it. Empty when no copy was needed or it could not be made.
    QString originalCopy;
    /// An identical copy from an earlier start was there already and serves.
    bool copyReused = false;
    /// Why the copy could not be made.
    QString copyError;
};

/**
 * Reads the data file into the table at start and writes the table back: every
 * change within two seconds (autosave, from a snapshot on a thread of its own, so
 * that nobody waits for it), and whole on demand (exit, backup, the end of the
 * desktop session), one save at a time.
 *
 * A file that was not read whole (unreadable, not a regular file, or with text
 * the table lacks and no copy of it kept) is never overwritten until the owner
 * has asked the user and calls allowOverwrite().
 *
 * The keeper remembers what the file holds as this run last read or wrote it
 * (its identity and a hash of its bytes) and checks before every save, the last
 * time just before the new file replaces the old one, that it still does. When
 * another program changed it meanwhile, nothing is written: autosave pauses and
 * outsideChangeFound() is emitted; it waits until the owner has settled it with the user
 * (keepMineOver(), takeOutsideFile()); at the end of the desktop session the
 * table goes beside the file instead.
 */
class DataKeeper final : public ChangeKeeper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataKeeper)

public:
    DataKeeper(CustomerTable &table, QString path, DataFormat format, QObject *parent = nullptr);
    ~DataKeeper() override;

    /// Reads the file into the table; `now` names the copy of a file that the table
    /// cannot hold whole ("data-原文件-<yyyyMMdd-HHmmss>.xls").
    OpenReport open(const QDateTime &now);

    /// The data file's path, for messages.
    QString location() const override { return m_path; }
    const DataFormat &format() const { return m_format; }
    /// How the saves from now on write the file (the user chose another encoding).
    void setFormat(DataFormat format);

    bool mayOverwrite() const override { return m_mayOverwrite; }
    /// The user has agreed that the table replaces the file.
    void allowOverwrite();
    /// Before open(): the file may only be read (its folder cannot be written,
    /// `why` says so for the user). Nothing is ever written then, nothing asked:
    /// every command that would change the customers is refused (mayChange()),
    /// and saves keep nothing, the file as it was.
    void setReadOnly(const QString &why);
    bool isReadOnly() const { return !m_readOnly.isEmpty(); }
    QString readOnlyReason() const { return m_readOnly; }
    bool mayChange(QString *why = nullptr) const override;
    /// Whether the table changed since it was read or last saved whole.
    bool hasUnsavedChanges() const { return m_changes != m_savedChanges; }

    /// Another program changed the file since this run last read or wrote it, and
    /// the owner has not settled it yet: autosave waits, and flush() refuses.
    bool outsideChanged() const { return m_outside; }
    /// What the file holds as this run last read or wrote it (waits for the hash
    /// of the file read at start, taken on a thread of its own beside the window).
    const FileState &knownState();
    /// The QQ numbers of the customers this run changed, added or removed since
    /// the file was last read or written (what another program's change must not
    /// take back); all of them when `everything` comes back true (the table was
    /// replaced, or too much changed to list).
    QSet<QString> changedSinceSaved(bool *everything) const;
    /// Looks whether another program changed the file; emits outsideChangeFound() when
    /// it did. A file that holds the same bytes (touched, hard-linked) did not.
    bool checkForOutsideChange();
    /// Reads the file as it is now into `into` (for the owner to show, merge or
    /// take up), with what it held then in `state`.
    LoadResult readFileNow(CustomerTable &into, FileState *state) const;
    /// The user keeps this run's table: the file as it is now may be written over
    /// (the owner has kept it elsewhere first). Returns false when it changed
    /// again since `seen` (it is then still to be settled).
    bool keepMineOver(const FileState &seen);
    /// The table now holds the file as `read` found it (the owner took it up
    /// whole, as `load` read it): nothing to save, and autosave goes on from
    /// here, writing the file in the encoding the other program wrote it in.
    void takeOutsideFile(const FileState &read, const LoadResult &load);
    /// After a save: whether the file holds the same bytes as before it (the save
    /// failed, or wrote what was there): no version of the old file is needed.
    bool lastSaveLeftTheBytes() const { return m_lastSaveLeftTheBytes; }

    /// Autosave on or off; on, the first change arms a two-second timer (only while
    /// the file may be overwritten).
    void setAutosave(bool on) { m_autosave = on; }
    QTimer *autosaveTimer() const { return m_timer; }
    /// What the timer does when its two seconds are up.
    void runAutosave();
    void waitForAutosave();

    /// Writes the table now, after any save under way; refuses while the file may
    /// not be overwritten. False with the reason in `error` on failure.
    bool flush(QString *error = nullptr) override;
    /// For the end of the desktop session, where nobody can be asked: like flush(),
    /// but a file that may not be overwritten is left alone and a table with
    /// changes goes beside it ("data-另存-<yyyyMMdd-HHmmss>.xls", returned in
    /// `setAside`).
    bool flushOrSetAside(const QDateTime &now, QString *setAside = nullptr, QString *error = nullptr);
    /// Never over the file: a table with changes since it was read or last saved
    /// goes beside it ("data-另存-<yyyyMMdd-HHmmss>.xls", returned in `path`), as
    /// when the program cannot trust its own state (memory ran out).
    bool setAside(const QDateTime &now, QString *path = nullptr, QString *error = nullptr);

Q_SIGNALS:
    /// A save of the data file is about to begin (autosave, flush): the file still
    /// holds what the last save wrote, and will until this returns.
    void aboutToSave();
    /// An autosave ended; `error` says why when it failed (keepFailed() too, then).
    void autosaveFinished(bool ok, const QString &error);
    /// A save that aboutToSave() announced has ended, well or not: what waited for
    /// the disk to have the save's room may go on.
    void saveEnded();
    /// Another program changed the file since this run last read or wrote it
    /// (once, until it is settled).
    void outsideChangeFound();
    /// The encoding the saves write in changed (the user chose one, or the
    /// other program's file was taken up in its own).
    void formatChanged();

private:
    void changed();
    void resolveLoadHash();
    void foundOutsideChange();
    void noteOwnLink(const FileIdentity &checked);
    void takeAutosaveResult();
    void noteChange(const TableChange &change);
    /// What changed since the last save, handed to a save that begins; given back
    /// to what changes meanwhile when the save fails.
    struct Changed {
        std::unordered_set<RowId> ids;
        QSet<QString> qqNumbers;
        bool everything = false;
        void takeIn(Changed &&other);
    };
    QString keepOriginal(const QDateTime &now, QString *error, bool *reused) const;
    QString besideData(const QString &label, const QDateTime &now) const;

    CustomerTable &m_table;
    QString m_path;
    DataFormat m_format;
    QTimer *m_timer = nullptr;
    QPointer<QThread> m_saving;
    bool m_autosave = true;
    bool m_mayOverwrite = true;
    bool m_outside = false;
    bool m_lastSaveLeftTheBytes = true;
    QString m_readOnly;
    quint64 m_changes = 0;
    quint64 m_savedChanges = 0;
    quint64 m_asideChanges = ~quint64(0);
    FileState m_known;
    std::future<std::optional<ContentHash>> m_loadHash;
    Changed m_changed;
    Changed m_changedSaving; // of the save under way
    // What the autosave under way brings back, taken in once it has ended.
    struct AutosaveResult {
        TableSnapshot rows;
        SaveCheck check;
        bool ok = false;
        QString error;
        quint64 changes = 0;
        std::optional<ContentHash> before;
    };
    std::shared_ptr<AutosaveResult> m_autosaved;
};

/// Why a save refuses while another program's change waits to be settled.
QString outsideChangeReason();

} // namespace store
