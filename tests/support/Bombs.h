// Compressed files that swell to gigabytes, made in a moment, and the memory a
// piece of work takes while it refuses them.
#pragma once

#include <QByteArray>
#include <QFile>

#include <functional>

#include <zlib.h>

namespace testing {

/// Raw deflate data and what it inflates to.
struct Deflated {
    QByteArray bytes;
    quint32 crc = 0; ///< of the whole inflated text
    qint64 size = 0; ///< of the whole inflated text
};

/**
 * `head`, then `unit` `repeats` times, then `tail`, as raw deflate data, made in
 * a moment however large the text: `unit` is compressed once between two full
 * flushes, which leave no reference to what came before, and that block is
 * repeated. A unit of zeros or of one letter compresses about a thousand times.
 */
inline Deflated deflateRepeated(const QByteArray &head, const QByteArray &unit, qint64 repeats, const QByteArray &tail)
{
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(head.size() + unit.size() + tail.size())) + 64), '\0');
    auto compress = [&](const QByteArray &in, int flush) {
        QByteArray bytes;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            bytes.append(out.constData(), out.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
        return bytes;
    };
    Deflated d;
    d.bytes = compress(head, Z_FULL_FLUSH);
    const QByteArray block = compress(unit, Z_FULL_FLUSH);
    d.bytes.reserve(d.bytes.size() + block.size() * repeats + 1024);
    for (qint64 i = 0; i < repeats; ++i)
        d.bytes += block;
    d.bytes += compress(tail, Z_FINISH);
    deflateEnd(&z);

    auto crcOf
        = [](const QByteArray &b) { return crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size())); };
    uLong crc = crcOf(head);
    const uLong unitCrc = crcOf(unit);
    for (qint64 i = 0; i < repeats; ++i)
        crc = crc32_combine(crc, unitCrc, z_off_t(unit.size()));
    crc = crc32_combine(crc, crcOf(tail), z_off_t(tail.size()));
    d.crc = quint32(crc);
    d.size = head.size() + unit.size() * repeats + tail.size();
    return d;
}

/// `deflated` as a gzip file, header and trailer as gzip writes them.
inline bool writeGzip(const QString &path, const Deflated &deflated)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray trailer(8, '\0');
    for (int i = 0; i < 4; ++i) {
        trailer[i] = char(deflated.crc >> (8 * i));
        trailer[4 + i] = char(quint64(deflated.size) >> (8 * i));
    }
    return file.write(QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10)) == 10
        && file.write(deflated.bytes) == deflated.bytes.size() && file.write(trailer) == 8;
}

/// Whether the memory figures of this process mean what they say: under the
/// address sanitizer every allocation costs more besides.
inline constexpr bool kMemoryMeasured =
#if defined(__SANITIZE_ADDRESS__)
    false;
#else
    true;
#endif

/// The most memory `work` held at once above what the process held before it,
/// in megabytes: the peak resident size is set back to the present one first
/// (Linux's clear_refs), then read after.
inline double peakMegabytesOf(const std::function<void()> &work)
{
    auto statusKb = [](const char *key) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1.0;
        const QByteArray name = QByteArray(key) + ':';
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(name))
                return line.mid(name.size()).trimmed().split(' ').value(0).toDouble();
        return -1.0;
    };
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    reset.close();
    const double before = statusKb("VmRSS");
    work();
    return (statusKb("VmHWM") - before) / 1024.0;
}

} // namespace testing
