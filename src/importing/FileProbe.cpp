// Opening a file to import safely and looking at its first bytes.
#include "importing/FileProbe.h"

#include "fileerrors/FileErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unicode/ucsdet.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace importing {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FileProbe", text);
}

QString notAFileReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return tr("这是一个文件夹，不是表格文件。");
    if (S_ISFIFO(mode))
        return tr("这是一个管道（FIFO），不是普通文件，无法导入。");
    if (S_ISSOCK(mode))
        return tr("这是一个套接字，不是普通文件，无法导入。");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tr("这是一个设备，不是普通文件，无法导入。");
    return tr("这不是普通文件，无法导入。");
}

QString openFailedReason(int err, const QString &path)
{
    switch (err) {
    case ENOENT: {
        const QFileInfo info(path);
        if (info.isSymLink())
            return tr("它是指向“%1”的链接，但那里没有文件。").arg(QDir::toNativeSeparators(info.symLinkTarget()));
        return tr("文件不存在。");
    }
    case EACCES:
    case EPERM:
        return tr("没有读取这个文件的权限。");
    case ELOOP:
        return tr("这个链接指向它自己，找不到文件。");
    default:
        return tr("无法打开文件：%1").arg(fileerrors::fileErrorReason(err));
    }
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

std::unique_ptr<QFile> openRegularFile(const QString &path, QString *error)
{
    // The type is checked on the open descriptor: a pipe opened without
    // O_NONBLOCK would wait for a writer for ever, and a check by name before
    // the open could be fooled by a file swapped in between.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(error, openFailedReason(errno, path));
        return nullptr;
    }
    struct stat st {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, notAFileReason(st.st_mode));
        ::close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, tr("无法打开文件：%1").arg(file->errorString()));
        return nullptr;
    }
    return file;
}

bool looksBinary(QByteArrayView bytes)
{
    qsizetype controls = 0;
    for (const char c : bytes) {
        const auto b = uchar(c);
        if (b == 0)
            return true;
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f')
            ++controls;
    }
    // A stray control character or two is text all the same; many are not.
    return controls > 8 && controls * 100 > bytes.size();
}

bool hasUtf16Bom(QByteArrayView bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

namespace {

/// Checks one block; `pending` carries the bytes of a character cut by the
/// block's end to the next.
bool validUtf8Block(const uchar *p, qsizetype n, int &pending, uchar &lead, uchar &second)
{
    qsizetype i = 0;
    while (i < n) {
        if (pending == 0) {
            // Plain ASCII, eight bytes at a time: most of any CSV file.
            while (i + 8 <= n) {
                quint64 word;
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                i += 8;
            }
            if (i >= n)
                break;
            const uchar b = p[i++];
            if (b < 0x80)
                continue;
            if (b >= 0xC2 && b <= 0xDF)
                pending = 1;
            else if (b >= 0xE0 && b <= 0xEF)
                pending = 2;
            else if (b >= 0xF0 && b <= 0xF4)
                pending = 3;
            else
                return false;
            lead = b;
            second = 0;
            continue;
        }
        const uchar b = p[i++];
        if ((b & 0xC0) != 0x80)
            return false;
        if (second == 0) {
            second = b;
            // Overlong forms, surrogates and code points past U+10FFFF.
            if ((lead == 0xE0 && b < 0xA0) || (lead == 0xED && b > 0x9F) || (lead == 0xF0 && b < 0x90)
                || (lead == 0xF4 && b > 0x8F))
                return false;
        }
        --pending;
    }
    return true;
}

} // namespace

bool isValidUtf8(QFile &file)
{
    if (!file.seek(0))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    int pending = 0;
    uchar lead = 0;
    uchar second = 0;
    bool valid = true;
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0) {
            valid = false;
            break;
        }
        if (got == 0)
            break;
        if (!validUtf8Block(reinterpret_cast<const uchar *>(block.constData()), got, pending, lead, second)) {
            valid = false;
            break;
        }
    }
    file.seek(0);
    return valid && pending == 0;
}

namespace {

/// How many characters of the code page's everyday set `bytes` read as: the
/// first level of GB 2312's ideographs and its punctuation, or Big5's frequently
/// used ideographs and its symbols.
qsizetype commonCharacters(QByteArrayView bytes, TextEncoding encoding)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    qsizetype common = 0;
    for (qsizetype i = 0; i + 1 < bytes.size();) {
        const uchar lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const uchar trail = p[i + 1];
        if (encoding == TextEncoding::Gb18030) {
            if (trail >= 0x30 && trail <= 0x39) {
                i += 4; // a four-byte character: never an everyday one
                continue;
            }
            common
                += trail >= 0xA1 && trail <= 0xFE && ((lead >= 0xB0 && lead <= 0xD7) || (lead >= 0xA1 && lead <= 0xA3));
        } else {
            const bool validTrail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE);
            common += validTrail && ((lead >= 0xA4 && lead <= 0xC6) || (lead >= 0xA1 && lead <= 0xA3));
        }
        i += 2;
    }
    return common;
}

struct DetectorCloser {
    void operator()(UCharsetDetector *detector) const { ucsdet_close(detector); }
};

/// GB18030 or Big5 for bytes that are no UTF-8, by ICU's charset detector.
TextEncoding chineseCodePageOf(QByteArrayView head)
{
    int gbConfidence = -1;
    int big5Confidence = -1;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_SUCCESS(status)) {
        ucsdet_setText(detector.get(), head.data(), int32_t(std::min<qsizetype>(head.size(), 1 << 20)), &status);
        int32_t count = 0;
        const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
        for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
            const char *name = ucsdet_getName(matches[i], &status);
            const int confidence = ucsdet_getConfidence(matches[i], &status);
            if (name && std::strcmp(name, "GB18030") == 0)
                gbConfidence = std::max(gbConfidence, confidence);
            else if (name && std::strcmp(name, "Big5") == 0)
                big5Confidence = std::max(big5Confidence, confidence);
        }
    }
    if (gbConfidence != big5Confidence)
        return big5Confidence > gbConfidence ? TextEncoding::Big5 : TextEncoding::Gb18030;
    // ICU gives both its floor for a handful of characters: a title row alone.
    return commonCharacters(head, TextEncoding::Big5) > commonCharacters(head, TextEncoding::Gb18030)
        ? TextEncoding::Big5
        : TextEncoding::Gb18030;
}

} // namespace

TextEncoding guessTextEncoding(QFile &file, QByteArrayView head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return TextEncoding::Utf8;
    if (head.startsWith("\xFF\xFE"))
        return TextEncoding::Utf16Le;
    if (head.startsWith("\xFE\xFF"))
        return TextEncoding::Utf16Be;
    if (isValidUtf8(file))
        return TextEncoding::Utf8;
    return chineseCodePageOf(head);
}

QByteArray headAsAsciiCompatible(QByteArrayView head, TextEncoding encoding)
{
    if (encoding != TextEncoding::Utf16Le && encoding != TextEncoding::Utf16Be)
        return head.toByteArray();
    QStringDecoder decoder(encodingName(encoding));
    return QString(decoder.decode(head)).toUtf8();
}

} // namespace importing
