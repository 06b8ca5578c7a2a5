// gzip through zlib: deflate as the rows are encoded, inflate a whole file.
#include "history/Gzip.h"

#include "fileerrors/FileErrors.h"
#include "store/TextBuffer.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <new>

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

namespace history {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Gzip", text);
}

constexpr int kGzipWindow = 15 + 16; // zlib's window bits, plus 16: gzip framing
constexpr int kAnyWindow = 15 + 32; // inflate: gzip or zlib framing, found from the header
constexpr qsizetype kChunk = 1 << 20;

// What a version's text may inflate to. The data file's rows compress three to
// twelve times with gzip -1 (a million rows with nothing but their own QQ number
// and one date: 11.5 times), so fifty times the file is no version: a "zip bomb".
// Below kRatioFreeBytes any ratio is taken, and nothing is ever taken past
// kMaxTextBytes, more than any data file this program keeps in memory.
constexpr qint64 kMaxRatio = 50;
constexpr qint64 kRatioFreeBytes = qint64(64) << 20;
constexpr qint64 kMaxTextBytes = qint64(2) << 30;

} // namespace

// The header's extra field: subfield "QH" of 16 bytes, the hash's high then low
// half, each big-endian. It lies at a fixed place: the header's ten bytes, the
// extra field's length (2), the subfield's id (2) and length (2).
constexpr char kHashId[2] = {'Q', 'H'};
constexpr qint64 kHashAt = 16;
constexpr int kHashBytes = 16;
constexpr int kFlagExtra = 4;

struct GzipWriter::Stream {
    z_stream z {};
    gz_header header {};
    unsigned char extra[4 + kHashBytes] = {kHashId[0], kHashId[1], kHashBytes, 0};
};

GzipWriter::GzipWriter(QIODevice &target, int level, bool recordHash, const std::atomic<bool> *stop)
    : m_stream(std::make_unique<Stream>())
    , m_target(target)
    , m_out(kChunk, Qt::Uninitialized)
    , m_stop(stop)
{
    if (deflateInit2(&m_stream->z, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    if (recordHash) {
        m_hasher = std::make_unique<store::ContentHasher>();
        gz_header &h = m_stream->header;
        h.os = 3; // Unix, as gzip writes here
        h.extra = m_stream->extra;
        h.extra_len = sizeof m_stream->extra;
        deflateSetHeader(&m_stream->z, &h);
    }
    open(QIODevice::WriteOnly);
}

store::ContentHash GzipWriter::contentHash() const
{
    return m_hasher ? m_hasher->result() : store::ContentHash {};
}

std::optional<store::ContentHash> recordedHash(QByteArrayView head)
{
    const auto *b = reinterpret_cast<const uchar *>(head.data());
    if (head.size() < kHashAt + kHashBytes || b[0] != 0x1f || b[1] != 0x8b || b[2] != 8 || !(b[3] & kFlagExtra))
        return std::nullopt;
    const int extraLength = b[10] | b[11] << 8;
    if (extraLength < 4 + kHashBytes || b[12] != uchar(kHashId[0]) || b[13] != uchar(kHashId[1])
        || (b[14] | b[15] << 8) != kHashBytes)
        return std::nullopt;
    store::ContentHash hash;
    for (int i = 0; i < 8; ++i) {
        hash.high = hash.high << 8 | b[kHashAt + i];
        hash.low = hash.low << 8 | b[kHashAt + 8 + i];
    }
    return hash;
}

GzipWriter::~GzipWriter()
{
    deflateEnd(&m_stream->z);
}

bool GzipWriter::deflateInto(int flush)
{
    z_stream &z = m_stream->z;
    do {
        z.next_out = reinterpret_cast<Bytef *>(m_out.data());
        z.avail_out = uInt(m_out.size());
        const int status = deflate(&z, flush);
        if (status == Z_STREAM_ERROR)
            return false;
        const qint64 produced = m_out.size() - qint64(z.avail_out);
        if (produced > 0 && m_target.write(m_out.constData(), produced) != produced) {
            // A short write (a full disk) need not set an error on the device.
            m_errno = errno != 0 ? errno : ENOSPC;
            setErrorString(m_target.errorString());
            return false;
        }
    } while (z.avail_out == 0);
    return true;
}

qint64 GzipWriter::writeData(const char *data, qint64 size)
{
    if (m_failed)
        return -1;
    if (m_stop && m_stop->load()) {
        m_failed = m_stopped = true;
        return -1;
    }
    if (m_hasher)
        m_hasher->add(data, size);
    z_stream &z = m_stream->z;
    for (qint64 left = size; left > 0;) {
        const uInt part = uInt(std::min<qint64>(left, kChunk));
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data + (size - left)));
        z.avail_in = part;
        errno = 0;
        if (!deflateInto(Z_NO_FLUSH)) {
            m_failed = true;
            return -1;
        }
        left -= part;
    }
    return size;
}

bool GzipWriter::finish()
{
    if (m_failed)
        return false;
    m_stream->z.next_in = nullptr;
    m_stream->z.avail_in = 0;
    errno = 0;
    m_failed = !deflateInto(Z_FINISH);
    if (!m_failed && m_hasher) {
        // Only now is the hash known: into the room the header kept for it.
        const store::ContentHash hash = m_hasher->result();
        char bytes[kHashBytes];
        for (int i = 0; i < 8; ++i) {
            bytes[i] = char(hash.high >> (56 - 8 * i));
            bytes[8 + i] = char(hash.low >> (56 - 8 * i));
        }
        const qint64 end = m_target.pos();
        errno = 0;
        if (!m_target.seek(kHashAt) || m_target.write(bytes, kHashBytes) != kHashBytes || !m_target.seek(end)) {
            m_errno = errno != 0 ? errno : EIO;
            setErrorString(m_target.errorString());
            m_failed = true;
        }
    }
    return !m_failed;
}

bool looksLikeGzip(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(3) == QByteArrayLiteral("\x1f\x8b\x08");
}

namespace {

struct Inflater {
    z_stream z {};
    bool ready = false;
    Inflater() { ready = inflateInit2(&z, kAnyWindow) == Z_OK; }
    ~Inflater() { inflateEnd(&z); }
};

/// Inflates one chunk of input into `bytes`, which never grow past `limit` + 1
/// bytes; false with `error` on damage or past the limit.
bool inflateChunk(Inflater &inflater, MappedBytes &bytes, qint64 limit, bool &ended, QString *error)
{
    z_stream &z = inflater.z;
    while (z.avail_in > 0) {
        if (ended) {
            // Another member follows, as `cat a.gz b.gz` makes.
            inflateReset(&z);
            ended = false;
        }
        if (bytes.size() > limit) {
            *error = tr("解压后的内容大得异常，不像是本程序保存的历史版本");
            return false;
        }
        // The room grows with what really came out, never with what the stream
        // says it holds, and never past the limit.
        if (bytes.room() < kChunk && bytes.size() + bytes.room() <= limit)
            bytes.reserve(std::min(std::max(bytes.size() * 2, bytes.size() + kChunk), limit + 1));
        z.next_out = reinterpret_cast<Bytef *>(bytes.data() + bytes.size());
        z.avail_out = uInt(std::min<qsizetype>({bytes.room(), limit + 1 - bytes.size(), qsizetype(1) << 30}));
        const uInt offered = z.avail_out;
        const int status = inflate(&z, Z_NO_FLUSH);
        bytes.grow(qsizetype(offered - z.avail_out));
        if (status == Z_STREAM_END) {
            ended = true;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            *error = tr("压缩数据已损坏");
            return false;
        }
    }
    return true;
}

} // namespace

MappedBytes::~MappedBytes()
{
    if (m_data)
        store::unmapMemory(m_data, std::size_t(m_capacity));
}

void MappedBytes::reserve(qsizetype capacity)
{
    if (capacity <= m_capacity)
        return;
    if (!m_data) {
        m_data = static_cast<char *>(store::mapMemory(std::size_t(capacity)));
        m_capacity = capacity;
        return;
    }
    // The system moves the pages over instead of copying them: growing a hundred
    // megabytes costs no second hundred megabytes on the way.
    const auto pages = [](qsizetype bytes) {
        const auto page = qsizetype(sysconf(_SC_PAGESIZE));
        return std::size_t((std::max<qsizetype>(bytes, 1) + page - 1) / page * page);
    };
    void *moved = mremap(m_data, pages(m_capacity), pages(capacity), MREMAP_MAYMOVE);
    if (moved == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<char *>(moved);
    m_capacity = capacity;
}

bool gunzipFile(const QString &path, MappedBytes *bytes, QString *error, std::atomic<int> *progress,
                const std::atomic<bool> *cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = fileerrors::fileErrorReason(errno, file.errorString());
        return false;
    }
    if (!looksLikeGzip(path)) {
        *error = tr("不是本程序保存的历史版本（不是 gzip 文件）");
        return false;
    }
    Inflater inflater;
    if (!inflater.ready) {
        *error = tr("内存不足");
        return false;
    }
    const qint64 size = std::max<qint64>(file.size(), 1);
    // A file that swells far beyond what rows compress to (a "zip bomb") is no
    // version, and must not take the memory there is on the way.
    const qint64 limit = std::clamp(size * kMaxRatio, kRatioFreeBytes, kMaxTextBytes);
    QByteArray chunk(kChunk, Qt::Uninitialized);
    bytes->clear();
    bool ended = false;
    try {
        // Room for a text some four times the compressed size to begin with (the
        // trailer's size is only a claim: it is not believed); it grows as the
        // text comes.
        bytes->reserve(std::min(std::max(size * 4, kChunk), limit + 1));
        for (qint64 done = 0;;) {
            if (cancel && cancel->load())
                return false;
            const qint64 got = file.read(chunk.data(), chunk.size());
            if (got < 0) {
                *error = fileerrors::fileErrorReason(errno, file.errorString());
                return false;
            }
            if (got == 0)
                break;
            inflater.z.next_in = reinterpret_cast<Bytef *>(chunk.data());
            inflater.z.avail_in = uInt(got);
            if (!inflateChunk(inflater, *bytes, limit, ended, error))
                return false;
            done += got;
            if (progress)
                progress->store(int(done * 1000 / size));
        }
    } catch (const std::bad_alloc &) {
        bytes->clear();
        *error = tr("内存不足，无法解压整个文件");
        return false;
    }
    if (!ended) {
        *error = tr("文件不完整（压缩数据被截断）");
        return false;
    }
    return true;
}

} // namespace history
