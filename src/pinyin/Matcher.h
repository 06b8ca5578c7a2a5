// Finds a typed query in a text by its characters or by their pinyin: "zs",
// "zhangs", "zsan" and "zhangsan" all find 张三.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace pinyin {

/// How well a text matches, best first.
enum class Rank : std::uint8_t {
    Whole, // the query is the whole text
    Prefix, // the text starts with it
    Initials, // elsewhere, one letter per character ("zs" in 老张三)
    Elsewhere,
    None,
};

/// Where a query matched: the characters it covers, in UTF-16 units of the text.
struct Match {
    Rank rank = Rank::None;
    qsizetype start = 0;
    qsizetype length = 0;
    explicit operator bool() const { return rank != Rank::None; }
};

/// A query as typed into the filter box, folded once for all the texts it meets.
class Query final
{
public:
    Query() = default;
    explicit Query(QStringView typed);

    bool isEmpty() const { return m_units.isEmpty(); }
    /// The folded units: letters in lower case, half-width, simplified characters.
    const QString &units() const { return m_units; }
    /// Every text this query matches, `shorter` matches too: it is this query
    /// with characters taken off its end. A filter then narrows the last result.
    bool narrows(const Query &shorter) const;

private:
    QString m_units;
};

enum class TextKind {
    Plain,
    Nickname, // its first characters are read as a surname, too
};

/**
 * The best place where `query` matches `text`. A text character matches a query
 * unit that folds to the same character; a Chinese character also matches the
 * start of any of its readings, so a run of characters matches full syllables,
 * initials or any mix of them. A match starts at a character, never inside a
 * syllable. An empty query matches nothing.
 */
Match match(const Query &query, QStringView text, TextKind kind = TextKind::Plain);

/**
 * The best place where `query` matches `text`, when it ranks better than
 * `than`; none otherwise. A caller that holds a match of another text ranked
 * `than` learns whether this text beats it, reading as little as it can: a
 * text longer than the query is never matched whole, and a match better than
 * one at a later character can start only at the first.
 */
Match matchBetter(const Query &query, QStringView text, TextKind kind, Rank than);

} // namespace pinyin
