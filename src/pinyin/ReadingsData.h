// The readings table that make_readings writes at build time.
#pragma once

#include <QtGlobal>

namespace pinyin::data {

extern const int kSyllableCount;
extern const char *const kSyllables[];
extern const unsigned char kSyllableLengths[];
extern const quint32 kCharReadings[];
extern const quint16 kReadingList[];
extern const int kSimplifiedCount;
extern const char16_t kSimplified[][2];

} // namespace pinyin::data
