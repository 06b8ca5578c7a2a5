// Reading the data file at start, autosave, and the saves on demand.
#include "store/DataKeeper.h"

#include "store/CustomerRow.h"
#include "store/CustomerTable.h"
#include "store/PrivateFile.h"
#include "store/Threads.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <memory>
#include <system_error>
#include <utility>

namespace store {

namespace {

/**
 * Whether the file at `path` still holds what `known` says it held. Under
 * another identity (touched, or hard-linked by the version keeper, which moves
 * the change time) the bytes decide, and `known` takes the new identity. A file
 * that is gone holds nothing a save could overwrite; one that appeared where
 * there was none, or that is no regular file now, is another program's.
 */
bool stillHolds(const QString &path, FileState &known)
{
    const FileIdentity now = identityOf(path);
    if (now == known.identity)
        return true;
    if (!known.identity.exists())
        return !now.exists();
    if (!now.exists())
        return true;
    if (!now.isRegular() || !known.hash || !known.identity.isRegular())
        return false;
    FileIdentity hashed;
    const std::optional<ContentHash> hash = hashFile(path, &hashed);
    if (!hash || *hash != *known.hash)
        return false;
    known.identity = hashed;
    return true;
}

/// The hash of the file read at start, when it is still the file that was read.
std::optional<ContentHash> hashAsRead(const QString &path, const FileIdentity &read)
{
    FileIdentity hashed;
    const std::optional<ContentHash> hash = hashFile(path, &hashed);
    return hashed == read ? hash : std::nullopt;
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd()) {
        if (fa.read(kChunk) != fb.read(kChunk))
            return false;
    }
    return true;
}

} // namespace

DataKeeper::DataKeeper(CustomerTable &table, QString path, DataFormat format, QObject *parent)
    : ChangeKeeper(parent)
    , m_table(table)
    , m_path(std::move(path))
    , m_format(std::move(format))
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("autosaveTimer"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, &DataKeeper::runAutosave);
}

DataKeeper::~DataKeeper()
{
    waitForAutosave();
}

QString outsideChangeReason()
{
    return DataKeeper::tr("数据文件在本程序运行期间被别的程序修改了，未经选择不能覆盖它");
}

OpenReport DataKeeper::open(const QDateTime &now)
{
    OpenReport report;
    const FileIdentity before = identityOf(m_path);
    report.load = LoadDataFile(m_table, m_path, m_format);
    m_format.legacyEuro = report.load.legacyEuro;
    m_known = {before, std::nullopt};
    if (report.load.status == LoadResult::Status::Read && before.isRegular()) {
        // The hash is taken beside the window, the file being fresh in the
        // system's cache now; it is the loaded file's when nothing changed the
        // file from before the load to after the hash.
        try {
            m_loadHash = std::async(std::launch::async, hashAsRead, m_path, before);
        } catch (const std::system_error &) {
            m_known.hash = hashAsRead(m_path, before); // no thread to be had
        }
    }
    // Written back in the encoding it was read in, its byte order mark too.
    m_format.fileEncoding = report.load.fileEncoding;
    m_format.bom = report.load.bom;
    if (!report.load.ok() || isReadOnly()) {
        // Read-only, what the table lacks stays in the file: it is never replaced.
        m_mayOverwrite = false;
    } else if (report.load.droppedText()) {
        // What the table cannot hold would be gone with the next save (autosave
        // within two seconds): the file as it was is kept beside it first.
        report.originalCopy = keepOriginal(now, &report.copyError, &report.copyReused);
        m_mayOverwrite = !report.originalCopy.isEmpty();
    }

    // The first change starts the clock; later ones ride along, so a steady stream
    // of edits is saved every two seconds.
    m_table.onAnyChange(this, &DataKeeper::changed);
    connect(&m_table, &CustomerTable::changed, this, &DataKeeper::noteChange);
    return report;
}

void DataKeeper::changed()
{
    ++m_changes;
    if (m_autosave && m_mayOverwrite && !m_outside && !m_timer->isActive())
        m_timer->start();
}

void DataKeeper::noteChange(const TableChange &change)
{
    // Ids of the rows changed or added, and the numbers rows had before a change
    // of the number or a removal: enough to know them by QQ number later, a few
    // bytes a customer changed, never a copy of the table.
    constexpr std::size_t kMany = 200000;
    Changed &c = m_changed;
    if (c.everything)
        return;
    const bool many = c.ids.size() + std::size_t(c.qqNumbers.size()) + change.ids.size() > kMany;
    if (many || change.kind == TableChange::Kind::Reset) {
        c = {};
        c.everything = true; // replaced whole, or a command over much of it: no list
        return;
    }
    if (change.kind == TableChange::Kind::Cells || change.kind == TableChange::Kind::Inserted)
        c.ids.insert(change.ids.begin(), change.ids.end());
    for (qsizetype i = 0; i < change.before.size(); ++i) {
        const QStringView was = CustomerRow::cellOfLine(change.before.at(i), Column::Qq);
        const bool removed = change.kind == TableChange::Kind::Removed;
        if (removed || (i < change.after.size() && was != CustomerRow::cellOfLine(change.after.at(i), Column::Qq)))
            c.qqNumbers.insert(was.toString());
    }
}

void DataKeeper::Changed::takeIn(Changed &&other)
{
    everything = everything || other.everything;
    if (everything) {
        ids.clear();
        qqNumbers.clear();
        return;
    }
    ids.merge(other.ids);
    qqNumbers.unite(other.qqNumbers);
}

QSet<QString> DataKeeper::changedSinceSaved(bool *everything) const
{
    *everything = m_changed.everything || m_changedSaving.everything;
    if (*everything)
        return {};
    QSet<QString> numbers = m_changed.qqNumbers;
    numbers.unite(m_changedSaving.qqNumbers);
    std::vector<RowId> ids(m_changed.ids.begin(), m_changed.ids.end());
    ids.insert(ids.end(), m_changedSaving.ids.begin(), m_changedSaving.ids.end());
    for (const qsizetype row : m_table.rowsWithIds(ids))
        numbers.insert(m_table.cell(row, Column::Qq).toString());
    return numbers;
}

void DataKeeper::resolveLoadHash()
{
    if (m_loadHash.valid())
        m_known.hash = m_loadHash.get();
}

const FileState &DataKeeper::knownState()
{
    resolveLoadHash();
    return m_known;
}

void DataKeeper::foundOutsideChange()
{
    m_timer->stop();
    if (std::exchange(m_outside, true))
        return;
    Q_EMIT outsideChangeFound();
}

bool DataKeeper::checkForOutsideChange()
{
    if (m_outside)
        return true;
    waitForAutosave();
    resolveLoadHash();
    if (stillHolds(m_path, m_known))
        return false;
    foundOutsideChange();
    return true;
}

void DataKeeper::noteOwnLink(const FileIdentity &checked)
{
    // The version keeper has just hard-linked the file (aboutToSave): that moves
    // its change time and nothing else.
    const FileIdentity now = identityOf(m_path);
    if (now != checked && now.sameFile(checked) && now.size == checked.size && now.modifiedNs == checked.modifiedNs)
        m_known.identity = now;
}

LoadResult DataKeeper::readFileNow(CustomerTable &into, FileState *state) const
{
    const FileIdentity before = identityOf(m_path);
    LoadResult result = LoadDataFile(into, m_path, m_format);
    if (state) {
        *state = {before, std::nullopt};
        if (result.status == LoadResult::Status::Read && before.isRegular())
            state->hash = hashAsRead(m_path, before);
    }
    return result;
}

bool DataKeeper::keepMineOver(const FileState &seen)
{
    FileState now {identityOf(m_path), seen.hash};
    if (now.identity != seen.identity) {
        // Changed again since the user looked, unless only its times moved.
        FileState again = seen;
        if (!seen.hash || !stillHolds(m_path, again))
            return false;
        now = again;
    }
    m_known = now;
    m_loadHash = {};
    m_outside = false;
    return true;
}

void DataKeeper::setFormat(DataFormat format)
{
    m_format = std::move(format);
    Q_EMIT formatChanged();
}

void DataKeeper::takeOutsideFile(const FileState &read, const LoadResult &load)
{
    m_timer->stop();
    // Written back as the other program wrote it, which that program reads: as
    // at start, the encoding its bytes showed, its mark, its single-byte "€".
    m_format.fileEncoding = load.fileEncoding;
    m_format.bom = load.bom;
    m_format.legacyEuro = load.legacyEuro;
    Q_EMIT formatChanged();
    m_known = read;
    m_loadHash = {};
    m_outside = false;
    m_savedChanges = m_changes;
    m_changed = {};
}

void DataKeeper::allowOverwrite()
{
    m_mayOverwrite = !isReadOnly();
}

void DataKeeper::setReadOnly(const QString &why)
{
    m_readOnly = why;
    m_mayOverwrite = false;
}

bool DataKeeper::mayChange(QString *why) const
{
    if (!isReadOnly())
        return true;
    if (why)
        *why = tr("客户资料是只读打开的，不能修改：\n%1\n\n"
                  "请把数据目录改为可以写入，或者把 data.xls 复制到可以写入的目录，再启动程序。")
                   .arg(m_readOnly);
    return false;
}

QString DataKeeper::besideData(const QString &label, const QDateTime &now) const
{
    const QDir folder = QFileInfo(m_path).absoluteDir();
    const QString stem = QStringLiteral("data-%1-%2").arg(label, now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString name = stem + QStringLiteral(".xls");
    for (int n = 2; QFileInfo::exists(folder.filePath(name)) || QFileInfo(folder.filePath(name)).isSymLink(); ++n)
        name = QStringLiteral("%1-%2.xls").arg(stem).arg(n);
    return folder.filePath(name);
}

QString DataKeeper::keepOriginal(const QDateTime &now, QString *error, bool *reused) const
{
    // A file that is never saved again (every save fails, or the user never agrees)
    // would leave one more copy at every start: an identical one serves.
    const QFileInfo data(m_path);
    const QFileInfoList earlier = data.absoluteDir().entryInfoList({QStringLiteral("data-原文件-*.xls")}, QDir::Files);
    for (const QFileInfo &copy : earlier) {
        if (copy.size() == data.size() && sameBytes(copy.absoluteFilePath(), m_path)) {
            *reused = true;
            return copy.absoluteFilePath();
        }
    }
    // A new file of the program's, the owner's alone, whoever may read the original.
    const QString copy = besideData(QStringLiteral("原文件"), now);
    if (!copyPrivately(m_path, copy, error))
        return {};
    return copy;
}

void DataKeeper::runAutosave()
{
    m_timer->stop();
    if (m_saving && !m_saving->isFinished()) {
        m_timer->start(); // one save at a time: this one comes after it
        return;
    }
    takeAutosaveResult(); // an autosave that ended, its notice not yet come through
    if (!m_mayOverwrite || m_outside)
        return;
    resolveLoadHash();
    // On the window's thread first, so that no version is kept of another
    // program's file; a hash is taken only when the identity moved.
    if (!stillHolds(m_path, m_known)) {
        foundOutsideChange();
        Q_EMIT autosaveFinished(false, outsideChangeReason());
        return;
    }
    const FileIdentity checked = m_known.identity;
    Q_EMIT aboutToSave();
    noteOwnLink(checked);
    auto result = std::make_shared<AutosaveResult>();
    // Taking the snapshot copies one reference per row; the rows' text is shared.
    result->rows = m_table.snapshot();
    // Checked again just before the new file replaces the old: a change landing
    // after that is lost to the rename, the narrowest window there is.
    result->check.beforeReplace = [path = m_path, known = m_known](QString *why) mutable {
        if (stillHolds(path, known))
            return true;
        *why = outsideChangeReason();
        return false;
    };
    result->changes = m_changes;
    result->before = m_known.hash;
    m_changedSaving = std::exchange(m_changed, {});
    auto *thread = new WorkThread([path = m_path, format = m_format, result]() {
        result->ok = SaveDataSnapshot(result->rows, path, format, &result->error, &result->check);
    });
    // A child of the keeper: a keeper that goes before the thread's finished notice
    // comes through (the program ending) still takes the finished thread along.
    thread->setParent(this);
    m_saving = thread;
    m_autosaved = result;
    connect(thread, &WorkThread::done, this, [this, thread]() {
        thread->deleteLater();
        takeAutosaveResult();
    });
    thread->startOrRunHere(); // saved here, now, where no thread can be made
}

void DataKeeper::takeAutosaveResult()
{
    // Once, whichever comes first: the thread's finished notice, or a wait for it.
    const std::shared_ptr<AutosaveResult> result = std::exchange(m_autosaved, nullptr);
    if (!result)
        return;
    if (result->ok) {
        m_savedChanges = std::max(m_savedChanges, result->changes);
        m_known = result->check.written;
    } else {
        m_changed.takeIn(std::move(m_changedSaving));
    }
    m_changedSaving = {};
    m_lastSaveLeftTheBytes = !result->ok || (result->before && result->check.written.hash == result->before);
    if (result->check.refused)
        foundOutsideChange();
    Q_EMIT saveEnded();
    Q_EMIT autosaveFinished(result->ok, result->error);
    if (!result->ok && !result->check.refused)
        Q_EMIT keepFailed(result->error);
}

void DataKeeper::waitForAutosave()
{
    if (m_saving)
        m_saving->wait();
    takeAutosaveResult();
}

bool DataKeeper::flush(QString *error)
{
    m_timer->stop();
    waitForAutosave();
    if (!m_mayOverwrite) {
        if (error)
            *error = isReadOnly() ? m_readOnly : tr("启动时没有完整读入这个文件，未经同意不能覆盖它");
        return false;
    }
    resolveLoadHash();
    if (m_outside || !stillHolds(m_path, m_known)) {
        foundOutsideChange();
        if (error)
            *error = outsideChangeReason();
        return false;
    }
    const FileIdentity checked = m_known.identity;
    const std::optional<ContentHash> before = m_known.hash;
    Q_EMIT aboutToSave();
    noteOwnLink(checked);
    const quint64 changes = m_changes;
    TableSnapshot rows = m_table.snapshot();
    SaveCheck check;
    check.beforeReplace = [this](QString *why) {
        if (stillHolds(m_path, m_known))
            return true;
        *why = outsideChangeReason();
        return false;
    };
    const bool saved = SaveDataSnapshot(rows, m_path, m_format, error, &check);
    if (saved) {
        m_savedChanges = changes;
        m_known = check.written;
        m_changed = {};
    }
    m_lastSaveLeftTheBytes = !saved || (before && check.written.hash == before);
    if (check.refused)
        foundOutsideChange();
    Q_EMIT saveEnded();
    return saved;
}

bool DataKeeper::flushOrSetAside(const QDateTime &now, QString *setAside, QString *error)
{
    if (m_mayOverwrite && !m_outside) {
        if (flush(error))
            return true;
        if (!m_outside)
            return false; // a save that failed: the caller tells why
    }
    return this->setAside(now, setAside, error);
}

bool DataKeeper::setAside(const QDateTime &now, QString *path, QString *error)
{
    m_timer->stop();
    waitForAutosave();
    // Read-only, the user changed nothing (what the program wrote of its own, a
    // reminder's "已提醒", needs no keeping), and the folder takes no file.
    if (isReadOnly())
        return true;
    // A file another program changed may lack what this run saved before: the
    // whole table goes beside it. A file that was not read whole, or a state the
    // program cannot trust (memory ran out): what this run changed, if anything.
    if (!m_outside && !hasUnsavedChanges())
        return true; // the file holds what it held, and the table added nothing
    if (m_asideChanges == m_changes)
        return true; // set aside already, as it stands (the session asks twice)
    const QString aside = besideData(QStringLiteral("另存"), now);
    if (!SaveDataFile(m_table, aside, m_format, error))
        return false;
    m_asideChanges = m_changes;
    if (path)
        *path = aside;
    return true;
}

} // namespace store
