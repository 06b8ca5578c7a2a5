// Version names, the listing of the version folder, and reading a version back.
#include "history/VersionFile.h"

#include "history/Gzip.h"
#include "store/CustomerTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace history {

namespace {

// The context is fixed here because these are free functions. The words it returns for kinds also
// become part of file names, so a changed translation changes which existing names parseName()
// accepts.
QString tr(const char *text)
{
    return QCoreApplication::translate("VersionFile", text);
}

// parseName() looks kinds up here: a kind left out could still be written into a name, but its
// file would then be listed as unreadable.
constexpr VersionKind kKinds[] = {VersionKind::BeforeSave,    VersionKind::Daily,        VersionKind::BeforeRemoval,
                                  VersionKind::BeforeReplace, VersionKind::BeforeImport, VersionKind::Outside};
const QString kTimeForm = QStringLiteral("yyyyMMdd-HHmmss");

} // namespace

QString kindText(VersionKind kind)
{
    switch (kind) {
    case VersionKind::BeforeSave:
        return tr("保存前");
    case VersionKind::Daily:
        return tr("每日");
    case VersionKind::BeforeRemoval:
        return tr("删除前");
    case VersionKind::BeforeReplace:
        return tr("替换前");
    case VersionKind::BeforeImport:
        return tr("导入前");
    case VersionKind::Outside:
        return tr("外部修改");
    }
    // Reached only by a value outside the enum.
    return {};
}

QString versionFileName(const QDateTime &time, VersionKind kind, qsizetype customers, int serial)
{
    // The dashes separate the fields when the name is read back, so a kind's word must not contain
    // one.
    QString name = time.toString(kTimeForm) + u'-' + kindText(kind) + u'-' + QString::number(customers) + u'位';
    if (serial > 1)
        name += u'-' + QString::number(serial);
    return name + QStringLiteral(".xls.gz");
}

namespace {

/// Reads what a version's name tells; false for any other name.
bool parseName(const QString &name, VersionInfo &info, int &serial)
{
    // Compiled once and reused for each file. The digit limits keep both numbers in range: 12
    // digits fit a qlonglong and 6 fit an int.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{8}-\\d{6})-([^-]+)-(\\d{1,12})位(?:-(\\d{1,6}))?\\.xls\\.gz$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    // The pattern checks only digits, so month 13 gets this far and yields an invalid time, which
    // is refused below. By then info.time is already overwritten.
    info.time = QDateTime::fromString(m.captured(1), kTimeForm);
    const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                   [&](VersionKind k) { return kindText(k) == m.captured(2); });
    if (!info.time.isValid() || kind == std::end(kKinds))
        return false;
    info.kind = *kind;
    info.customers = m.captured(3).toLongLong();
    // A name without a suffix is the first of its second, matching versionFileName(), which writes
    // a suffix only from 2 up.
    serial = m.captured(4).isEmpty() ? 1 : m.captured(4).toInt();
    return true;
}

} // namespace

QList<VersionInfo> listVersions(const QString &folder)
{
    struct Entry {
        VersionInfo info;
        int serial = 0;
    };
    std::vector<Entry> entries;
    // System adds entries such as pipes and broken links, so they are shown with a problem instead
    // of being missed.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::System, QDir::Name);
    for (const QFileInfo &file : files) {
        Entry e;
        e.info.path = file.absoluteFilePath();
        e.info.fileName = file.fileName();
        e.info.bytes = file.size();
        // Tested before anything is opened, since opening a pipe could block the listing.
        if (!file.isFile()) {
            e.info.readable = false;
            e.info.problem = tr("不是普通文件");
        } else if (!parseName(file.fileName(), e.info, e.serial)) {
            e.info.readable = false;
            e.info.problem = tr("不是本程序保存的历史版本");
            // Replaces whatever parseName() left in the time, so the file sorts by its
            // modification time.
            e.info.time = file.lastModified();
        } else {
            // The header alone: whether it is gzip, and the hash it records.
            QFile f(file.absoluteFilePath());
            // A file that cannot be opened gives an empty head and is reported like one that is
            // not gzip.
            const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(kGzipHeadBytes) : QByteArray();
            if (!head.startsWith(QByteArrayLiteral("\x1f\x8b\x08"))) {
                e.info.readable = false;
                e.info.problem = tr("文件已损坏（不是 gzip 文件）");
            } else {
                e.info.hash = recordedHash(head);
            }
        }
        entries.push_back(std::move(e));
    }
    // Within one second the higher serial comes first: "-3", "-2", then the name without a suffix.
    // Full ties stay in name order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.info.time != b.info.time)
            return a.info.time > b.info.time;
        return a.serial > b.serial;
    });
    QList<VersionInfo> list;
    list.reserve(qsizetype(entries.size()));
    for (Entry &e : entries)
        list.append(std::move(e.info));
    return list;
}

LoadedVersion loadVersion(const QString &path, const store::DataFormat &format, std::atomic<int> *progress,
                          const std::atomic<bool> *cancel)
{
    LoadedVersion loaded;
    MappedBytes bytes;
    if (!gunzipFile(path, &bytes, &loaded.error, progress, cancel)) {
        // A failure without an error text is taken as a cancellation.
        loaded.cancelled = loaded.error.isEmpty();
        return loaded;
    }
    // Handed to the result only after a full load, so a failed one returns no half-filled table.
    auto table = std::make_unique<store::CustomerTable>();
    const store::LoadResult result = store::LoadDataBytes(*table, bytes.view(), format);
    if (!result.ok()) {
        loaded.error = result.error;
        return loaded;
    }
    loaded.table = std::move(table);
    return loaded;
}

} // namespace history
