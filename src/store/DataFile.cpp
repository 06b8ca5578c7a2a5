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

bool LoadDataFile(CustomerTable &table, const QString &path, const QByteArray &encoding, QString *error)
{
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
        QByteArray chunk(1 << 20, Qt::Uninitialized);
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
        text.setSize(std::size_t(out - reinterpret_cast<QChar *>(text.data())));
        text.shrinkToFit();
        table.loadLines(std::move(text));
    } catch (const std::bad_alloc &) {
        setError(error, tr("内存不足，无法读入整个文件"));
        return false;
    }
    return true;
}

bool SaveDataFile(const CustomerTable &table, const QString &path, const QByteArray &encoding, QString *error)
{
    QStringEncoder encoder(encoding.constData());
    if (!encoder.isValid()) {
        setError(error, tr("不支持的文字编码：%1").arg(QString::fromLatin1(encoding)));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }

    // Rows are gathered into blocks of about a megabyte and encoded a block at a
    // time: one encoder call per row costs more than the encoding itself.
    constexpr qsizetype kBlockChars = 1 << 19;
    QString block;
    block.reserve(kBlockChars + 4096);
    auto flush = [&]() {
        const QByteArray bytes = encoder.encode(block);
        block.resize(0);
        return file.write(bytes) == bytes.size();
    };
    bool written = true;
    const qsizetype rows = table.rowCount();
    for (qsizetype r = 0; r < rows && written; ++r) {
        block += table.rowText(r);
        block += u"\r\n";
        if (block.size() >= kBlockChars)
            written = flush();
    }
    if (written && !block.isEmpty())
        written = flush();
    if (!written || file.error() != QFileDevice::NoError) {
        // A short write (a full disk, a size limit) need not set an error on the
        // device; it is a failure all the same, and the old file must stay.
        const QString reason
            = file.error() != QFileDevice::NoError ? file.errorString() : QString::fromLocal8Bit(std::strerror(errno));
        setError(error, tr("写入失败：%1").arg(reason));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

} // namespace store
