// GB18030 tables and the fast paths over them.
#include "store/Gb18030.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace store::gb18030 {

namespace {

// Two-byte characters: a first byte 0x81 to 0xFE, a second 0x40 to 0xFE but 0x7F.
constexpr int kLeads = 0xFE - 0x81 + 1;
constexpr int kTrailSlots = 0xFE - 0x40 + 1;
// Four-byte characters of the basic plane: 81 30 81 30 to 84 31 A4 39, in a row.
constexpr int kFourByteBmp = 39420;
// Four-byte characters past the basic plane start at 90 30 81 30, in a row.
constexpr int kSupplementaryStart = (0x90 - 0x81) * 12600;

constexpr bool isTrail2(unsigned b)
{
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

constexpr bool isDigit(unsigned b)
{
    return b >= 0x30 && b <= 0x39;
}

/// The place of a four-byte code among all of them, from 81 30 81 30.
constexpr int fourByteIndex(const unsigned char *s)
{
    return ((s[0] - 0x81) * 10 + (s[1] - 0x30)) * 1260 + (s[2] - 0x81) * 10 + (s[3] - 0x30);
}

} // namespace

struct DecodeTables {
    std::array<char16_t, kLeads * kTrailSlots> twoByte {}; // 0: no character
    std::array<char16_t, kFourByteBmp> fourByte {}; // 0: no character
};

namespace {

struct EncodeTable {
    // Per unit of the basic plane: its bytes, the first in the highest place
    // (a value under 0x100 is one byte, under 0x10000 two, else four); 0: none.
    std::array<quint32, 0x10000> code {};
};

/**
 * Decodes the codes in `bytes`, each `width` bytes long, into `into`: in one go
 * when every code gives one unit without error, else one code at a time, a code
 * the converter refuses staying 0.
 */
template<std::size_t N> void decodeAll(const QByteArray &bytes, int width, std::array<char16_t, N> &into)
{
    QStringDecoder decoder("GB18030");
    const QString all = decoder.decode(bytes);
    if (!decoder.hasError() && std::size_t(all.size()) == N) {
        std::memcpy(into.data(), all.constData(), N * sizeof(char16_t));
        return;
    }
    for (std::size_t i = 0; i < N; ++i) {
        decoder.resetState();
        const QString one = decoder.decode(QByteArrayView(bytes.constData() + i * width, width));
        if (!decoder.hasError() && one.size() == 1)
            into[i] = one.at(0).unicode();
    }
}

quint32 packed(const char *bytes, int length)
{
    quint32 value = 0;
    for (int i = 0; i < length; ++i)
        value = value << 8 | quint32(uchar(bytes[i]));
    return value;
}

int codeLength(const char *at, const char *end)
{
    if (uchar(at[0]) < 0x80)
        return 1;
    return end - at >= 4 && isDigit(uchar(at[1])) ? 4 : 2;
}

std::unique_ptr<EncodeTable> buildEncodeTable()
{
    auto t = std::make_unique<EncodeTable>();
    QString units;
    for (char32_t c = 0x80; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            units += QChar(char16_t(c));
    QStringEncoder encoder("GB18030");
    const QByteArray all = encoder.encode(units);
    // Split the output by the codes' own lengths; if it does not come out even,
    // ask one unit at a time.
    const char *at = all.constData();
    const char *const end = at + all.size();
    qsizetype i = 0;
    for (; at < end && i < units.size(); ++i) {
        const int length = codeLength(at, end);
        t->code[units.at(i).unicode()] = packed(at, length);
        at += length;
    }
    if (encoder.hasError() || at != end || i != units.size()) {
        for (const QChar unit : std::as_const(units)) {
            encoder.resetState();
            const QByteArray one = encoder.encode(QStringView(&unit, 1));
            const bool whole
                = !one.isEmpty() && codeLength(one.constData(), one.constData() + one.size()) == one.size();
            t->code[unit.unicode()] = !encoder.hasError() && whole ? packed(one.constData(), int(one.size())) : 0;
        }
    }
    for (char16_t c = 0; c < 0x80; ++c)
        t->code[c] = c;
    return t;
}

std::shared_ptr<const DecodeTables> buildDecodeTables()
{
    auto t = std::make_shared<DecodeTables>();
    QByteArray two;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            two.append(char(lead)).append(char(trail == 0x7F ? 0x40 : trail));
    decodeAll(two, 2, t->twoByte);
    for (int lead = 0; lead < kLeads; ++lead)
        t->twoByte[std::size_t(lead * kTrailSlots + 0x7F - 0x40)] = 0;

    QByteArray four;
    four.reserve(kFourByteBmp * 4);
    for (int i = 0; i < kFourByteBmp; ++i)
        four.append(char(0x81 + i / 12600))
            .append(char(0x30 + i / 1260 % 10))
            .append(char(0x81 + i / 10 % 126))
            .append(char(0x30 + i % 10));
    decodeAll(four, 4, t->fourByte);
    return t;
}

/// The decoding tables, kept while a decoder holds them: a load is rare, and the
/// memory is the customers'.
std::shared_ptr<const DecodeTables> decodeTables()
{
    static std::mutex mutex;
    static std::weak_ptr<const DecodeTables> kept;
    const std::lock_guard lock(mutex);
    std::shared_ptr<const DecodeTables> tables = kept.lock();
    if (!tables) {
        tables = buildDecodeTables();
        kept = tables;
    }
    return tables;
}

const EncodeTable &encodeTable()
{
    static const std::unique_ptr<EncodeTable> built = buildEncodeTable();
    return *built;
}

/**
 * Decodes the character `s` starts with, `available` bytes being there: how
 * many bytes it took, 0 when it needs more than there are, -1 when the bytes
 * are no character.
 */
inline int decodeOne(const DecodeTables &t, const unsigned char *s, std::ptrdiff_t available, char16_t *&out)
{
    const unsigned lead = s[0];
    if (lead < 0x80) {
        *out++ = char16_t(lead);
        return 1;
    }
    if (lead == 0x80 || lead == 0xFF)
        return -1;
    if (available < 2)
        return 0;
    if (isTrail2(s[1])) {
        const char16_t unit = t.twoByte[std::size_t((lead - 0x81) * kTrailSlots + (s[1] - 0x40))];
        if (!unit)
            return -1;
        *out++ = unit;
        return 2;
    }
    if (!isDigit(s[1]))
        return -1;
    if (available < 4)
        return 0;
    if (s[2] < 0x81 || s[2] == 0xFF || !isDigit(s[3]))
        return -1;
    const int index = fourByteIndex(s);
    if (index < kFourByteBmp) {
        const char16_t unit = t.fourByte[std::size_t(index)];
        if (!unit)
            return -1;
        *out++ = unit;
        return 4;
    }
    const int beyond = index - kSupplementaryStart;
    if (beyond < 0 || beyond >= 0x100000)
        return -1;
    *out++ = char16_t(0xD800 + (beyond >> 10));
    *out++ = char16_t(0xDC00 + (beyond & 0x3FF));
    return 4;
}

} // namespace

Decoder::Decoder()
    : m_tables(decodeTables())
{ }

Decoder::~Decoder() = default;

char16_t *Decoder::decode(const char *bytes, std::size_t size, char16_t *out)
{
    const DecodeTables &t = *m_tables;
    auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *const end = p + size;
    while (m_carried > 0 && !m_failed && p < end) {
        // A character begun at the end of the last piece.
        m_carry[m_carried++] = *p++;
        const int took = decodeOne(t, m_carry, m_carried, out);
        if (took < 0)
            m_failed = true;
        else if (took > 0)
            m_carried = 0;
    }
    while (p < end && !m_failed) {
#if defined(__SSE2__)
        // Sixteen bytes at a time widened to sixteen units, kept as far as they
        // are ASCII. The units past that are written over next: the text has room,
        // as a unit never lies further on than its byte.
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
            const int high = _mm_movemask_epi8(v);
            const int ascii = high ? std::countr_zero(unsigned(high)) : 16;
            p += ascii;
            out += ascii;
            if (high)
                break;
        }
        if (p == end)
            break;
#endif
        // A run of two-byte characters, the common Chinese text.
        while (end - p >= 2 && p[0] >= 0x81 && p[0] != 0xFF && isTrail2(p[1])) {
            const char16_t unit = t.twoByte[std::size_t((p[0] - 0x81) * kTrailSlots + (p[1] - 0x40))];
            if (!unit)
                break;
            *out++ = unit;
            p += 2;
        }
        if (p == end)
            break;
        const int took = decodeOne(t, p, end - p, out);
        if (took < 0) {
            m_failed = true;
        } else if (took == 0) {
            m_carried = int(end - p);
            std::memcpy(m_carry, p, std::size_t(m_carried));
            p = end;
        } else {
            p += took;
        }
    }
    return out;
}

void Decoder::finish()
{
    if (m_carried > 0)
        m_failed = true;
    m_carried = 0;
}

char *encode(QStringView text, char *out, bool legacyEuro)
{
    const EncodeTable &t = encodeTable();
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
#if defined(__SSE2__)
        // Eight units at a time narrowed to eight bytes, kept as far as they are
        // ASCII; the bytes past that are written over next.
        while (end - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(v, v));
            const __m128i high = _mm_and_si128(v, _mm_set1_epi16(short(0xFF80)));
            const unsigned ascii = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())));
            const int units = std::countr_one(ascii) / 2;
            p += units;
            out += units;
            if (units < 8)
                break;
        }
        if (p == end)
            break;
#endif
        // A run of characters of two bytes, the common Chinese text.
        for (; p < end; ++p) {
            const quint32 code = t.code[*p];
            if (code < 0x8100 || code > 0xFFFF || (legacyEuro && *p == u'\u20AC'))
                break;
            out[0] = char(code >> 8);
            out[1] = char(code);
            out += 2;
        }
        if (p == end)
            break;
        const char16_t unit = *p++;
        if (unit < 0x80) {
            *out++ = char(unit);
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (unit >= 0xDC00 || p == end || *p < 0xDC00 || *p > 0xDFFF)
                return nullptr;
            int beyond = ((unit - 0xD800) << 10 | (*p++ - 0xDC00));
            out[3] = char(0x30 + beyond % 10);
            beyond /= 10;
            out[2] = char(0x81 + beyond % 126);
            beyond /= 126;
            out[1] = char(0x30 + beyond % 10);
            out[0] = char(0x90 + beyond / 10);
            out += 4;
            continue;
        }
        if (legacyEuro && unit == u'\u20AC') {
            *out++ = '\x80';
            continue;
        }
        const quint32 code = t.code[unit];
        if (code == 0)
            return nullptr;
        if (code < 0x100) {
            *out++ = char(code);
        } else if (code < 0x10000) {
            *out++ = char(code >> 8);
            *out++ = char(code);
        } else {
            *out++ = char(code >> 24);
            *out++ = char(code >> 16);
            *out++ = char(code >> 8);
            *out++ = char(code);
        }
    }
    return out;
}

} // namespace store::gb18030
