// Keeps the customer table in its data file: the one place that reads and writes it.
#pragma once

#include "store/ChangeKeeper.h"
#include "store/DataFile.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QDateTime;
class QThread;
class QTimer;

namespace store {

class CustomerTable;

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

private:
    void changed();
    QString keepOriginal(const QDateTime &now, QString *error, bool *reused) const;
    QString besideData(const QString &label, const QDateTime &now) const;

    CustomerTable &m_table;
    QString m_path;
    DataFormat m_format;
    QTimer *m_timer = nullptr;
    QPointer<QThread> m_saving;
    bool m_autosave = true;
    bool m_mayOverwrite = true;
    QString m_readOnly;
    quint64 m_changes = 0;
    quint64 m_savedChanges = 0;
};

} // namespace store
