// The Mandarin readings of Chinese characters, without tones, and how a
// character is folded before it is compared.
#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <cstdint>

namespace pinyin {

/// A character of the readings table (CJK Unified Ideographs and Extension A).
bool isHan(char16_t c);

/// How many readings `c` has (0 for a character outside the table).
int readingCount(char16_t c);
/// Reading `i` of `c`, in lower-case letters ("zhang"; ü as "v" and as "u").
QLatin1StringView reading(char16_t c, int i);
/// Bit n is set when a reading of `c` starts with letter 'a' + n.
std::uint32_t initialsOf(char16_t c);

/// The simplified form of a traditional character; any other character as it is.
char16_t simplified(char16_t c);

/// One character as the matcher compares it: full-width forms as half-width,
/// letters without case, traditional characters as simplified.
char16_t fold(char16_t c);

/// The readings a nickname's first characters have as a surname ("曾" zeng, "尉迟"
/// yu chi), on top of their ordinary readings. `nickname` is folded.
struct SurnameReadings {
    int length = 0; // characters of the surname, 0 when the nickname starts with none
    QLatin1StringView syllables[2];
};
SurnameReadings surnameAt(QStringView nickname);

} // namespace pinyin
