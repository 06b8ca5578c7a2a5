// The XML of one zip entry, parsed as it is unpacked: the entry is never held
// whole. A document with a DTD is refused before any entity could be expanded.
#pragma once

#include "importing/ZipArchive.h"

#include <QByteArray>
#include <QXmlStreamReader>

namespace importing {

class ZipXmlStream final
{
    Q_DISABLE_COPY_MOVE(ZipXmlStream)

public:
    explicit ZipXmlStream(ZipArchive &zip)
        : m_zip(zip)
    { }

    /// Starts on entry `name`; false with error() set.
    bool open(const QString &name);
    /// The next token into xml(): false at the end of the document, or on a
    /// fault with error() set.
    bool next();
    QXmlStreamReader &xml() { return m_xml; }

    /// The most bytes one token may span (a start tag with its attributes, a run
    /// of text): QXmlStreamReader holds a token whole until its end has come, so
    /// a text of gigabytes without a tag in it would be held whole. A cell's text
    /// is at most a million characters, 16 MB even written as character references.
    static constexpr qint64 kMaxTokenBytes = qint64(16) << 20;
    QString error() const { return m_error; }

    /// The text of the element just started, up to its end: its own, or that
    /// of its <t> runs without phonetic guides; false on a fault, or when it
    /// would pass `maxChars`.
    bool readText(QString &text, qsizetype maxChars);
    /// Skips the element just started, up to its end.
    bool skipElement();

private:
    bool feed();

    ZipArchive &m_zip;
    QXmlStreamReader m_xml;
    QByteArray m_chunk;
    QString m_name;
    bool m_entryEnded = false;
    qint64 m_fedSinceToken = 0; ///< bytes given to the reader since it last gave a token
    QString m_error;
};

} // namespace importing
