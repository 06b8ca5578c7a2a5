// gzip streams, so that kept copies of the data file open in any archive tool.
#pragma once

#include "store/FileState.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace history {

/**
 * A write-only device that compresses what is written to it into gzip and passes
 * that on to `target`. finish() ends the stream; a write that `target` refuses
 * (a full disk) fails the write here too, with the system's errno kept.
 *
 * With `recordHash`, the hash of the bytes written (store::ContentHasher) goes
 * into the gzip header, in an extra field (FEXTRA, subfield "QH") that every
 * gunzip passes over: finish() writes it there, so `target` must be a file that
 * can seek. `stop`, when given and set, fails the next write (the program ends).
 */
class GzipWriter final : public QIODevice
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GzipWriter)

public:
    /// `level` from 1 (fastest) to 9 (smallest).
    explicit GzipWriter(QIODevice &target, int level = 1, bool recordHash = false,
                        const std::atomic<bool> *stop = nullptr);
    ~GzipWriter() override;

    /// Writes the end of the stream; false when `target` refused a write.
    bool finish();
    /// The errno of the write that failed, or 0.
    int failedErrno() const { return m_errno; }
    /// The hash of every byte written so far (with `recordHash`).
    store::ContentHash contentHash() const;
    /// Whether a write failed because `stop` was set.
    bool stopped() const { return m_stopped; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool deflateInto(int flush);

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    QIODevice &m_target;
    QByteArray m_out;
    std::unique_ptr<store::ContentHasher> m_hasher;
    const std::atomic<bool> *m_stop;
    int m_errno = 0;
    bool m_failed = false;
    bool m_stopped = false;
};

/// The hash a version's gzip header records (see GzipWriter), read from its
/// first bytes; nothing for a file without one (an older version, not ours).
std::optional<store::ContentHash> recordedHash(QByteArrayView head);
/// How many bytes of a file's start recordedHash() needs.
inline constexpr qsizetype kGzipHeadBytes = 32;

/**
 * Bytes held in memory mapped straight from the system: a version's text is a
 * hundred megabytes, which goes back to the system whole once read. Room that
 * is mapped but never written costs nothing.
 */
class MappedBytes final
{
public:
    MappedBytes() = default;
    ~MappedBytes();
    MappedBytes(const MappedBytes &) = delete;
    MappedBytes &operator=(const MappedBytes &) = delete;

    char *data() const { return m_data; }
    qsizetype size() const { return m_size; }
    qsizetype room() const { return m_capacity - m_size; }
    void clear() { m_size = 0; }
    void grow(qsizetype by) { m_size += by; }
    /// Room for at least `capacity` bytes in all (the bytes so far kept).
    void reserve(qsizetype capacity);
    /// The bytes, not copied: valid while this lives and does not grow.
    QByteArray view() const { return QByteArray::fromRawData(m_data, m_size); }

private:
    char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

/// Reads the whole gzip file at `path` into `bytes` (several members one after
/// another count as one stream, as gzip itself reads them). False with the
/// reason, in Chinese, in `error`: not gzip, damaged, cut short, unreadable, or
/// too big for memory. `progress`, when given, goes from 0 to 1000 with the
/// compressed bytes read; `cancel` stops it early (false, no error).
bool gunzipFile(const QString &path, MappedBytes *bytes, QString *error, std::atomic<int> *progress = nullptr,
                const std::atomic<bool> *cancel = nullptr);

/// Whether the file begins as a gzip stream does (the first three bytes).
bool looksLikeGzip(const QString &path);

} // namespace history
