// The Mandarin readings of Chinese characters, without tones, and how a
// character is folded before it is compared.
#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <cstddef>
#include <cstdint>

namespace pinyin {

namespace detail {
inline constexpr char16_t kExtAFirst = 0x3400, kExtALast = 0x4DBF;
inline constexpr char16_t kMainFirst = 0x4E00, kMainLast = 0x9FFF;
inline constexpr std::size_t kExtASize = kExtALast - kExtAFirst + 1;
inline constexpr std::size_t kTableSize = kExtASize + (kMainLast - kMainFirst + 1);
// Per character of the table: the first letters of its readings, its simplified form.
struct Lookups {
    std::uint32_t initials[kTableSize];
    char16_t simplified[kTableSize];
};
extern const Lookups &lookups;
inline std::size_t slotOf(char16_t c)
{
    return c <= kExtALast ? std::size_t(c - kExtAFirst) : kExtASize + std::size_t(c - kMainFirst);
}
char16_t foldOther(char16_t c);
} // namespace detail

/// A character of the readings table (CJK Unified Ideographs and Extension A).
inline bool isHan(char16_t c)
{
    return (c >= detail::kExtAFirst && c <= detail::kExtALast) || (c >= detail::kMainFirst && c <= detail::kMainLast);
}

/// How many readings `c` has (0 for a character outside the table).
int readingCount(char16_t c);
/// Reading `i` of `c`, in lower-case letters ("zhang"; ü as "v" and as "u").
QLatin1StringView reading(char16_t c, int i);
namespace detail {
// Beside the initials' bits: the character begins a surname of our table.
inline constexpr std::uint32_t kSurnameBit = 1u << 31;
inline constexpr std::uint32_t kLetterBits = (1u << 26) - 1;
} // namespace detail

/// Bit n is set when a reading of `c` starts with letter 'a' + n.
inline std::uint32_t initialsOf(char16_t c)
{
    return isHan(c) ? detail::lookups.initials[detail::slotOf(c)] & detail::kLetterBits : 0;
}

/// Whether a nickname that starts with `c` (folded) may start with a surname of
/// our table: a cheap look before surnameAt().
inline bool maySurname(char16_t c)
{
    return isHan(c) && (detail::lookups.initials[detail::slotOf(c)] & detail::kSurnameBit);
}

/// The simplified form of a traditional character; any other character as it is.
inline char16_t simplified(char16_t c)
{
    return isHan(c) ? detail::lookups.simplified[detail::slotOf(c)] : c;
}

/// One character as the matcher compares it: full-width forms as half-width,
/// letters without case, traditional characters as simplified.
inline char16_t fold(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    if (isHan(c))
        return detail::lookups.simplified[detail::slotOf(c)];
    return detail::foldOther(c);
}

/// The readings a nickname's first characters have as a surname ("曾" zeng, "尉迟"
/// yu chi), on top of their ordinary readings. `nickname` is folded.
struct SurnameReadings {
    int length = 0; // characters of the surname, 0 when the nickname starts with none
    QLatin1StringView syllables[2];
};
SurnameReadings surnameAt(QStringView nickname);

} // namespace pinyin
