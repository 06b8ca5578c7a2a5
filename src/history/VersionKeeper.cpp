// Keeping versions: the hard link before a save, compressing on the keeper's
// thread once the save has ended, thinning.
#include "history/VersionKeeper.h"

#include "fileerrors/FileErrors.h"
#include "history/Gzip.h"
#include "platform/Clock.h"
#include "store/CustomerTable.h"
#include "store/DataKeeper.h"
#include "store/FileState.h"
#include "store/PrivateFile.h"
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
// What runs before this one left of the file before a save: they removed it.
const QString kOldLinkPrefix = QStringLiteral(".保存前-");
// The data file as it was, whole (a hard link or a copy), waiting to become a
// version: ".待压缩-<yyyyMMdd-HHmmss>-<kind>-<pid>-<serial>.xls". A run that ends
// leaves these for the next start, which compresses them; nobody waits for that.
const QString kPendingPrefix = QStringLiteral(".待压缩-");
const QString kTimeForm = QStringLiteral("yyyyMMdd-HHmmss");

/// Reads a pending file's name: when and why it was kept.
bool parsePending(const QString &name, QDateTime *time, VersionKind *kind)
{
    if (!name.startsWith(kPendingPrefix))
        return false;
    const QStringList parts = name.mid(kPendingPrefix.size()).split(u'-');
    if (parts.size() < 3)
        return false;
    *time = QDateTime::fromString(parts[0] + u'-' + parts[1], kTimeForm);
    for (const VersionKind k : {VersionKind::BeforeSave, VersionKind::Daily, VersionKind::BeforeRemoval,
                                VersionKind::BeforeReplace, VersionKind::BeforeImport, VersionKind::Outside}) {
        if (kindText(k) == parts[2]) {
            *kind = k;
            return time->isValid();
        }
    }
    return false;
}

QString pendingName(const QString &folder, const QDateTime &time, VersionKind kind)
{
    static std::atomic<int> serial = 0;
    return QDir(folder).filePath(QStringLiteral("%1%2-%3-%4-%5.xls")
                                     .arg(kPendingPrefix, time.toString(kTimeForm), kindText(kind))
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(++serial));
}

/// The hash the newest version records: a version of the same bytes is none.
std::optional<store::ContentHash> newestHash(const QString &folder)
{
    for (const VersionInfo &v : listVersions(folder))
        if (v.readable)
            return v.hash;
    return std::nullopt;
}

/// Counts the rows a data file's bytes make, as the table reads them: non-empty
/// lines ending at CR LF or a lone CR, or at LF in a file without any CR. No
/// byte of a multi-byte character is a CR or an LF in GB18030 and UTF-8; a file
/// that starts with UTF-16's byte order mark is counted a unit at a time.
class RowCounter
{
public:
    void feed(QByteArrayView bytes)
    {
        if (!m_started && !bytes.isEmpty()) {
            // A byte order mark that starts the file is no text.
            m_started = true;
            m_unitOrder = bytes.startsWith("\xFF\xFE") ? 1 : bytes.startsWith("\xFE\xFF") ? 2 : 0;
            bytes = bytes.sliced(m_unitOrder != 0 ? 2 : bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0);
        }
        if (m_unitOrder == 0) {
            for (const char b : bytes)
                take(char16_t(uchar(b)));
            return;
        }
        for (const char b : bytes) {
            if (m_half < 0) {
                m_half = uchar(b);
                continue;
            }
            const auto second = char16_t(uchar(b));
            take(m_unitOrder == 1 ? char16_t(m_half | second << 8) : char16_t(m_half << 8 | second));
            m_half = -1;
        }
    }
    qsizetype rows() const
    {
        const int cut = m_half >= 0; // half a unit at the end: a character, cut
        return m_sawCr ? m_crRows + (m_crLine + cut > 0) : m_lfRows + (m_lfLine + cut > 0);
    }

private:
    void take(char16_t c)
    {
        if (c == u'\r') {
            m_crRows += m_crLine > 0;
            m_crLine = 0;
            m_afterCr = m_sawCr = true;
            return;
        }
        if (c == u'\n') {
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

    qsizetype m_crRows = 0;
    qsizetype m_lfRows = 0;
    qsizetype m_crLine = 0;
    qsizetype m_lfLine = 0;
    bool m_afterCr = false;
    bool m_sawCr = false;
    bool m_started = false;
    int m_unitOrder = 0; ///< 0: bytes; 1: UTF-16 LE units; 2: UTF-16 BE
    int m_half = -1; ///< the first byte of a unit
};

struct Outcome {
    QString path; ///< the version kept, or empty
    QString reason; ///< why it was not
    /// Nothing to tell: the newest version holds the same bytes, or it is left
    /// whole for the next start to finish (the program ends).
    bool quiet = false;
};

QString failure(int err, const QString &systemText)
{
    return fileerrors::fileErrorReason(err, systemText);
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

/// Opens a file to read without ever waiting on a pipe in its place.
bool openRegular(QFile &file)
{
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!store::identityOfOpenFile(fd).isRegular()) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

/// The data file as it was (its hard link or copy, pending), compressed into a
/// version; the pending file goes once the version is whole, or when the newest
/// version holds the same bytes. When `stop` is set, it stays for the next start.
Outcome compressPending(const QString &pending, const QString &folder, const QDateTime &time, VersionKind kind,
                        const std::atomic<bool> &stop)
{
    Outcome outcome;
    if (stop.load()) {
        outcome.quiet = true;
        return outcome;
    }
    QFile in(pending);
    if (!openRegular(in)) {
        outcome.reason = failure(errno, in.errorString());
        return outcome;
    }
    // First the hash and the rows (the file is fresh in the system's cache), so
    // that a copy of the newest version is never compressed at all.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    store::ContentHasher hasher;
    RowCounter counter;
    for (qint64 got; (got = in.read(chunk.data(), chunk.size())) != 0;) {
        if (got < 0) {
            outcome.reason = failure(errno, in.errorString());
            return outcome;
        }
        hasher.add(chunk.constData(), got);
        counter.feed(QByteArrayView(chunk.constData(), got));
    }
    if (newestHash(folder) == hasher.result()) {
        in.close();
        QFile::remove(pending);
        outcome.quiet = true;
        return outcome;
    }
    VersionWriter writer(folder);
    if (!in.seek(0) || !writer.open(outcome)) {
        if (outcome.reason.isEmpty())
            outcome.reason = failure(errno, in.errorString());
        return outcome;
    }
    GzipWriter gzip(writer.device(), 1, true, &stop);
    bool ok = true;
    for (qint64 got; ok && (got = in.read(chunk.data(), chunk.size())) != 0;) {
        if (got < 0) {
            outcome.reason = failure(errno, in.errorString());
            ok = false;
            break;
        }
        ok = gzip.write(chunk.constData(), got) == got;
    }
    if (ok && !gzip.finish())
        ok = false;
    if (gzip.stopped()) {
        outcome.quiet = true; // whole under its pending name; the next start goes on
        return outcome;
    }
    if (!ok && outcome.reason.isEmpty())
        outcome.reason = failure(gzip.failedErrno(), gzip.errorString());
    if (ok)
        writer.commit(time, kind, counter.rows(), outcome);
    // Kept, or failed (told): on a full disk the old file's room is wanted back.
    in.close();
    QFile::remove(pending);
    return outcome;
}

/// Writes rows in the data file's form, uncompressed, whole under a pending
/// name: the program ends, and the next start compresses it.
Outcome writePending(const store::TableSnapshot &rows, const store::DataFormat &format, const QString &folder,
                     const QDateTime &time, VersionKind kind)
{
    Outcome outcome;
    outcome.quiet = true;
    QTemporaryFile file(QDir(folder).filePath(kWritingPrefix + QStringLiteral("XXXXXX.xls")));
    QString error;
    errno = 0;
    if (!file.open() || !store::WriteDataSnapshot(rows, file, format, &error) || !file.flush()
        || ::fsync(file.handle()) != 0 || !file.rename(pendingName(folder, time, kind))) {
        outcome.quiet = false;
        outcome.reason = error.isEmpty() ? failure(errno != 0 ? errno : EIO, file.errorString()) : error;
        return outcome;
    }
    file.setAutoRemove(false);
    return outcome;
}

/// Rows taken from the table, written in the data file's form and compressed;
/// nothing when the newest version holds the same bytes. When `stop` is set, the
/// rows are left whole and uncompressed for the next start instead.
Outcome compressRows(const store::TableSnapshot &rows, const store::DataFormat &format, const QString &folder,
                     const QDateTime &time, VersionKind kind, const std::atomic<bool> &stop)
{
    if (stop.load())
        return writePending(rows, format, folder, time, kind);
    Outcome outcome;
    VersionWriter writer(folder);
    if (!writer.open(outcome))
        return outcome;
    GzipWriter gzip(writer.device(), 1, true, &stop);
    QString error;
    if (!store::WriteDataSnapshot(rows, gzip, format, &error) || !gzip.finish()) {
        if (gzip.stopped())
            return writePending(rows, format, folder, time, kind);
        outcome.reason = gzip.failedErrno() != 0 ? failure(gzip.failedErrno(), gzip.errorString()) : error;
        return outcome;
    }
    if (newestHash(folder) == gzip.contentHash()) {
        outcome.quiet = true;
        return outcome; // the writer's file goes by itself
    }
    writer.commit(time, kind, rows.rowCount(), outcome);
    return outcome;
}

/// Removes what a run that ended mid-version left behind: never whole.
void removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({kWritingPrefix + u'*', kOldLinkPrefix + u'*'}, QDir::Files | QDir::Hidden);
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
    // What the last run left whole for this one: compressed on the keeper's
    // thread, while the window goes on.
    const QDir dir(m_folder);
    for (const QString &name : dir.entryList({kPendingPrefix + u'*'}, QDir::Files | QDir::Hidden, QDir::Name)) {
        QDateTime time;
        VersionKind kind;
        if (parsePending(name, &time, &kind))
            run([this, path = dir.filePath(name), folder = m_folder, time, kind]() {
                return compressPending(path, folder, time, kind, m_stop);
            });
    }
    connect(&keeper, &store::DataKeeper::aboutToSave, this, &VersionKeeper::beforeSave);
    connect(&keeper, &store::DataKeeper::saveEnded, this, &VersionKeeper::startAfterSave);
    connect(&table, &store::CustomerTable::aboutToRemoveRows, this, &VersionKeeper::rowsAboutToGo);
    connect(&table, &store::CustomerTable::aboutToBeReset, this, &VersionKeeper::tableAboutToBeReplaced);
}

VersionKeeper::~VersionKeeper()
{
    // Nothing compresses now: what is under way stops at its next megabyte and
    // stays whole, as what waits for a save that never ended does, for the next
    // start to finish. Only the rows of a table not yet on the disk are written.
    m_stop = true;
    m_pool.waitForDone();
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
        if (outcome.quiet)
            return;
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
    if (!store::makePrivateFolder(m_folder)) {
        Q_EMIT keepFailed(tr("无法建立文件夹“%1”：%2")
                              .arg(QDir::toNativeSeparators(m_folder), failure(errno != 0 ? errno : EACCES, {})));
        return false;
    }
    return true;
}

QString VersionKeeper::linkDataFile(const QDateTime &time, VersionKind kind, QString *reason) const
{
    const QString link = pendingName(m_folder, time, kind);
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
    // cloned where the file system can, the owner's alone as the versions are,
    // and taking its pending name only when whole: a copy cut short by the end of
    // the program is a leftover, never a version the next start would compress.
    const QString writing = QDir(m_folder).filePath(kWritingPrefix + QFileInfo(link).fileName());
    if (!store::copyPrivately(m_dataPath, writing, reason))
        return {};
    if (::rename(QFile::encodeName(writing).constData(), to.constData()) != 0) {
        *reason = failure(errno, {});
        QFile::remove(writing);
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
    const VersionKind kind = daily ? VersionKind::Daily : VersionKind::BeforeSave;
    const QString link = linkDataFile(now, kind, &reason);
    if (link.isEmpty()) {
        Q_EMIT keepFailed(reason);
        return;
    }
    m_afterSave.push_back({link, now, kind, m_keptThisRun, m_lastDaily});
    m_keptThisRun = true;
    if (daily)
        m_lastDaily = now.date();
}

void VersionKeeper::startAfterSave()
{
    const std::vector<Linked> linked = std::exchange(m_afterSave, {});
    if (linked.empty())
        return;
    if (m_keeper.lastSaveLeftTheBytes()) {
        // The file holds what it held (the save wrote the same bytes, or none):
        // no version of it, and the next save that changes it keeps one.
        for (const Linked &l : linked)
            QFile::remove(l.link);
        m_keptThisRun = linked.front().keptThisRunBefore;
        m_lastDaily = linked.front().lastDailyBefore;
        return;
    }
    for (const Linked &l : linked)
        run([this, l, folder = m_folder]() { return compressPending(l.link, folder, l.time, l.kind, m_stop); });
}

bool VersionKeeper::keepDataFile(VersionKind kind)
{
    if (!store::identityOf(m_dataPath).isRegular() || !makeFolder())
        return false;
    QString reason;
    const QDateTime now = m_clock.now();
    const QString link = linkDataFile(now, kind, &reason);
    if (link.isEmpty()) {
        Q_EMIT keepFailed(reason);
        return false;
    }
    run([this, link, folder = m_folder, now, kind]() { return compressPending(link, folder, now, kind, m_stop); });
    return true;
}

void VersionKeeper::keepTable(VersionKind kind)
{
    if (!makeFolder())
        return;
    // Taking the snapshot copies one reference per row; the text is shared.
    run([this, rows = m_table.snapshot(), format = m_keeper.format(), folder = m_folder, now = m_clock.now(), kind]() {
        return compressRows(rows, format, folder, now, kind, m_stop);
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
