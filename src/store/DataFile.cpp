// The data file reader and writer: read and decoded in one go, written through
// QSaveFile so that a failed save never leaves a half-written file.
#include "store/DataFile.h"

#include "store/CustomerRow.h"
#include "store/CustomerTable.h"
#include "store/FileErrors.h"
#include "store/Gb18030.h"
#include "store/RunBeside.h"
#include "store/TextBuffer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("DataFile", text);
}

constexpr char16_t kEuro = u'\u20AC';

bool isGb18030(const QByteArray &encoding)
{
    return encoding.compare("GB18030", Qt::CaseInsensitive) == 0;
}

/// Why something that is not a regular file cannot be the data file.
QString notAFileReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return tr("这是一个文件夹，不是数据文件");
    if (S_ISFIFO(mode))
        return tr("这是一个管道（FIFO），不是普通文件");
    if (S_ISSOCK(mode))
        return tr("这是一个套接字，不是普通文件");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tr("这是一个设备，不是普通文件");
    return tr("这不是普通文件");
}

/**
 * Opens the data file for reading without ever waiting: a pipe or a device in its
 * place would block open() or read() for ever. Returns -1 with `result` telling
 * why when there is nothing to read.
 */
int openRegularFile(const QString &path, LoadResult &result)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        const QFileInfo info(path);
        if (err == ENOENT && info.isSymLink()) {
            // A link whose target is gone (an unmounted disk, a moved folder): the
            // customers are somewhere else, and a save must not start a new file.
            result.status = LoadResult::Status::Failed;
            result.error = tr("它是指向“%1”的链接，但那里没有文件").arg(QDir::toNativeSeparators(info.symLinkTarget()));
        } else if (err == ENOENT) {
            result.status = LoadResult::Status::Missing;
        } else {
            result.status = LoadResult::Status::Failed;
            result.error = fileErrorReason(err);
        }
        return -1;
    }
    struct stat st {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.status = LoadResult::Status::Failed;
        result.error = notAFileReason(st.st_mode);
        ::close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

/**
 * Feeds a GB18030 decoder while reading the lone byte 0x80, which the Chinese
 * Windows code page used for "€" and GB18030 does not have, as "€". Only a 0x80
 * that starts a character counts: as the second byte of a two-byte character it is
 * part of that character. A character cut by the end of a chunk waits for the next.
 */
class LegacyEuroDecoder
{
public:
    explicit LegacyEuroDecoder(QStringDecoder &decoder)
        : m_decoder(decoder)
    { }

    QChar *feed(QChar *out, QByteArrayView chunk)
    {
        QByteArray joined;
        QByteArrayView data = chunk;
        if (!m_carry.isEmpty()) {
            joined = m_carry + chunk;
            data = joined;
            m_carry.clear();
        }
        const auto *p = reinterpret_cast<const uchar *>(data.data());
        const qsizetype n = data.size();
        qsizetype segment = 0;
        qsizetype i = 0;
        while (i < n) {
            const uchar b = p[i];
            if (b < 0x80 || b == 0xFF) {
                ++i;
            } else if (b == 0x80) {
                out = m_decoder.appendToBuffer(out, data.sliced(segment, i - segment));
                *out++ = QChar(kEuro);
                m_euroSeen = true;
                segment = ++i;
            } else {
                // A lead byte: a digit after it makes a four-byte character.
                if (i + 1 >= n)
                    break;
                const qsizetype length = p[i + 1] >= 0x30 && p[i + 1] <= 0x39 ? 4 : 2;
                if (i + length > n)
                    break;
                i += length;
            }
        }
        out = m_decoder.appendToBuffer(out, data.sliced(segment, i - segment));
        m_carry = data.sliced(i).toByteArray();
        return out;
    }

    /// The bytes of a character still waiting at the end of the file.
    QChar *finish(QChar *out)
    {
        out = m_decoder.appendToBuffer(out, m_carry);
        m_carry.clear();
        return out;
    }

    bool euroSeen() const { return m_euroSeen; }

private:
    QStringDecoder &m_decoder;
    QByteArray m_carry;
    bool m_euroSeen = false;
};

/// Reads up to `length` bytes at `offset` into `into`: how many it read, or -1
/// with errno set. Two threads may read at once.
using ReadAt = std::function<qint64(qint64 offset, char *into, qint64 length)>;

// From this size on, a file is decoded and cut in two parts at once.
constexpr qint64 kTwoPartsFrom = qint64(4) << 20;

bool isUtf8(const QByteArray &encoding)
{
    return encoding.compare("UTF-8", Qt::CaseInsensitive) == 0;
}

/// How a file's bytes are read into text.
enum class Reading {
    General,    ///< the system's converter
    Fast,       ///< GB18030 through our tables; a damaged file is read again the careful way
    LegacyEuro, ///< GB18030 the careful way: the lone byte 0x80 read as "€"
};

/// Decodes one part of the file, of the kind `reading` asks for.
class PartDecoder
{
public:
    PartDecoder(const QByteArray &encoding, Reading reading, QStringConverter::Flags flags)
        : m_reading(reading)
        , m_general(encoding.constData(), flags)
        , m_euro(m_general)
    {
        if (reading == Reading::Fast)
            m_fast.emplace();
    }

    QChar *feed(QChar *out, QByteArrayView bytes)
    {
        switch (m_reading) {
        case Reading::Fast:
            return reinterpret_cast<QChar *>(
                m_fast->decode(bytes.data(), std::size_t(bytes.size()), reinterpret_cast<char16_t *>(out)));
        case Reading::LegacyEuro:
            return m_euro.feed(out, bytes);
        case Reading::General:
            break;
        }
        return m_general.appendToBuffer(out, bytes);
    }

    /// Ends the decoding at the end of the file; returns the end of the text.
    QChar *finish(QChar *out)
    {
        if (m_fast) {
            m_fast->finish();
            return out;
        }
        if (m_reading == Reading::LegacyEuro)
            out = m_euro.finish(out);
        // A character cut off at the very end would stay in the decoder unseen: a
        // line feed after it flushes it out as a replacement character. The line
        // feed itself is dropped again unless the cut character swallowed it.
        QChar *const end = m_general.appendToBuffer(out, QByteArrayView("\n", 1));
        return end > out && end[-1] == u'\n' ? end - 1 : end;
    }

    /// The fast reading met bytes it does not take: the file must be read the careful way.
    bool gaveUp() const { return m_fast && m_fast->failed(); }
    bool hasError() const { return m_general.hasError(); }
    bool euroSeen() const { return m_euro.euroSeen(); }

private:
    Reading m_reading;
    QStringDecoder m_general;
    LegacyEuroDecoder m_euro;
    std::optional<gb18030::Decoder> m_fast;
};

/// Decodes bytes [from, to) a megabyte at a time into `out`, and ends the
/// decoding there; returns the end of the text, or nullptr with `error` set when
/// a read fails.
QChar *decodeRange(const ReadAt &readAt, qint64 from, qint64 to, PartDecoder &decoder, QChar *out, QString &error)
{
    // Mapped, not from the heap: a heap would keep it for the thread once freed.
    const qint64 room = std::min<qint64>(std::max<qint64>(to - from, 1), 1 << 20);
    const std::unique_ptr<char, std::function<void(char *)>> chunk(
        static_cast<char *>(mapMemory(std::size_t(room))), [room](char *p) { unmapMemory(p, std::size_t(room)); });
    for (qint64 at = from; at < to && !decoder.gaveUp();) {
        const qint64 got = readAt(at, chunk.get(), std::min<qint64>(to - at, room));
        if (got <= 0) {
            error = got < 0 ? fileErrorReason(errno) : tr("文件在读取过程中被截短");
            return nullptr;
        }
        out = decoder.feed(out, QByteArrayView(chunk.get(), got));
        at += got;
    }
    return decoder.finish(out);
}

/**
 * Where a second thread may start decoding: just past a CR, and past the LF
 * after it, near the middle. In GB18030 and UTF-8 a CR byte is never part of
 * another character, so both halves decode as the whole would. 0 when the file
 * is small, in another encoding, or holds no CR there (a file of LF line ends
 * only: whether a lone LF ends a line is known only once all is read).
 */
qint64 splitPoint(const ReadAt &readAt, qint64 size, const QByteArray &encoding)
{
    if (size < kTwoPartsFrom || !(isGb18030(encoding) || isUtf8(encoding)))
        return 0;
    QByteArray window(64 << 10, Qt::Uninitialized);
    const qint64 mid = size / 2;
    const qint64 got = readAt(mid, window.data(), std::min<qint64>(window.size(), size - mid));
    for (qint64 i = 0; i + 1 < got; ++i) {
        if (window[i] == '\r') {
            const qint64 split = mid + i + (window[i + 1] == '\n' ? 2 : 1);
            return split < size ? split : 0;
        }
    }
    return 0;
}

/**
 * Reads and decodes the whole file into `text`, where its lines lie in `parts`;
 * false with `result.error` set when a read fails. A large file is decoded in
 * two halves at once, the second written from where the first cannot reach (a
 * byte never gives more than one UTF-16 unit); the stretch between them is given
 * back to the system. The careful reading reads all on one thread.
 */
bool decodeFile(const ReadAt &readAt, qint64 size, const QByteArray &encoding, Reading reading, TextBuffer &text,
                std::vector<TextPart> &parts, LoadResult &result)
{
    const qint64 split = reading == Reading::LegacyEuro ? 0 : splitPoint(readAt, size, encoding);
    auto *const base = reinterpret_cast<QChar *>(text.data());
    PartDecoder first(encoding, reading, QStringConverter::Flag::Default);
    QString firstError;
    QChar *firstEnd = nullptr;
    // The second half: its own decoder, which keeps a byte order mark it starts with.
    PartDecoder second(encoding, reading, QStringConverter::Flag::ConvertInitialBom);
    QString secondError;
    QChar *secondEnd = nullptr;
    if (split > 0) {
        runBeside([&] { secondEnd = decodeRange(readAt, split, size, second, base + split, secondError); },
                  [&] { firstEnd = decodeRange(readAt, 0, split, first, base, firstError); });
    } else {
        firstEnd = decodeRange(readAt, 0, size, first, base, firstError);
    }
    if (!firstEnd || (split > 0 && !secondEnd)) {
        result.error = firstEnd ? secondError : firstError;
        return false;
    }
    result.invalidBytes = first.hasError() || second.hasError() || first.gaveUp() || second.gaveUp();
    result.legacyEuro = first.euroSeen();
    parts.assign({{0, firstEnd - base}});
    if (split > 0) {
        parts.push_back({split, secondEnd - base});
        text.discard(std::size_t(parts[0].to), std::size_t(split));
    }
    text.setSize(std::size_t(parts.back().to));
    return true;
}

} // namespace

bool isEncodingSupported(const QByteArray &encoding)
{
    return QStringDecoder(encoding.constData()).isValid() && QStringEncoder(encoding.constData()).isValid();
}

namespace {

/// Decodes `size` bytes that `readAt` gives into the table.
void loadFromDevice(CustomerTable &table, const ReadAt &readAt, qint64 size, const DataFormat &format,
                    LoadResult &result)
{
    try {
        TextBuffer text(std::size_t(size) + 16);
        std::vector<TextPart> parts;
        const bool gb18030 = isGb18030(format.encoding);
        if (!decodeFile(readAt, size, format.encoding, gb18030 ? Reading::Fast : Reading::General, text, parts,
                        result)) {
            result.status = LoadResult::Status::Failed;
            return;
        }
        if (result.invalidBytes && gb18030) {
            // Maybe only the legacy "€": read once more, the careful way. Files
            // without damage never pay for it.
            text.setSize(0);
            if (!decodeFile(readAt, size, format.encoding, Reading::LegacyEuro, text, parts, result)) {
                result.status = LoadResult::Status::Failed;
                return;
            }
        }
        text.shrinkToFit();
        const LoadStats stats = table.loadLines(std::move(text), parts);
        result.rowsCut = stats.rowsCut;
        result.lfLineEnds = stats.lfLineEnds;
    } catch (const std::bad_alloc &) {
        result.status = LoadResult::Status::Failed;
        result.error = tr("内存不足，无法读入整个文件");
    } catch (const std::length_error &) {
        result.status = LoadResult::Status::Failed;
        result.error = tr("文件中有一行长得超出了程序能处理的范围");
    }
}

bool checkEncoding(const DataFormat &format, LoadResult &result)
{
    if (QStringDecoder(format.encoding.constData()).isValid())
        return true;
    result.status = LoadResult::Status::Failed;
    result.error = tr("不支持的文字编码：%1").arg(QString::fromLatin1(format.encoding));
    return false;
}

} // namespace

LoadResult LoadDataFile(CustomerTable &table, const QString &path, const DataFormat &format)
{
    LoadResult result;
    if (!checkEncoding(format, result))
        return result;
    const int fd = openRegularFile(path, result);
    if (fd < 0) {
        if (result.status == LoadResult::Status::Missing)
            table.clear();
        return result;
    }
    struct stat st {};
    const qint64 size = fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    const ReadAt readAt = [fd](qint64 offset, char *into, qint64 length) -> qint64 {
        for (;;) {
            const ssize_t got = ::pread(fd, into, std::size_t(length), off_t(offset));
            if (got >= 0 || errno != EINTR)
                return qint64(got);
        }
    };
    loadFromDevice(table, readAt, size, format, result);
    ::close(fd);
    return result;
}

LoadResult LoadDataBytes(CustomerTable &table, const QByteArray &bytes, const DataFormat &format)
{
    LoadResult result;
    if (!checkEncoding(format, result))
        return result;
    const ReadAt readAt = [&bytes](qint64 offset, char *into, qint64 length) -> qint64 {
        const qint64 got = std::clamp<qint64>(bytes.size() - offset, 0, length);
        if (got > 0)
            std::memcpy(into, bytes.constData() + offset, std::size_t(got));
        return got;
    };
    loadFromDevice(table, readAt, bytes.size(), format, result);
    return result;
}

namespace {

/// Rows encoded as GB18030, in mapped memory kept from one stretch of rows to the
/// next: a thread's heap would keep it once freed.
class EncodedRows
{
public:
    EncodedRows() = default;
    Q_DISABLE_COPY_MOVE(EncodedRows)
    ~EncodedRows()
    {
        if (m_data)
            unmapMemory(m_data, m_capacity);
    }

    /// Encodes rows [from, to), each ended by CR LF. Stops at a row with a unit
    /// that has no code, which failedRow() then names.
    void encode(const TableSnapshot &rows, qsizetype from, qsizetype to, bool legacyEuro)
    {
        std::size_t room = 0;
        for (qsizetype r = from; r < to; ++r)
            room += std::size_t(rows.rowText(r).size()) * 4 + 2;
        if (room > m_capacity) {
            if (m_data)
                unmapMemory(m_data, m_capacity);
            m_data = nullptr;
            m_data = static_cast<char *>(mapMemory(room));
            m_capacity = room;
        }
        char *out = m_data;
        m_failedRow = -1;
        for (qsizetype r = from; r < to; ++r) {
            out = gb18030::encode(rows.rowText(r), out, legacyEuro);
            if (!out) {
                m_failedRow = r;
                m_size = 0;
                return;
            }
            *out++ = '\r';
            *out++ = '\n';
        }
        m_size = std::size_t(out - m_data);
    }

    QByteArrayView bytes() const { return {m_data, qsizetype(m_size)}; }
    qsizetype failedRow() const { return m_failedRow; }

private:
    char *m_data = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    qsizetype m_failedRow = -1;
};

/// Writes rows in the data file's form to a device, encoding them a block at a
/// time: one encoder call per row would cost more than the encoding itself.
class DataFileWriter
{
public:
    DataFileWriter(QIODevice &out, const DataFormat &format, QString *error)
        : m_out(out)
        , m_encoder(format.encoding.constData())
        , m_format(format)
        , m_error(error)
    { }

    bool encodingValid()
    {
        if (m_encoder.isValid())
            return true;
        setError(m_error, tr("不支持的文字编码：%1").arg(QString::fromLatin1(m_format.encoding)));
        return false;
    }

    /// Adds row `row` of `rows`; false once something failed.
    bool addRow(const TableSnapshot &rows, qsizetype row)
    {
        if (m_block.isEmpty())
            m_blockFirstRow = row;
        m_block += rows.rowText(row);
        m_block += u"\r\n";
        if (m_block.size() >= kBlockChars)
            flush(rows);
        return m_ok;
    }

    /// Writes what is left; false once something failed.
    bool finish(const TableSnapshot &rows)
    {
        if (m_ok && !m_block.isEmpty())
            flush(rows);
        return m_ok;
    }

private:
    static constexpr qsizetype kBlockChars = 1 << 19;

public:
    /**
     * Writes every row as GB18030, encoded straight from the rows' text: a
     * stretch of rows at a time, its two halves on two threads at once, then
     * written in order. False once something failed.
     */
    bool writeGb18030(const TableSnapshot &rows)
    {
        EncodedRows first;
        EncodedRows second;
        for (qsizetype from = 0, n = rows.rowCount(); from < n && m_ok; from += kStretchRows) {
            const qsizetype to = std::min(n, from + kStretchRows);
            const qsizetype mid = to - from >= kTwoThreadsFrom ? from + (to - from) / 2 : to;
            if (mid < to)
                runBeside([&] { second.encode(rows, mid, to, m_format.legacyEuro); },
                          [&] { first.encode(rows, from, mid, m_format.legacyEuro); });
            else
                first.encode(rows, from, to, m_format.legacyEuro);
            for (const EncodedRows *half : {&first, &second}) {
                if (half == &second && mid == to)
                    break;
                if (half->failedRow() >= 0) {
                    m_blockFirstRow = half->failedRow();
                    reportUnencodable(rows);
                    return m_ok = false;
                }
                if (!write(half->bytes()))
                    return false;
            }
        }
        return m_ok;
    }

private:
    // Rows encoded at once: two halves of about a megabyte and a half of bytes each.
    static constexpr qsizetype kStretchRows = 1 << 15;
    static constexpr qsizetype kTwoThreadsFrom = 1 << 12;

    bool write(QByteArrayView bytes)
    {
        if (m_out.write(bytes.data(), bytes.size()) != bytes.size()) {
            // A short write (a full disk, a size limit) need not set an error on
            // the device; it is a failure all the same, and the old file must stay.
            const int err = errno;
            setError(m_error, tr("写入失败：%1").arg(fileErrorReason(err, m_out.errorString())));
            m_ok = false;
        }
        return m_ok;
    }

    void flush(const TableSnapshot &rows)
    {
        const QByteArray bytes = encode(m_block);
        if (m_encoder.hasError()) {
            reportUnencodable(rows);
            m_ok = false;
            return;
        }
        m_block.resize(0);
        write(bytes);
    }

    QByteArray encode(QStringView text)
    {
        if (!m_format.legacyEuro)
            return m_encoder.encode(text);
        QByteArray bytes;
        for (qsizetype from = 0;;) {
            const qsizetype euro = text.indexOf(QChar(kEuro), from);
            bytes += QByteArray(m_encoder.encode(text.sliced(from, (euro < 0 ? text.size() : euro) - from)));
            if (euro < 0)
                return bytes;
            bytes += '\x80';
            from = euro + 1;
        }
    }

    /// Names the first customer of the block with a character the encoding has no
    /// code for: the encoder would write "?" in its place.
    void reportUnencodable(const TableSnapshot &rows)
    {
        for (qsizetype r = m_blockFirstRow; r < rows.rowCount(); ++r) {
            const QStringView line = rows.rowText(r);
            for (qsizetype i = 0; i < line.size();) {
                const qsizetype length = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
                const QStringView character = line.sliced(i, length);
                QStringEncoder probe(m_format.encoding.constData());
                const QByteArray encoded = probe.encode(character);
                if ((probe.hasError() || encoded.isEmpty()) && !(m_format.legacyEuro && character == QChar(kEuro))) {
                    setError(
                        m_error,
                        tr("第 %1 位客户（昵称“%2”，QQ号码 %3）的资料中有字符“%4”（U+%5），"
                           "%6 编码无法保存它。请在 settings.ini 中把 [data] encoding 改为 GB18030，"
                           "或者修改这位客户的资料。")
                            .arg(QString::number(r + 1), CustomerRow::cellOfLine(line, Column::Nickname).left(20),
                                 CustomerRow::cellOfLine(line, Column::Qq).left(20), character,
                                 QString::number(character.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0'),
                                 QString::fromLatin1(m_format.encoding)));
                    return;
                }
                i += length;
            }
        }
        setError(m_error, tr("有字符无法用 %1 编码保存").arg(QString::fromLatin1(m_format.encoding)));
    }

    QIODevice &m_out;
    QStringEncoder m_encoder;
    DataFormat m_format;
    QString *m_error;
    QString m_block;
    qsizetype m_blockFirstRow = 0;
    bool m_ok = true;
};

} // namespace

bool WriteDataSnapshot(const TableSnapshot &rows, QIODevice &out, const DataFormat &format, QString *error)
{
    DataFileWriter writer(out, format, error);
    if (!writer.encodingValid())
        return false;
    try {
        if (isGb18030(format.encoding))
            return writer.writeGb18030(rows);
        for (qsizetype r = 0, n = rows.rowCount(); r < n; ++r)
            if (!writer.addRow(rows, r))
                return false;
        return writer.finish(rows);
    } catch (const std::bad_alloc &) {
        setError(error, tr("内存不足，无法保存"));
        return false;
    }
}

bool SaveDataSnapshot(const TableSnapshot &rows, const QString &path, const DataFormat &format, QString *error)
{
    if (!isEncodingSupported(format.encoding)) {
        setError(error, tr("不支持的文字编码：%1").arg(QString::fromLatin1(format.encoding)));
        return false;
    }
    // Unbuffered: a write that the system cuts short (a full disk, a file-size
    // limit) must be seen as it happens. Buffered, a small file would be written
    // only by commit(), which takes a short write for success and keeps a cut file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int err = errno;
        const QFileInfo existing(path);
        if (existing.exists() && existing.isFile() && !existing.isWritable())
            setError(error, tr("文件是只读的，或者没有写入它的权限"));
        else
            setError(error, fileErrorReason(err, file.errorString()));
        return false;
    }
    if (!WriteDataSnapshot(rows, file, format, error)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        setError(error, tr("写入失败：%1").arg(fileErrorReason(errno, file.errorString())));
        return false;
    }
    return true;
}

bool SaveDataFile(const CustomerTable &table, const QString &path, const DataFormat &format, QString *error)
{
    try {
        return SaveDataSnapshot(table.snapshot(), path, format, error);
    } catch (const std::bad_alloc &) {
        // Not even room for the snapshot: the file stays as it was, and says why.
        setError(error, tr("内存不足，无法保存"));
        return false;
    }
}

} // namespace store
