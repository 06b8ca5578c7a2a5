// The data file reader and writer: read and decoded in one go, written through
// QSaveFile so that a failed save never leaves a half-written file.
#include "store/DataFile.h"

#include "store/CustomerTable.h"
#include "store/TextBuffer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <new>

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

} // namespace

bool isEncodingSupported(const QByteArray &encoding)
{
    return QStringDecoder(encoding.constData()).isValid() && QStringEncoder(encoding.constData()).isValid();
}

bool LoadDataFile(CustomerTable &table, const QString &path, const QByteArray &encoding, QString *error,
                  bool *invalidBytes)
{
    if (invalidBytes)
        *invalidBytes = false;
    QFile file(path);
    if (!file.exists()) {
        table.clear();
        return true;
    }
    QStringDecoder decoder(encoding.constData());
    if (!decoder.isValid()) {
        setError(error, tr("不支持的文字编码：%1").arg(QString::fromLatin1(encoding)));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return false;
    }

    // The file is read a megabyte at a time and decoded straight into the block
    // the rows will live in: no copy of the whole file is ever held. A byte never
    // gives more than one UTF-16 code unit, so the file's size bounds the text.
    const qint64 size = file.size();
    try {
        TextBuffer text(std::size_t(size) + 16);
        QByteArray chunk(std::min<qint64>(size, 1 << 20), Qt::Uninitialized);
        auto *out = reinterpret_cast<QChar *>(text.data());
        for (qint64 left = size; left > 0;) {
            const qint64 got = file.read(chunk.data(), std::min<qint64>(left, chunk.size()));
            if (got <= 0) {
                setError(error, got < 0 ? file.errorString() : tr("文件在读取过程中被截短"));
                return false;
            }
            out = decoder.appendToBuffer(out, QByteArrayView(chunk.constData(), got));
            left -= got;
        }
        // A character cut off at the very end would stay in the decoder unseen: a
        // line feed after it flushes it out as a replacement character. The line
        // feed itself is dropped again unless the cut character swallowed it.
        QChar *const end = decoder.appendToBuffer(out, QByteArrayView("\n", 1));
        out = end > out && end[-1] == u'\n' ? end - 1 : end;
        if (invalidBytes)
            *invalidBytes = decoder.hasError();
        text.setSize(std::size_t(out - reinterpret_cast<QChar *>(text.data())));
        text.shrinkToFit();
        table.loadLines(std::move(text));
    } catch (const std::bad_alloc &) {
        setError(error, tr("内存不足，无法读入整个文件"));
        return false;
    }
    return true;
}

namespace {

/// Writes text to a data file through QSaveFile, encoding it a block at a time:
/// one encoder call per row would cost more than the encoding itself.
class DataFileWriter
{
public:
    DataFileWriter(const QString &path, const QByteArray &encoding, QString *error)
        : m_file(path)
        , m_encoder(encoding.constData())
        , m_encoding(encoding)
        , m_error(error)
    { }

    bool open()
    {
        if (!m_encoder.isValid()) {
            setError(m_error, tr("不支持的文字编码：%1").arg(QString::fromLatin1(m_encoding)));
            return false;
        }
        if (!m_file.open(QIODevice::WriteOnly)) {
            setError(m_error, m_file.errorString());
            return false;
        }
        return true;
    }

    /// False once a write has failed.
    bool add(QStringView text)
    {
        m_block += text;
        if (m_block.size() >= kBlockChars)
            flush();
        return m_written;
    }

    bool finish()
    {
        if (m_written && !m_block.isEmpty())
            flush();
        if (!m_written || m_file.error() != QFileDevice::NoError) {
            // A short write (a full disk, a size limit) need not set an error on
            // the device; it is a failure all the same, and the old file must stay.
            const QString reason = m_file.error() != QFileDevice::NoError
                ? m_file.errorString()
                : QString::fromLocal8Bit(std::strerror(errno));
            setError(m_error, tr("写入失败：%1").arg(reason));
            m_file.cancelWriting();
            return false;
        }
        if (!m_file.commit()) {
            setError(m_error, m_file.errorString());
            return false;
        }
        return true;
    }

private:
    static constexpr qsizetype kBlockChars = 1 << 19;

    void flush()
    {
        const QByteArray bytes = m_encoder.encode(m_block);
        m_block.resize(0);
        m_written = m_written && m_file.write(bytes) == bytes.size();
    }

    QSaveFile m_file;
    QStringEncoder m_encoder;
    QByteArray m_encoding;
    QString *m_error;
    QString m_block;
    bool m_written = true;
};

} // namespace

bool SaveDataFile(const CustomerTable &table, const QString &path, const QByteArray &encoding, QString *error)
{
    DataFileWriter writer(path, encoding, error);
    if (!writer.open())
        return false;
    for (qsizetype r = 0, rows = table.rowCount(); r < rows; ++r)
        if (!writer.add(table.rowText(r)) || !writer.add(u"\r\n"))
            break;
    return writer.finish();
}

QString dataFileText(const CustomerTable &table)
{
    QString text;
    text.reserve(table.storedChars() + 2 * table.rowCount());
    for (qsizetype r = 0, rows = table.rowCount(); r < rows; ++r) {
        text += table.rowText(r);
        text += u"\r\n";
    }
    return text;
}

bool SaveDataText(const QString &text, const QString &path, const QByteArray &encoding, QString *error)
{
    DataFileWriter writer(path, encoding, error);
    if (!writer.open())
        return false;
    constexpr qsizetype kChunk = 1 << 19;
    for (qsizetype at = 0; at < text.size(); at += kChunk)
        if (!writer.add(QStringView(text).sliced(at, std::min(kChunk, text.size() - at))))
            break;
    return writer.finish();
}

} // namespace store
