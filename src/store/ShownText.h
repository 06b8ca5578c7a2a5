// The part of a long text that a box or a list shows.
#pragma once

#include <QString>
#include <QStringView>

namespace store {

/**
 * `text` whole when it has at most `maxChars` characters, else its beginning with
 * "…" after it, never cutting a character in two. A cell can hold a hundred
 * megabytes (a file whose line ends were lost); laying all of it out in a window
 * would hold the program up for minutes.
 */
inline QString shownText(QStringView text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text.toString();
    qsizetype cut = maxChars;
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.first(cut) + QChar(0x2026);
}

} // namespace store
