// Row keys: built from folded characters and every reading, so that a row whose
// key lacks a bit a query needs can never match it.
#include "find/RowKey.h"

#include "pinyin/Readings.h"

namespace find {

namespace {

bool isLetter(char16_t c)
{
    return c >= u'a' && c <= u'z';
}

// Letters take bits 0 to 25, digits and every other character share the rest.
std::uint32_t unitBit(char16_t c)
{
    if (isLetter(c))
        return 1u << (c - u'a');
    return 1u << (26 + c % 6);
}

std::uint32_t hanBit(char16_t c)
{
    return 1u << ((c * 2654435761u) >> 27);
}

std::uint32_t lettersOf(QLatin1StringView syllable)
{
    std::uint32_t bits = 0;
    for (const char c : syllable)
        bits |= 1u << (c - 'a');
    return bits;
}

} // namespace

std::array<QStringView, 5> searchedCells(QStringView line)
{
    std::array<QStringView, 5> cells;
    qsizetype start = line.indexOf(u'\t');
    for (std::size_t i = 0; i < cells.size() && start >= 0; ++i) {
        const qsizetype end = line.indexOf(u'\t', start + 1);
        cells[i] = line.sliced(start + 1, (end < 0 ? line.size() : end) - start - 1);
        start = end;
    }
    return cells;
}

RowKey RowKey::ofLine(QStringView line)
{
    RowKey key {0, 0, 0};
    const auto cells = searchedCells(line);
    for (std::size_t n = 0; n < cells.size(); ++n) {
        for (const QChar unit : cells[n]) {
            const char16_t c = pinyin::fold(unit.unicode());
            if (!pinyin::isHan(c)) {
                key.units |= unitBit(c);
                if (isLetter(c))
                    key.starts |= unitBit(c);
                continue;
            }
            key.hanUnits |= hanBit(c);
            key.starts |= pinyin::initialsOf(c);
            for (int r = 0; r < pinyin::readingCount(c); ++r)
                key.units |= lettersOf(pinyin::reading(c, r));
        }
    }
    // A surname's own readings count at the start of the nickname.
    QString head;
    for (const QChar unit : cells[0].first(std::min<qsizetype>(2, cells[0].size())))
        head += QChar(pinyin::fold(unit.unicode()));
    const pinyin::SurnameReadings surname = pinyin::surnameAt(head);
    for (int i = 0; i < surname.length; ++i) {
        key.units |= lettersOf(surname.syllables[i]);
        key.starts |= lettersOf(surname.syllables[i].first(1));
    }
    return key;
}

QueryKey::QueryKey(const pinyin::Query &query)
{
    const QString &units = query.units();
    for (const QChar unit : units) {
        const char16_t c = unit.unicode();
        if (pinyin::isHan(c))
            m_hanUnits |= hanBit(c);
        else
            m_units |= unitBit(c);
    }
    if (!units.isEmpty() && isLetter(units[0].unicode()))
        m_starts = unitBit(units[0].unicode());
}

} // namespace find
