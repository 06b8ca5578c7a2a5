// Keeping versions: the hard link before a save, compressing on the keeper's
// thread once the save has ended, thinning.
#include "history/VersionKeeper.h"

#include "history/Gzip.h"
#include "platform/Clock.h"
#include "store/CustomerTable.h"
#include "store/DataKeeper.h"
#include "store/FileErrors.h"
#include "store/Threads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <new>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace history {

namespace {

/// A change that removes more customers than this keeps a version first.
constexpr qsizetype kManyRemoved = 10;
const QString kWritingPrefix = QStringLiteral(".写入中-");
const QString kLinkPrefix = QStringLiteral(".保存前-");

/// Counts the rows a data file's bytes make, as the table reads them: non-empty
/// lines ending at CR LF or a lone CR, or at LF in a file without any CR. No
/// byte of a multi-byte character is a CR or an LF in the encodings we write.
class RowCounter
{
public:
    void feed(QByteArrayView bytes)
    {
        for (const char b : bytes) {
            if (b == '\r') {
                m_crRows += m_crLine > 0;
                m_crLine = 0;
                m_afterCr = m_sawCr = true;
                continue;
            }
            if (b == '\n') {
                m_lfRows += m_lfLine > 0;
                m_lfLine = 0;
                if (!m_afterCr)
                    ++m_crLine; // a lone LF stays in the line's text
            } else {
                ++m_crLine;
                ++m_lfLine;
            }
            m_afterCr = false;
        }
    }
    qsizetype rows() const { return m_sawCr ? m_crRows + (m_crLine > 0) : m_lfRows + (m_lfLine > 0); }

private:
    qsizetype m_crRows = 0;
    qsizetype m_lfRows = 0;
    qsizetype m_crLine = 0;
    qsizetype m_lfLine = 0;
    bool m_afterCr = false;
    bool m_sawCr = false;
};

struct Outcome {
    QString path; ///< the version kept, or empty
    QString reason; ///< why it was not
};

QString failure(int err, const QString &systemText)
{
    return store::fileErrorReason(err, systemText);
}

/// A hidden file in `folder` that becomes the version once whole.
class VersionWriter
{
public:
    explicit VersionWriter(const QString &folder)
        : m_folder(folder)
        , m_file(QDir(folder).filePath(kWritingPrefix + QStringLiteral("XXXXXX.gz")))
    { }

    bool open(Outcome &outcome)
    {
        if (m_file.open())
            return true;
        outcome.reason = failure(errno, m_file.errorString());
        return false;
    }
    QIODevice &device() { return m_file; }

    /// Makes the file whole on the disk and gives it its name.
    bool commit(const QDateTime &time, VersionKind kind, qsizetype rows, Outcome &outcome)
    {
        errno = 0;
        if (!m_file.flush() || ::fsync(m_file.handle()) != 0) {
            outcome.reason = failure(errno != 0 ? errno : ENOSPC, m_file.errorString());
            return false;
        }
        const QDir dir(m_folder);
        QString path;
        for (int serial = 1; path.isEmpty() || QFileInfo::exists(path); ++serial)
            path = dir.filePath(versionFileName(time, kind, rows, serial));
        if (!m_file.rename(path)) {
            outcome.reason = failure(errno, m_file.errorString());
            return false;
        }
        m_file.setAutoRemove(false); // it would remove the file by its new name

        outcome.path = path;
        return true;
    }

private:
    QString m_folder;
    QTemporaryFile m_file; // gone by itself unless renamed
};

/// The data file as it was, from its hard link, compressed into a version.
Outcome compressLinked(const QString &link, const QString &folder, const QDateTime &time, VersionKind kind)
{
    Outcome outcome;
    QFile in(link);
    VersionWriter writer(folder);
    if (!in.open(QIODevice::ReadOnly)) {
        outcome.reason = failure(errno, in.errorString());
    } else if (writer.open(outcome)) {
        GzipWriter gzip(writer.device());
        RowCounter counter;
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        bool ok = true;
        for (qint64 got; ok && (got = in.read(chunk.data(), chunk.size())) != 0;) {
            if (got < 0) {
                outcome.reason = failure(errno, in.errorString());
                ok = false;
                break;
            }
            counter.feed(QByteArrayView(chunk.constData(), got));
            ok = gzip.write(chunk.constData(), got) == got;
        }
        if (ok && !gzip.finish())
            ok = false;
        if (!ok && outcome.reason.isEmpty())
            outcome.reason = failure(gzip.failedErrno(), gzip.errorString());
        if (ok)
            writer.commit(time, kind, counter.rows(), outcome);
    }
    in.close();
    QFile::remove(link);
    return outcome;
}

/// Rows taken from the table, written in the data file's form and compressed.
Outcome compressRows(const store::TableSnapshot &rows, const store::DataFormat &format, const QString &folder,
                     const QDateTime &time, VersionKind kind)
{
    Outcome outcome;
    VersionWriter writer(folder);
    if (!writer.open(outcome))
        return outcome;
    GzipWriter gzip(writer.device());
    QString error;
    if (!store::WriteDataSnapshot(rows, gzip, format, &error) || !gzip.finish()) {
        outcome.reason = gzip.failedErrno() != 0 ? failure(gzip.failedErrno(), gzip.errorString()) : error;
        return outcome;
    }
    writer.commit(time, kind, rows.rowCount(), outcome);
    return outcome;
}

/// Removes what a run that ended mid-version left behind.
void removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({kWritingPrefix + u'*', kLinkPrefix + u'*'}, QDir::Files | QDir::Hidden);
    for (const QString &name : names)
        QFile::remove(dir.filePath(name));
}

} // namespace

void thinVersions(const QString &folder, const VersionLimits &limits, const QString &keep)
{
    std::vector<VersionInfo> kept;
    int events = 0;
    int daily = 0;
    for (const VersionInfo &v : listVersions(folder)) {
        if (!v.readable)
            continue; // not ours, or damaged: the user's to remove
        const bool over = v.kind == VersionKind::Daily ? ++daily > limits.daily : ++events > limits.events;
        if (over && v.path != keep)
            QFile::remove(v.path);
        else
            kept.push_back(v);
    }
    qint64 total = 0;
    for (const VersionInfo &v : kept)
        total += v.bytes;
    // Oldest first; the newest stays even when it alone is over the cap.
    for (auto v = kept.rbegin(); total > limits.maxBytes && v + 1 != kept.rend(); ++v) {
        if (v->path != keep && QFile::remove(v->path))
            total -= v->bytes;
    }
}

VersionKeeper::VersionKeeper(store::DataKeeper &keeper, store::CustomerTable &table, const platform::Clock &clock,
                             VersionLimits limits, QObject *parent)
    : QObject(parent)
    , m_keeper(keeper)
    , m_table(table)
    , m_clock(clock)
    , m_limits(limits)
    , m_dataPath(keeper.location())
    , m_folder(QFileInfo(m_dataPath).absoluteDir().filePath(QString::fromUtf8(kVersionFolder)))
{
    // One version at a time, and thinning never races. The thread is made now and
    // kept: later, memory may be too short to make it, and the pool would lose
    // the job and the exit wait for it.
    m_poolReady = store::keepPoolThreads(m_pool, 1) == 1;
    for (const VersionInfo &v : listVersions(m_folder)) {
        if (v.readable && v.kind == VersionKind::Daily && (m_lastDaily.isNull() || v.time.date() > m_lastDaily))
            m_lastDaily = v.time.date();
    }
    // Before any link is made: a few names to look at, and gone in a moment.
    removeLeftovers(m_folder);
    connect(&keeper, &store::DataKeeper::aboutToSave, this, &VersionKeeper::beforeSave);
    connect(&keeper, &store::DataKeeper::saveEnded, this, &VersionKeeper::startAfterSave);
    connect(&table, &store::CustomerTable::aboutToRemoveRows, this, &VersionKeeper::rowsAboutToGo);
    connect(&table, &store::CustomerTable::aboutToBeReset, this, &VersionKeeper::tableAboutToBeReplaced);
}

VersionKeeper::~VersionKeeper()
{
    startAfterSave(); // a link left waiting for a save that never ended
    waitForDone();
}

const store::DataFormat &VersionKeeper::format() const
{
    return m_keeper.format();
}

void VersionKeeper::waitForDone()
{
    m_pool.waitForDone();
}

template<typename Job> void VersionKeeper::run(Job job)
{
    auto work = [this, job = std::move(job), folder = m_folder, limits = m_limits]() {
        Outcome outcome;
        try {
            outcome = job();
        } catch (const std::bad_alloc &) {
            outcome.reason = tr("内存不足");
        }
        if (!outcome.path.isEmpty())
            thinVersions(folder, limits, outcome.path);
        // Back on the window's thread; the keeper waits for this job before it goes.
        QMetaObject::invokeMethod(
            this,
            [this, outcome]() {
                if (outcome.path.isEmpty())
                    Q_EMIT keepFailed(outcome.reason);
                else
                    Q_EMIT versionKept(outcome.path);
            },
            Qt::QueuedConnection);
    };
    if (m_poolReady)
        m_pool.start(std::move(work));
    else
        work(); // no thread to be had: here, the window waiting
}

bool VersionKeeper::makeFolder()
{
    const QFileInfo folder(m_folder);
    if (folder.isDir())
        return true;
    if (folder.exists() || folder.isSymLink()) {
        Q_EMIT keepFailed(tr("“%1”不是文件夹").arg(QDir::toNativeSeparators(m_folder)));
        return false;
    }
    errno = 0;
    if (!QDir().mkpath(m_folder)) {
        Q_EMIT keepFailed(tr("无法建立文件夹“%1”：%2")
                              .arg(QDir::toNativeSeparators(m_folder), failure(errno != 0 ? errno : EACCES, {})));
        return false;
    }
    return true;
}

QString VersionKeeper::linkDataFile(QString *reason) const
{
    static std::atomic<int> serial = 0;
    const QString link = QDir(m_folder).filePath(
        QStringLiteral("%1%2-%3.xls").arg(kLinkPrefix).arg(QCoreApplication::applicationPid()).arg(++serial));
    const QByteArray from = QFile::encodeName(m_dataPath);
    const QByteArray to = QFile::encodeName(link);
    // Following a link in the data file's place: the save replaces its target.
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0)
        return link;
    const int err = errno;
    if (err != EXDEV && err != EPERM && err != EOPNOTSUPP && err != EMLINK && err != ENOSYS) {
        *reason = failure(err, {});
        return {};
    }
    // No hard links here (a FAT disk, the folder on another file system): a copy,
    // which Qt clones where the file system can.
    QFile data(m_dataPath);
    if (!data.copy(link)) {
        *reason = data.errorString();
        return {};
    }
    return link;
}

void VersionKeeper::beforeSave()
{
    const QDateTime now = m_clock.now();
    const bool daily = m_lastDaily != now.date();
    if (m_keptThisRun && !daily)
        return;
    if (!QFileInfo(m_dataPath).isFile())
        return; // nothing saved yet: nothing to keep
    if (!makeFolder())
        return;
    QString reason;
    const QString link = linkDataFile(&reason);
    if (link.isEmpty()) {
        Q_EMIT keepFailed(reason);
        return;
    }
    m_keptThisRun = true;
    if (daily)
        m_lastDaily = now.date();
    m_afterSave.push_back({link, now, daily ? VersionKind::Daily : VersionKind::BeforeSave});
}

void VersionKeeper::startAfterSave()
{
    for (const Linked &l : std::exchange(m_afterSave, {}))
        run([l, folder = m_folder]() { return compressLinked(l.link, folder, l.time, l.kind); });
}

void VersionKeeper::keepTable(VersionKind kind)
{
    if (!makeFolder())
        return;
    // Taking the snapshot copies one reference per row; the text is shared.
    run([rows = m_table.snapshot(), format = m_keeper.format(), folder = m_folder, now = m_clock.now(), kind]() {
        return compressRows(rows, format, folder, now, kind);
    });
}

void VersionKeeper::rowsAboutToGo(qsizetype count)
{
    if (count > kManyRemoved)
        keepTable(VersionKind::BeforeRemoval);
}

void VersionKeeper::tableAboutToBeReplaced()
{
    if (m_table.rowCount() > 0)
        keepTable(VersionKind::BeforeReplace);
}

} // namespace history
