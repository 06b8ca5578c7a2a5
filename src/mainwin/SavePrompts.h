// What the saves ask and tell the user: the load's report, an unread file's overwrite, a failed save.
// data.xls.
#pragma once

#include <QCoreApplication>
#include <QString>

class QMainWindow;

namespace platform {
struct Platform;
}
namespace store {
class ChangeKeeper;
class CustomerTable;
class DataKeeper;
struct OpenReport;
} // namespace store

namespace mainwin {

class OutsideChanges;

/**
 * The words between the keeper and the user, over `window`: what the load
 * found, whether a data file that was not read whole may be written over, and
 * a save that failed (asked again at exit, set aside where nobody can be asked).
 * The frame decides when each comes; `DataKeeper::flush` stays the one place
 * that refuses to write over a file.
 */
class SavePrompts final
{
    Q_DECLARE_TR_FUNCTIONS(SavePrompts)
    Q_DISABLE_COPY_MOVE(SavePrompts)

public:
    /// `encoding` is the one the settings name; `dataDirectory` holds data.xls.
    SavePrompts(store::CustomerTable &table, store::ChangeKeeper &keeper, OutsideChanges &outside,
                platform::Platform &platform, QByteArray encoding, QString dataDirectory, QMainWindow &window);

    /// What the data file's load found, where the user must know it.
    void tellOpen(const store::OpenReport &report);
    /// When the data file may not be overwritten unasked and the table has changes:
    /// asks the user (as at exit); true when the file may now be written.
    bool mayWriteUnreadFile();
    /// The words for a save that failed with `error`.
    QString failureText(const QString &error) const;
    /// A save on demand (备份, hiding in the tray): a failure is told, with `more`
    /// after it; another program's change is asked about instead.
    void saveOrTell(const QString &more = {});
    /// Writes the table; on failure tells the user, who may try again. Returns
    /// whether the file now holds the table (or, another program's change put
    /// off, this run's table beside it).
    bool saveWithRetry();
    /// Writes the table without asking anything; returns whether it is kept, in
    /// the data file or beside one that may not be overwritten unasked.
    bool saveUnasked();
    /// "导出为 data.xls": every customer, in the table's order, to a file of the
    /// data file's form that the user names; the data file itself is saved as ever.
    bool exportTable();
    /// Memory ran out: autosave stops, changes since the last save go beside the
    /// data file, and the user is told what is where.
    void tellOutOfMemory();

private:
    store::CustomerTable &m_table;
    store::ChangeKeeper &m_keeper;
    store::DataKeeper *m_dataKeeper; // m_keeper, when it is the data file's
    OutsideChanges &m_outside;
    platform::Platform &m_platform;
    QByteArray m_encoding;
    QString m_dataDirectory;
    QString m_dataFile;
    QMainWindow &m_window;
};

} // namespace mainwin
