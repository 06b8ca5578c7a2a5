// Reading the data file at start, autosave, and the saves on demand.
#include "store/DataKeeper.h"

#include "store/CustomerTable.h"
#include "store/Threads.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <memory>

namespace store {

namespace {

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

OpenReport DataKeeper::open(const QDateTime &now)
{
    OpenReport report;
    report.load = LoadDataFile(m_table, m_path, m_format);
    m_format.legacyEuro = report.load.legacyEuro;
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
    return report;
}

void DataKeeper::changed()
{
    ++m_changes;
    if (m_autosave && m_mayOverwrite && !m_timer->isActive())
        m_timer->start();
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
    const QString copy = besideData(QStringLiteral("原文件"), now);
    QFile file(m_path);
    if (!file.copy(copy)) {
        *error = file.errorString();
        return {};
    }
    return copy;
}

void DataKeeper::runAutosave()
{
    m_timer->stop();
    if (m_saving) {
        m_timer->start(); // one save at a time: this one comes after it
        return;
    }
    if (!m_mayOverwrite)
        return;
    struct Result {
        bool ok = false;
        QString error;
    };
    Q_EMIT aboutToSave();
    auto result = std::make_shared<Result>();
    const quint64 changes = m_changes;
    // Taking the snapshot copies one reference per row; the rows' text is shared.
    auto *thread = new WorkThread([rows = m_table.snapshot(), path = m_path, format = m_format, result]() {
        result->ok = SaveDataSnapshot(rows, path, format, &result->error);
    });
    // A child of the keeper: a keeper that goes before the thread's finished notice
    // comes through (the program ending) still takes the finished thread along.
    thread->setParent(this);
    m_saving = thread;
    connect(thread, &WorkThread::done, this, [this, thread, result, changes]() {
        thread->deleteLater();
        if (result->ok)
            m_savedChanges = std::max(m_savedChanges, changes);
        Q_EMIT saveEnded();
        Q_EMIT autosaveFinished(result->ok, result->error);
        if (!result->ok)
            Q_EMIT keepFailed(result->error);
    });
    thread->startOrRunHere(); // saved here, now, where no thread can be made
}

void DataKeeper::waitForAutosave()
{
    if (m_saving)
        m_saving->wait();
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
    Q_EMIT aboutToSave();
    const quint64 changes = m_changes;
    const bool saved = SaveDataFile(m_table, m_path, m_format, error);
    Q_EMIT saveEnded();
    if (!saved)
        return false;
    m_savedChanges = changes;
    return true;
}

bool DataKeeper::flushOrSetAside(const QDateTime &now, QString *setAside, QString *error)
{
    if (m_mayOverwrite)
        return flush(error);
    return this->setAside(now, setAside, error);
}

bool DataKeeper::setAside(const QDateTime &now, QString *path, QString *error)
{
    m_timer->stop();
    waitForAutosave();
    // Read-only, the user changed nothing (what the program wrote of its own, a
    // reminder's "已提醒", needs no keeping), and the folder takes no file.
    if (!hasUnsavedChanges() || isReadOnly())
        return true; // the file holds what it held, and the table added nothing
    const QString aside = besideData(QStringLiteral("另存"), now);
    if (!SaveDataFile(m_table, aside, m_format, error))
        return false;
    if (path)
        *path = aside;
    return true;
}

} // namespace store
