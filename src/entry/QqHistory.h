// The QQ numbers recently confirmed in the add dialog, and their file "qqhao.ini".
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace entry {

/// Most recent first. Confirming keeps at most 20 entries; a longer file is
/// accepted as it is.
class QqHistory final
{
public:
    static constexpr int kCapacity = 20;
    /// What is read of a file: its first megabyte, entries of up to 100 characters,
    /// at most 1,000 of them.
    static constexpr qint64 kMaxFileBytes = 1 << 20;
    static constexpr qsizetype kMaxLineChars = 100;
    static constexpr qsizetype kMaxEntries = 1000;

    QqHistory() = default;
    explicit QqHistory(QStringList entries)
        : m_entries(std::move(entries))
    { }

    const QStringList &entries() const { return m_entries; }

    /// The line as the history keeps it: blanks, digits, points and minus signs
    /// before a digit stay; runs of blanks shrink to one; the ends are trimmed.
    static QString filterLine(QStringView line);

    /// Moves `number` to the front (the first equal entry is taken out), then drops
    /// the entry at position 21 if there is one.
    void confirm(const QString &number);

    /// The first entry that begins with `typed`, or an empty text.
    QString completionFor(QStringView typed) const;

    /// Reads the file; a missing file gives an empty history and counts as success,
    /// and what is not a regular file (a pipe would block) is refused.
    bool load(const QString &path, const QByteArray &encoding, QString *error);
    /// Writes every entry, each ended by CR LF.
    bool save(const QString &path, const QByteArray &encoding, QString *error) const;

private:
    QStringList m_entries;
};

} // namespace entry
