// Row keys: built from folded characters and every reading, so that a row whose
// key lacks a bit a query needs can never match it.
#include "find/RowKey.h"

#include "pinyin/Readings.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace find {

namespace {

bool isLetter(char16_t c)
{
    return c >= u'a' && c <= u'z';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Takes lowercase a to z only: any other character would shift by a wrong or negative count.
std::uint64_t lettersOf(QLatin1StringView syllable)
{
    std::uint64_t bits = 0;
    for (const char c : syllable)
        bits |= 1ull << (c - 'a');
    return bits;
}

void addCell(RowKey &key, QStringView cell)
{
    if (cell.size() == 1)
        key.units |= RowKey::kOneCharacterCell;
    // Each unit is folded once: the look-ahead of one turn becomes the current unit of the next.
    // Past the cell's end it is a null unit, so no digit pair spans two cells.
    char16_t next = cell.isEmpty() ? u'\0' : pinyin::fold(cell[0].unicode());
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const char16_t c = next;
        next = i + 1 < cell.size() ? pinyin::fold(cell[i + 1].unicode()) : u'\0';
        key.more |= moreBit(c, next);
        const std::uint64_t bit = unitBit(c);
        key.units |= bit;
        (i == 0 ? key.prefix : key.elsewhere) |= bit;
        if (!pinyin::isHan(c))
            continue;
        (i == 0 ? key.prefix : key.initials) |= pinyin::initialsOf(c);
        // A query may spell out any reading, so the letters of all of them count.
        for (int r = 0; r < pinyin::readingCount(c); ++r)
            key.units |= lettersOf(pinyin::reading(c, r));
    }
}

} // namespace

// Letters take bits 0 to 25 and digits 26 to 35, one each: 'c' is bit 2, '7' bit 33. All other
// units share bits 36 to 62 by hash, so a set bit there does not prove the character is present; a
// clear one proves it is absent.
std::uint64_t unitBit(char16_t c)
{
    if (isLetter(c))
        return 1ull << (c - u'a');
    if (isDigit(c))
        return 1ull << (26 + (c - u'0'));
    return 1ull << (36 + (c * 2654435761u) % 27);
}

// Digit pairs hash into the low 32 bits, units that are neither letter nor digit into the high 32;
// the shift by 27 keeps five bits of the product. "12" gives bit 8. A letter, or a digit with no
// digit after it, adds nothing.
std::uint64_t moreBit(char16_t unit, char16_t next)
{
    if (isDigit(unit))
        return isDigit(next) ? 1ull << ((std::uint32_t((unit - u'0') * 10 + (next - u'0')) * 0x85EBCA6Bu) >> 27) : 0;
    if (isLetter(unit))
        return 0;
    return 1ull << (32 + ((std::uint32_t(unit) * 0x85EBCA6Bu) >> 27));
}

// The text before the first tab is skipped. For "x", tab, "ab", tab, "c" the tabs are at 1 and 4,
// giving "ab" and "c"; the other three cells stay empty.
std::array<QStringView, 5> searchedCells(QStringView line)
{
    std::array<QStringView, 5> cells;
    const char16_t *const units = line.utf16();
    const qsizetype size = line.size();
    qsizetype start = nextTab(units, 0, size);
    for (std::size_t i = 0; i < cells.size() && start < size; ++i) {
        const qsizetype end = nextTab(units, start + 1, size);
        cells[i] = line.sliced(start + 1, end - start - 1);
        start = end;
    }
    return cells;
}

RowKey RowKey::ofLine(QStringView line)
{
    RowKey key {0, 0, 0, 0, 0};
    const auto cells = searchedCells(line);
    for (const QStringView cell : cells)
        addCell(key, cell);
    // A surname's own readings count at the start of the nickname.
    QString head;
    for (const QChar unit : cells[0].first(std::min<qsizetype>(2, cells[0].size())))
        head += QChar(pinyin::fold(unit.unicode()));
    const pinyin::SurnameReadings surname = pinyin::surnameAt(head);
    for (int i = 0; i < surname.length; ++i) {
        // Added to the bits addCell() set, so the characters' ordinary readings still pass.
        key.units |= lettersOf(surname.syllables[i]);
        (i == 0 ? key.prefix : key.initials) |= lettersOf(surname.syllables[i].first(1));
    }
    return key;
}

// Uses the same bit functions as the row keys; the two must change together, or matching rows
// would be filtered out.
QueryKey::QueryKey(const pinyin::Query &query)
{
    const QString &units = query.units();
    for (qsizetype i = 0; i < units.size(); ++i) {
        m_units |= unitBit(units[i].unicode());
        // A pair of digits only when both are the query's: a last digit may go on
        // in the text with any digit.
        m_more |= moreBit(units[i].unicode(), i + 1 < units.size() ? units[i + 1].unicode() : u'\0');
    }
    if (units.isEmpty())
        return;
    const char16_t first = units[0].unicode();
    m_first = unitBit(first);
    // Only a letter or digit has a bit of its own, so only then can the key stand for the
    // character itself.
    m_exactOne = units.size() == 1 && (isLetter(first) || isDigit(first));
}

} // namespace find
