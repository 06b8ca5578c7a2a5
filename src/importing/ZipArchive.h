// A zip file read one entry at a time, each entry streamed and bounded: a small
// zip that unpacks to gigabytes (a zip bomb) is refused as it is read.
#pragma once

#include <QString>

namespace importing {

class ZipArchive final
{
    Q_DISABLE_COPY_MOVE(ZipArchive)

public:
    /// The most an entry may unpack to.
    static constexpr qint64 kMaxEntryBytes = qint64(2) << 30;
    /// Past this many bytes, an entry may not unpack to more than kMaxRatio
    /// times its packed size.
    static constexpr qint64 kRatioFreeBytes = qint64(16) << 20;
    static constexpr qint64 kMaxRatio = 200;

    ZipArchive() = default;
    ~ZipArchive();

    /// False, with error() set, when `path` is not a zip that can be read.
    bool open(const QString &path);
    bool contains(const QString &name) const;

    /// Starts reading entry `name` (closing any other); false with error() set.
    bool openEntry(const QString &name);
    /// Up to `size` unpacked bytes of the open entry: 0 at its end, -1 on a
    /// fault (a damaged entry, a size or ratio past the bounds) with error() set.
    qint64 read(char *data, qint64 size);
    /// Bytes of the open entry unpacked so far, and what its header says it
    /// holds (for progress only: headers can lie).
    qint64 entryDone() const { return m_inflated; }
    qint64 entryTotal() const { return m_declared; }
    /// The packed size of the open entry as its header states it, but never more
    /// than the whole file: what a bound derived from the packed size may trust.
    qint64 entryPacked() const { return m_packed; }
    void closeEntry();

    QString error() const { return m_error; }

private:
    void *m_zip = nullptr;
    qint64 m_fileSize = 0;
    bool m_entryOpen = false;
    QString m_entryName;
    qint64 m_inflated = 0;
    qint64 m_packed = 0;
    qint64 m_declared = 0;
    QString m_error;
};

} // namespace importing
