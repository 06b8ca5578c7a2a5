// The data file reader and writer: read and decoded in one go, written through
// QSaveFile so that a failed save never leaves a half-written file.
#include "store/DataFile.h"

#include "fileerrors/FileErrors.h"
#include "store/CustomerRow.h"
#include "store/CustomerTable.h"
#include "store/Gb18030.h"
#include "store/LinkTarget.h"
#include "store/PrivateFile.h"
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

using fileerrors::fileErrorReason;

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

bool isUtf16Le(const QByteArray &encoding)
{
    return encoding.compare("UTF-16LE", Qt::CaseInsensitive) == 0;
}

bool isUtf16Be(const QByteArray &encoding)
{
    return encoding.compare("UTF-16BE", Qt::CaseInsensitive) == 0;
}

bool isUtf16(const QByteArray &encoding)
{
    return encoding.size() >= 6 && qstrnicmp(encoding.constData(), "UTF-16", 6) == 0;
}

/// GB18030 and the code pages it extends: where a file of plain UTF-8 is told
/// apart from them (by GB 2312's common characters, see plainlyUtf8()).
bool isGbCodePage(const QByteArray &encoding)
{
    for (const char *name : {"GB18030", "GBK", "GB2312", "CP936", "windows-936"})
        if (encoding.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

/// Whether a file of `found` is what the configured encoding reads anyway.
bool sameEncoding(const QByteArray &found, const QByteArray &configured)
{
    if (found.compare(configured, Qt::CaseInsensitive) == 0)
        return true;
    if (configured.compare("UTF-16", Qt::CaseInsensitive) == 0)
        return isUtf16(found); // it goes by the byte order mark itself
    const auto a = QStringConverter::encodingForName(found.constData());
    const auto b = QStringConverter::encodingForName(configured.constData());
    return a && b && *a == *b;
}

/// How a file's text is stored, as its first bytes show.
struct TextForm {
    QByteArray encoding; ///< what it is read in
    qint64 bomBytes = 0; ///< the byte order mark it starts with, which is no text
    bool other = false; ///< not the configured encoding: the file's own
};

/// A character that Chinese text is made of, in Unicode: the common ideographs,
/// their punctuation, full-width forms, general punctuation and the symbols the
/// program writes itself (☆, ⊙, √).
bool isChineseTextCharacter(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF)
        || (c >= 0x2000 && c <= 0x206F) || (c >= 0x2100 && c <= 0x27BF);
}

/**
 * Whether `sample`, which starts at a character's first byte, is plainly UTF-8
 * rather than GB18030: valid UTF-8 (no overlong forms, surrogates or
 * code points past U+10FFFF; a character cut by the sample's end counts only
 * when the file goes on), with characters beyond ASCII, and not also plausible
 * GB18030. Almost no text in one reads as valid text in the other: UTF-8's
 * ideographs, read as GB18030, fall apart into invalid pairs and rare
 * characters, while GB18030's common ideographs (the first level of GB 2312)
 * seldom form valid UTF-8 at all, and when they do they read as Latin, Greek or
 * Cyrillic letters. Where both readings hold, the one with more ordinary Chinese
 * characters wins, and a tie stays GB18030, as pure ASCII does.
 */
bool plainlyUtf8(QByteArrayView sample, bool fileGoesOn)
{
    const auto *p = reinterpret_cast<const uchar *>(sample.data());
    const qsizetype n = sample.size();
    qsizetype chinese = 0;
    qsizetype beyondAscii = 0;
    for (qsizetype i = 0; i < n;) {
        const uchar b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        const int length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (length == 0)
            return false;
        if (i + length > n) {
            if (!fileGoesOn)
                return false;
            break;
        }
        char32_t c = b & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)))
            || (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
        ++beyondAscii;
        chinese += isChineseTextCharacter(c);
        i += length;
    }
    if (beyondAscii == 0)
        return false;
    qsizetype common = 0; // GB 2312's punctuation rows and its first level of ideographs
    for (qsizetype i = 0; i < n;) {
        const uchar b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b == 0x80 || b == 0xFF)
            return true; // no lead byte of GB18030
        if (i + 1 >= n)
            break;
        const uchar t = p[i + 1];
        if (t >= 0x30 && t <= 0x39) {
            if (i + 3 >= n)
                break;
            if (p[i + 2] < 0x81 || p[i + 2] == 0xFF || p[i + 3] < 0x30 || p[i + 3] > 0x39)
                return true;
            i += 4;
            continue;
        }
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return true; // no GB18030 pair
        common += t >= 0xA1 && ((b >= 0xB0 && b <= 0xD7) || (b >= 0xA1 && b <= 0xA3));
        i += 2;
    }
    return chinese > common;
}

/// How much of a file the encoding is judged by: a stretch from the first byte
/// past ASCII, looked for within the first few megabytes.
constexpr qint64 kSampleBytes = 64 << 10;
constexpr qint64 kLookForTextWithin = qint64(4) << 20;

/**
 * The file's text form: a byte order mark says UTF-8 or UTF-16 whatever the
 * settings say; else, where GB18030 or a code page it extends is configured, a
 * sample that is plainly UTF-8 says UTF-8; else the configured encoding. Reads a sample or two
 * of 64 KiB: nothing beside reading the whole file.
 */
TextForm textFormOf(const ReadAt &readAt, qint64 size, const DataFormat &format)
{
    TextForm form {format.encoding};
    if (!format.detect || size <= 0)
        return form;
    QByteArray sample(kSampleBytes, Qt::Uninitialized);
    qint64 got = readAt(0, sample.data(), std::min(size, kSampleBytes));
    if (got <= 0)
        return form; // the reading proper reports why
    const QByteArrayView head(sample.constData(), got);
    // clang-format off
    const std::pair<const char *, const char *> marks[] = {
        {"\xEF\xBB\xBF", "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"},
    };
    // clang-format on
    for (const auto &[mark, encoding] : marks) {
        if (head.startsWith(mark)) {
            form.encoding = encoding;
            form.bomBytes = qint64(std::strlen(mark));
            form.other = !sameEncoding(form.encoding, format.encoding);
            return form;
        }
    }
    if (!isGbCodePage(format.encoding))
        return form;
    // Lines of digits and Latin letters say nothing: the judging starts at the
    // first byte past ASCII, a character's start in either encoding.
    for (qint64 at = 0;;) {
        const auto *p = reinterpret_cast<const uchar *>(sample.constData());
        const auto past = std::find_if(p, p + got, [](uchar b) { return b >= 0x80; });
        if (past != p + got) {
            const qint64 from = at + (past - p);
            if (past != p)
                got = readAt(from, sample.data(), std::min(size - from, kSampleBytes));
            if (got > 0 && plainlyUtf8(QByteArrayView(sample.constData(), got), from + got < size))
                form = {"UTF-8", 0, !sameEncoding("UTF-8", format.encoding)};
            return form;
        }
        at += got;
        if (at >= size || at >= kLookForTextWithin)
            return form; // ASCII is GB18030 as well
        got = readAt(at, sample.data(), std::min(size - at, kSampleBytes));
        if (got <= 0)
            return form;
    }
}

/// How a file's bytes are read into text.
enum class Reading {
    General, ///< the system's converter
    Fast, ///< GB18030 through our tables; a damaged file is read again the careful way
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
        , m_utf16(isUtf16(encoding))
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

    /// UTF-16 is taken unit for unit: a surrogate without its other half is no
    /// character, and no other encoding could write it. It becomes U+FFFD.
    void replaceLoneSurrogates(QChar *from, QChar *to)
    {
        if (!m_utf16)
            return;
        for (QChar *c = from; c < to; ++c) {
            if (c->isHighSurrogate() && c + 1 < to && c[1].isLowSurrogate()) {
                ++c;
            } else if (c->isSurrogate()) {
                *c = QChar::ReplacementCharacter;
                m_loneSurrogates = true;
            }
        }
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
        if (m_utf16)
            return out; // a byte of half a unit is never fed to it (see decodeFile)
        // A character cut off at the very end would stay in the decoder unseen: a
        // line feed after it flushes it out as a replacement character. The line
        // feed itself is dropped again unless the cut character swallowed it.
        QChar *const end = m_general.appendToBuffer(out, QByteArrayView("\n", 1));
        return end > out && end[-1] == u'\n' ? end - 1 : end;
    }

    /// The fast reading met bytes it does not take: the file must be read the careful way.
    bool gaveUp() const { return m_fast && m_fast->failed(); }
    bool hasError() const { return m_general.hasError() || m_loneSurrogates; }
    bool euroSeen() const { return m_euro.euroSeen(); }

private:
    Reading m_reading;
    QStringDecoder m_general;
    LegacyEuroDecoder m_euro;
    std::optional<gb18030::Decoder> m_fast;
    bool m_utf16 = false;
    bool m_loneSurrogates = false;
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
    QChar *const start = out;
    for (qint64 at = from; at < to && !decoder.gaveUp();) {
        const qint64 got = readAt(at, chunk.get(), std::min<qint64>(to - at, room));
        if (got <= 0) {
            error = got < 0 ? fileErrorReason(errno) : tr("文件在读取过程中被截短");
            return nullptr;
        }
        out = decoder.feed(out, QByteArrayView(chunk.get(), got));
        at += got;
    }
    out = decoder.finish(out);
    decoder.replaceLoneSurrogates(start, out);
    return out;
}

/**
 * Where a second thread may start decoding: just past a CR, and past the LF
 * after it, near the middle. In GB18030 and UTF-8 a CR byte is never part of
 * another character, so both halves decode as the whole would; in UTF-16 a CR
 * is a unit of its own, looked for on the units' boundaries (one byte 0x0D may
 * be half of any character). 0 when the file is small, in another encoding, or
 * holds no CR there (a file of LF line ends only: whether a lone LF ends a line
 * is known only once all is read).
 */
qint64 splitPoint(const ReadAt &readAt, qint64 size, const TextForm &form)
{
    const bool utf16le = isUtf16Le(form.encoding);
    const bool utf16be = isUtf16Be(form.encoding);
    if (size < kTwoPartsFrom || !(isGb18030(form.encoding) || isUtf8(form.encoding) || utf16le || utf16be))
        return 0;
    QByteArray window(64 << 10, Qt::Uninitialized);
    if (utf16le || utf16be) {
        const qint64 mid = form.bomBytes + ((size / 2 - form.bomBytes) & ~qint64(1));
        const qint64 got = readAt(mid, window.data(), std::min<qint64>(window.size(), size - mid));
        const auto unitAt = [&](qint64 i) {
            const auto lo = uchar(window[i + (utf16le ? 0 : 1)]);
            const auto hi = uchar(window[i + (utf16le ? 1 : 0)]);
            return char16_t(lo | hi << 8);
        };
        for (qint64 i = 0; i + 3 < got; i += 2) {
            if (unitAt(i) == u'\r') {
                const qint64 split = mid + i + (unitAt(i + 2) == u'\n' ? 4 : 2);
                return split < size ? split : 0;
            }
        }
        return 0;
    }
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
 * back to the system. The careful reading reads all on one thread. A byte order
 * mark is passed over; in UTF-16 a last byte of half a unit is a character cut
 * off, read as U+FFFD.
 */
bool decodeFile(const ReadAt &readAt, qint64 size, const TextForm &form, Reading reading, TextBuffer &text,
                std::vector<TextPart> &parts, LoadResult &result)
{
    const qint64 split = reading == Reading::LegacyEuro ? 0 : splitPoint(readAt, size, form);
    const bool halfUnit = isUtf16(form.encoding) && (size - form.bomBytes) % 2 != 0;
    const qint64 end = halfUnit ? size - 1 : size;
    auto *const base = reinterpret_cast<QChar *>(text.data());
    // Past a byte order mark of its own, what follows is text, a second mark too;
    // without one, the decoder drops a mark the file starts with, as it always did.
    PartDecoder first(form.encoding, reading,
                      form.bomBytes > 0 ? QStringConverter::Flag::ConvertInitialBom : QStringConverter::Flag::Default);
    QString firstError;
    QChar *firstEnd = nullptr;
    // The second half: its own decoder, which keeps a byte order mark it starts with.
    PartDecoder second(form.encoding, reading, QStringConverter::Flag::ConvertInitialBom);
    QString secondError;
    QChar *secondEnd = nullptr;
    if (split > 0) {
        runBeside([&] { secondEnd = decodeRange(readAt, split, end, second, base + split, secondError); },
                  [&] { firstEnd = decodeRange(readAt, form.bomBytes, split, first, base, firstError); });
    } else {
        firstEnd = decodeRange(readAt, form.bomBytes, end, first, base, firstError);
    }
    if (!firstEnd || (split > 0 && !secondEnd)) {
        result.error = firstEnd ? secondError : firstError;
        return false;
    }
    QChar *&last = split > 0 ? secondEnd : firstEnd;
    if (halfUnit)
        *last++ = QChar::ReplacementCharacter;
    result.invalidBytes = halfUnit || first.hasError() || second.hasError() || first.gaveUp() || second.gaveUp();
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

bool hasOwnEncoding(const DataFormat &format)
{
    return !format.fileEncoding.isEmpty() && !sameEncoding(format.fileEncoding, format.encoding);
}

QString encodingDescription(const QByteArray &encoding, bool bom)
{
    if (isUtf16Le(encoding))
        return QStringLiteral("UTF-16 LE");
    if (isUtf16Be(encoding))
        return QStringLiteral("UTF-16 BE");
    if (isUtf8(encoding) && bom)
        return tr("UTF-8（带 BOM）");
    return QString::fromLatin1(encoding);
}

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
        const TextForm form = textFormOf(readAt, size, format);
        if (form.encoding.compare(format.encoding, Qt::CaseInsensitive) != 0)
            result.fileEncoding = form.encoding;
        result.otherEncoding = form.other;
        result.bom = form.bomBytes > 0;
        TextBuffer text(std::size_t(size) + 16);
        std::vector<TextPart> parts;
        const bool gb18030 = isGb18030(form.encoding);
        if (!decodeFile(readAt, size, form, gb18030 ? Reading::Fast : Reading::General, text, parts, result)) {
            result.status = LoadResult::Status::Failed;
            return;
        }
        if (result.invalidBytes && gb18030) {
            // Maybe only the legacy "€": read once more, the careful way. Files
            // without damage never pay for it.
            text.setSize(0);
            if (!decodeFile(readAt, size, form, Reading::LegacyEuro, text, parts, result)) {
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
    struct stat st {
    };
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
    DataFileWriter(QIODevice &out, const DataFormat &format, QString *error, ContentHasher *hasher)
        : m_out(out)
        , m_encoder(format.written().constData())
        , m_format(format)
        , m_error(error)
        , m_hasher(hasher)
    { }

    bool encodingValid()
    {
        if (m_encoder.isValid())
            return true;
        setError(m_error, tr("不支持的文字编码：%1").arg(QString::fromLatin1(m_format.written())));
        return false;
    }

    /// Writes the byte order mark the file had, where it had one; false once
    /// something failed.
    bool writeByteOrderMark()
    {
        if (!m_format.bom)
            return true;
        const QByteArray &encoding = m_format.written();
        if (isUtf8(encoding))
            return write("\xEF\xBB\xBF");
        if (isUtf16Le(encoding))
            return write("\xFF\xFE");
        if (isUtf16Be(encoding))
            return write("\xFE\xFF");
        return true;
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
        } else if (m_hasher) {
            m_hasher->add(bytes.data(), bytes.size());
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
                QStringEncoder probe(m_format.written().constData());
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
                                 QString::fromLatin1(m_format.written())));
                    return;
                }
                i += length;
            }
        }
        setError(m_error, tr("有字符无法用 %1 编码保存").arg(QString::fromLatin1(m_format.written())));
    }

    QIODevice &m_out;
    QStringEncoder m_encoder;
    DataFormat m_format;
    QString *m_error;
    ContentHasher *m_hasher;
    QString m_block;
    qsizetype m_blockFirstRow = 0;
    bool m_ok = true;
};

} // namespace

bool WriteDataSnapshot(const TableSnapshot &rows, QIODevice &out, const DataFormat &format, QString *error,
                       ContentHasher *hasher)
{
    DataFileWriter writer(out, format, error, hasher);
    if (!writer.encodingValid())
        return false;
    try {
        if (!writer.writeByteOrderMark())
            return false;
        if (isGb18030(format.written()))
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

bool SaveDataSnapshot(const TableSnapshot &rows, const QString &path, const DataFormat &format, QString *error,
                      SaveCheck *check)
{
    if (!isEncodingSupported(format.written())) {
        setError(error, tr("不支持的文字编码：%1").arg(QString::fromLatin1(format.written())));
        return false;
    }
    // Unbuffered: a write that the system cuts short (a full disk, a file-size
    // limit) must be seen as it happens. Buffered, a small file would be written
    // only by commit(), which takes a short write for success and keeps a cut file.
    // A new file is the owner's alone; one it replaces keeps its mode and owner.
    // Links are followed as the load follows them: QSaveFile's own following reads
    // a relative link's ".." by the names alone, and past a linked folder it would
    // write another file than the one read.
    const LinkTarget target = followLinks(path);
    if (!target.ok()) {
        setError(error, target.error);
        return false;
    }
    QSaveFile file(target.path);
    if (!openSaveFile(file, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int err = errno;
        const QFileInfo existing(target.path);
        if (existing.exists() && existing.isFile() && !existing.isWritable())
            setError(error, tr("文件是只读的，或者没有写入它的权限"));
        else if (existing.isDir()) // QSaveFile leaves errno as its own look for the file left it
            setError(error, fileErrorReason(EISDIR));
        else
            setError(error, fileErrorReason(err, file.errorString()));
        return false;
    }
    ContentHasher hasher;
    if (!WriteDataSnapshot(rows, file, format, error, check ? &hasher : nullptr)) {
        file.cancelWriting();
        return false;
    }
    FileIdentity written;
    if (check) {
        written = identityOfOpenFile(int(file.handle()));
        // As late as can be: what changes the old file after this is lost to the
        // rename, which follows at once.
        QString why;
        if (check->beforeReplace && !check->beforeReplace(&why)) {
            file.cancelWriting();
            check->refused = true;
            setError(error, why);
            return false;
        }
    }
    if (!file.commit()) {
        setError(error, tr("写入失败：%1").arg(fileErrorReason(errno, file.errorString())));
        return false;
    }
    if (check) {
        // The rename changed the file's change time. Another file in its place
        // already is not ours: its identity then differs from the one kept here.
        const FileIdentity now = identityOf(path);
        check->written.identity = now.sameFile(written) && now.size == written.size ? now : written;
        check->written.hash = hasher.result();
    }
    return true;
}

bool SaveDataFile(const CustomerTable &table, const QString &path, const DataFormat &format, QString *error,
                  SaveCheck *check)
{
    try {
        return SaveDataSnapshot(table.snapshot(), path, format, error, check);
    } catch (const std::bad_alloc &) {
        // Not even room for the snapshot: the file stays as it was, and says why.
        setError(error, tr("内存不足，无法保存"));
        return false;
    }
}

} // namespace store
