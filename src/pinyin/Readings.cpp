// The readings table lookups and the surname readings of our own.
#include "pinyin/Readings.h"

#include "pinyin/ReadingsData.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace pinyin {

namespace {

using namespace detail;

quint32 entryOf(char16_t c)
{
    if (c >= kExtAFirst && c <= kExtALast)
        return data::kCharReadings[c - kExtAFirst];
    if (c >= kMainFirst && c <= kMainLast)
        return data::kCharReadings[kExtASize + (c - kMainFirst)];
    return 0;
}

// Readings a character takes as a surname that the dictionary readings lack or
// that the general readings would put first otherwise. The character is matched
// by these only at the start of a nickname, so 曾经 is not read "zengjing".
struct Surname {
    char16_t chars[2];
    const char *syllables[2];
};
// clang-format off
constexpr Surname kSurnames[] = {
    {{u'尉', u'迟'}, {"yu", "chi"}},
    {{u'万', u'俟'}, {"mo", "qi"}},
    {{u'单', u'于'}, {"chan", "yu"}},
    {{u'长', u'孙'}, {"zhang", "sun"}},
    {{u'曾', 0}, {"zeng", nullptr}},
    {{u'单', 0}, {"shan", nullptr}},
    {{u'仇', 0}, {"qiu", nullptr}},
    {{u'区', 0}, {"ou", nullptr}},
    {{u'查', 0}, {"zha", nullptr}},
    {{u'解', 0}, {"xie", nullptr}},
    {{u'朴', 0}, {"piao", nullptr}},
    {{u'盖', 0}, {"ge", nullptr}},
    {{u'缪', 0}, {"miao", nullptr}},
    {{u'覃', 0}, {"qin", nullptr}},
    {{u'翟', 0}, {"zhai", nullptr}},
    {{u'乐', 0}, {"yue", nullptr}},
    {{u'秘', 0}, {"bi", nullptr}},
    {{u'员', 0}, {"yun", nullptr}},
    {{u'种', 0}, {"chong", nullptr}},
    {{u'繁', 0}, {"po", nullptr}},
    {{u'句', 0}, {"gou", nullptr}},
    {{u'藏', 0}, {"zang", nullptr}},
    {{u'隗', 0}, {"wei", nullptr}},
    {{u'冼', 0}, {"xian", nullptr}},
    {{u'相', 0}, {"xiang", nullptr}},
    {{u'折', 0}, {"she", nullptr}},
};
// clang-format on

char16_t searchSimplified(char16_t c)
{
    const auto *first = data::kSimplified;
    const auto *last = data::kSimplified + data::kSimplifiedCount;
    const auto *it = std::lower_bound(first, last, c, [](const char16_t(&pair)[2], char16_t v) { return pair[0] < v; });
    return it != last && (*it)[0] == c ? (*it)[1] : c;
}

// What the matcher asks of every character it meets, looked up once per
// character of the table at start, so that a scan of a million rows does not
// search the tables again and again.
Lookups filledLookups; // zero until filled, before main() runs

const Lookups &makeLookups()
{
    Lookups &t = filledLookups;
    auto fill = [&t](char16_t first, char16_t last) {
        for (char32_t c = first; c <= last; ++c) {
            const char16_t ch = char16_t(c);
            const quint32 entry = entryOf(ch);
            std::uint32_t mask = 0;
            for (quint32 i = 0; i < (entry & 0xff); ++i)
                mask |= 1u << (data::kSyllables[data::kReadingList[(entry >> 8) + i]][0] - 'a');
            t.initials[slotOf(ch)] = mask;
            t.simplified[slotOf(ch)] = searchSimplified(ch);
        }
    };
    fill(kExtAFirst, kExtALast);
    fill(kMainFirst, kMainLast);
    for (const Surname &surname : kSurnames)
        t.initials[slotOf(surname.chars[0])] |= kSurnameBit;
    return t;
}

} // namespace

const Lookups &detail::lookups = makeLookups();

int readingCount(char16_t c)
{
    return int(entryOf(c) & 0xff);
}

QLatin1StringView reading(char16_t c, int i)
{
    const quint32 entry = entryOf(c);
    const quint16 id = data::kReadingList[(entry >> 8) + quint32(i)];
    return QLatin1StringView(data::kSyllables[id], qsizetype(data::kSyllableLengths[id]));
}

char16_t detail::foldOther(char16_t c)
{
    if (c >= 0xFF01 && c <= 0xFF5E) // full-width ASCII
        return fold(char16_t(c - 0xFEE0));
    if (c == 0x3000) // the ideographic blank
        return u' ';
    return QChar(c).toCaseFolded().unicode();
}

SurnameReadings surnameAt(QStringView nickname)
{
    if (nickname.isEmpty() || !maySurname(nickname[0].unicode()))
        return {};
    for (const Surname &s : kSurnames) {
        const int length = s.chars[1] ? 2 : 1;
        if (nickname.size() < length || nickname[0] != QChar(s.chars[0])
            || (length == 2 && nickname[1] != QChar(s.chars[1])))
            continue;
        SurnameReadings out;
        out.length = length;
        for (int i = 0; i < length; ++i)
            out.syllables[i] = QLatin1StringView(s.syllables[i]);
        return out;
    }
    return {};
}

} // namespace pinyin
