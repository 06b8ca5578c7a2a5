// The data file reader and writer: read and decoded in one go, written through
// QSaveFile so that a failed save never leaves a half-written file.
#include "store/DataFile.h"

#include "store/CustomerTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>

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
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return false;
    }
    file.close();

    QString text = decoder.decode(bytes);
    bytes = QByteArray(); // the raw bytes are not needed past this point
    table.loadLines(std::move(text));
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
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                     : QString::fromLocal8Bit(std::strerror(errno));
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
