// The kept versions of the data file: their names, the list of them, reading one.
#pragma once

#include "store/DataFile.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace store {
class CustomerTable;
}

namespace history {

/// The folder in the data directory where versions are kept.
inline constexpr auto kVersionFolder = "历史版本";

/// Why a version was kept.
enum class VersionKind {
    BeforeSave, ///< the file as it was before the first save of a run
    Daily, ///< the file as it was before the first save of a day
    BeforeRemoval, ///< the table before a change that removed many customers
    BeforeReplace, ///< the table before it was replaced whole (a restore)
    BeforeImport, ///< the table before customers were imported from a file
    Outside, ///< the data file as another program left it, before this run wrote over it or merged it
};

/// The word for a kind, as names and the window show it ("保存前", "每日", ...).
QString kindText(VersionKind kind);

/// One file in the version folder.
struct VersionInfo {
    QString path;
    QString fileName;
    QDateTime time; ///< when it was kept (from the name)
    VersionKind kind = VersionKind::BeforeSave;
    qsizetype customers = -1; ///< from the name: no file is opened to count them
    qint64 bytes = 0;
    /// The hash of the text, as its gzip header records it (none in older versions).
    std::optional<store::ContentHash> hash;
    /// A file that is not a version of ours, or not a gzip file: listed, never
    /// read, never thinned away.
    bool readable = true;
    QString problem;
};

/**
 * The name of a version kept at `time`: "20261214-153000-每日-1200位.xls.gz", the
 * time first so that names sort by it, the number of customers in it so that
 * listing never needs to open a file. `serial` > 1 tells apart versions kept in
 * the same second ("...-1200位-2.xls.gz").
 */
QString versionFileName(const QDateTime &time, VersionKind kind, qsizetype customers, int serial = 1);

/// Every file in `folder` (not hidden ones, which are versions being written),
/// newest first; those whose name is not a version's, or that do not begin as
/// gzip, are marked unreadable. A missing folder gives an empty list.
QList<VersionInfo> listVersions(const QString &folder);

/// A version read back into a table of its own.
struct LoadedVersion {
    /// No parent and no connections; made on the thread that read it.
    std::unique_ptr<store::CustomerTable> table;
    QString error; ///< why it could not be read, in Chinese
    bool cancelled = false;
};

/// Reads the version at `path` (any thread). `progress` goes from 0 to 1000.
LoadedVersion loadVersion(const QString &path, const store::DataFormat &format, std::atomic<int> *progress = nullptr,
                          const std::atomic<bool> *cancel = nullptr);

} // namespace history
