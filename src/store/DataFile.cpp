// The data file reader and writer: read and decoded in one go, written through
// QSaveFile so that a failed save never leaves a half-written file.
#include "store/DataFile.h"

#include "store/CustomerRow.h"
#include "store/CustomerTable.h"
#include "store/FileErrors.h"
#include "store/TextBuffer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <new>
#include <stdexcept>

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

/// Reads and decodes the whole file into `text`; false with `error` set when a
/// read fails.
bool decodeFile(QIODevice &file, qint64 size, const QByteArray &encoding, bool legacyEuro, TextBuffer &text,
                LoadResult &result)
{
    QStringDecoder decoder(encoding.constData());
    LegacyEuroDecoder euro(decoder);
    // The file is read a megabyte at a time and decoded straight into the block
    // the rows will live in: no copy of the whole file is ever held. A byte never
    // gives more than one UTF-16 code unit, so the file's size bounds the text.
    QByteArray chunk(std::min<qint64>(size, 1 << 20), Qt::Uninitialized);
    auto *out = reinterpret_cast<QChar *>(text.data());
    for (qint64 left = size; left > 0;) {
        const qint64 got = file.read(chunk.data(), std::min<qint64>(left, chunk.size()));
        if (got <= 0) {
            result.error = got < 0 ? fileErrorReason(errno, file.errorString()) : tr("文件在读取过程中被截短");
            return false;
        }
        const QByteArrayView bytes(chunk.constData(), got);
        out = legacyEuro ? euro.feed(out, bytes) : decoder.appendToBuffer(out, bytes);
        left -= got;
    }
    if (legacyEuro)
        out = euro.finish(out);
    // A character cut off at the very end would stay in the decoder unseen: a
    // line feed after it flushes it out as a replacement character. The line
    // feed itself is dropped again unless the cut character swallowed it.
    QChar *const end = decoder.appendToBuffer(out, QByteArrayView("\n", 1));
    out = end > out && end[-1] == u'\n' ? end - 1 : end;
    result.invalidBytes = decoder.hasError();
    result.legacyEuro = euro.euroSeen();
    text.setSize(std::size_t(out - reinterpret_cast<QChar *>(text.data())));
    return true;
}

} // namespace

bool isEncodingSupported(const QByteArray &encoding)
{
    return QStringDecoder(encoding.constData()).isValid() && QStringEncoder(encoding.constData()).isValid();
}

namespace {

/// Decodes `size` bytes of `file` into the table.
void loadFromDevice(CustomerTable &table, QIODevice &file, qint64 size, const DataFormat &format, LoadResult &result)
{
    try {
        TextBuffer text(std::size_t(size) + 16);
        if (!decodeFile(file, size, format.encoding, false, text, result)) {
            result.status = LoadResult::Status::Failed;
            return;
        }
        if (result.invalidBytes && isGb18030(format.encoding)) {
            // Maybe only the legacy "€": read once more, the careful way. Files
            // without damage never pay for it.
            text.setSize(0);
            if (!file.seek(0) || !decodeFile(file, size, format.encoding, true, text, result)) {
                result.status = LoadResult::Status::Failed;
                return;
            }
        }
        text.shrinkToFit();
        const LoadStats stats = table.loadLines(std::move(text));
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
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    loadFromDevice(table, file, file.size(), format, result);
    return result;
}

LoadResult LoadDataBytes(CustomerTable &table, const QByteArray &bytes, const DataFormat &format)
{
    LoadResult result;
    if (!checkEncoding(format, result))
        return result;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    loadFromDevice(table, buffer, bytes.size(), format, result);
    return result;
}

namespace {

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

    void flush(const TableSnapshot &rows)
    {
        const QByteArray bytes = encode(m_block);
        if (m_encoder.hasError()) {
            reportUnencodable(rows);
            m_ok = false;
            return;
        }
        m_block.resize(0);
        if (m_out.write(bytes) != bytes.size()) {
            // A short write (a full disk, a size limit) need not set an error on
            // the device; it is a failure all the same, and the old file must stay.
            const int err = errno;
            setError(m_error, tr("写入失败：%1").arg(fileErrorReason(err, m_out.errorString())));
            m_ok = false;
        }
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
    for (qsizetype r = 0, n = rows.rowCount(); r < n; ++r)
        if (!writer.addRow(rows, r))
            return false;
    return writer.finish(rows);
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
    return SaveDataSnapshot(table.snapshot(), path, format, error);
}

} // namespace store
