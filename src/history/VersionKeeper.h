// Keeps versions of the data file in 历史版本/ beside it.
#pragma once

#include "history/VersionFile.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <vector>

namespace platform {
class Clock;
}
namespace store {
class CustomerTable;
class DataKeeper;
class TableSnapshot;
} // namespace store

namespace history {

/// How many versions are kept, and how much room they may take together.
struct VersionLimits {
    int events = 20; ///< versions kept before a save, a big removal or a replacement
    int daily = 30;
    qint64 maxBytes = qint64(500) << 20;
};

/**
 * Keeps versions of the data file: the file as it was before the first save of
 * every run and of every day, and the table as it was before a change that
 * removes more than ten customers or replaces the table whole. Each is a gzip
 * file in 历史版本/, written beside under a hidden name and renamed when whole.
 * The oldest are thinned first: beyond the limits' counts, then beyond their
 * total size (the newest version always stays).
 *
 * Nothing here stalls the window or delays a save: before a save the data file
 * is hard-linked to a hidden name in the folder (instant; the save then renames
 * its new file over the data file and the old content lives on under the link),
 * and all compressing happens on a thread of the keeper's own, one version at a
 * time. A save that wrote the same bytes keeps no version, nor does a version
 * of the same bytes as the newest (each records the hash of its text in its
 * gzip header). The program's end never waits for compressing: what is not
 * compressed yet stays whole under a hidden name, and the next start does it. Where the file system has no hard links,
 * the file is copied instead (cloned where the file system can, which is as quick). A version that cannot be kept (a
 * full disk, a read-only folder) is reported through keepFailed(); the save goes on regardless.
 */
class VersionKeeper final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VersionKeeper)

public:
    /// Listens to `keeper` (before each save) and `table` (before big removals and
    /// replacements); call after the keeper has opened the file.
    VersionKeeper(store::DataKeeper &keeper, store::CustomerTable &table, const platform::Clock &clock,
                  VersionLimits limits = {}, QObject *parent = nullptr);
    /// Waits for the versions under way: each is whole or not there at all.
    ~VersionKeeper() override;

    QString folder() const { return m_folder; }
    const store::DataFormat &format() const;
    /// Keeps the table as it is now, on the keeper's thread.
    void keepTable(VersionKind kind);
    /// Keeps the data file as it is now (another program's, say), on the keeper's
    /// thread; false when there is no regular file to keep, or it failed
    /// (keepFailed() tells why).
    bool keepDataFile(VersionKind kind);
    /// Returns once every version asked for is written (tests, benchmarks); the
    /// one before a save under way is asked for when that save ends.
    void waitForDone();

Q_SIGNALS:
    void versionKept(const QString &path);
    /// A version could not be kept; `reason` says why, in Chinese.
    void keepFailed(const QString &reason);

private:
    void beforeSave();
    void rowsAboutToGo(qsizetype count);
    void tableAboutToBeReplaced();
    bool makeFolder();
    QString linkDataFile(const QDateTime &time, VersionKind kind, QString *reason) const;
    /// Runs `job` on the keeper's thread; its result comes back as a signal.
    template<typename Job> void run(Job job);
    void startAfterSave();

    store::DataKeeper &m_keeper;
    store::CustomerTable &m_table;
    const platform::Clock &m_clock;
    VersionLimits m_limits;
    QString m_dataPath;
    QString m_folder;
    QThreadPool m_pool;
    bool m_poolReady = false;
    // The file before a save, linked: compressed once the save has ended, so that
    // a version never takes the room on the disk the save needs.
    struct Linked {
        QString link;
        QDateTime time;
        VersionKind kind;
        // What the keeper had kept before this link, should the save not need it.
        bool keptThisRunBefore;
        QDate lastDailyBefore;
    };
    std::vector<Linked> m_afterSave;
    QDate m_lastDaily;
    bool m_keptThisRun = false;
    std::atomic<bool> m_stop = false; // the keeper goes: nothing more is compressed
};

/// Brings the folder within `limits`, oldest first; never removes `keep`, nor a
/// file that is not a version of ours.
void thinVersions(const QString &folder, const VersionLimits &limits, const QString &keep);

} // namespace history
