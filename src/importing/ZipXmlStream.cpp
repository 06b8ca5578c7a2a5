// Incremental XML over a zip entry.
#include "importing/ZipXmlStream.h"

#include <QCoreApplication>

namespace importing {

namespace {

// A free function has no tr() of its own class, so the translation context is named here by hand.
QString tr(const char *text)
{
    return QCoreApplication::translate("ZipXmlStream", text);
}

constexpr qint64 kChunkBytes = 256 * 1024;

} // namespace

// Everything left from an earlier entry is reset before the zip is asked for the new one, so one
// stream can read several entries in turn. Clearing m_error matters most: next() refuses to go on
// while it is set.
bool ZipXmlStream::open(const QString &name)
{
    m_name = name;
    m_error.clear();
    m_xml.clear();
    m_entryEnded = false;
    m_fedSinceToken = 0;
    if (!m_zip.openEntry(name)) {
        m_error = m_zip.error();
        return false;
    }
    m_chunk.resize(kChunkBytes);
    return true;
}

// Hands the parser one more chunk. A read of 0 bytes is no fault here: it only sets m_entryEnded,
// and next() then decides whether the XML was complete.
bool ZipXmlStream::feed()
{
    const qint64 got = m_zip.read(m_chunk.data(), m_chunk.size());
    if (got < 0) {
        m_error = m_zip.error();
        return false;
    }
    if (got == 0) {
        m_entryEnded = true;
        return true;
    }
    m_fedSinceToken += got;
    // The count grows with each chunk and next() sets it back to 0 at each token. With full chunks
    // of 256 KB, 64 in a row without a token make exactly 16 MB and pass; the 65th is refused.
    if (m_fedSinceToken > kMaxTokenBytes) {
        m_error = tr("文件中的“%1”部分有一段连续的内容超过 16 MB（一个格子的文字最多 1 MB），不像是正常的表格，"
                     "已停止读取。")
                      .arg(m_name);
        m_zip.closeEntry();
        return false;
    }
    // The parser gets its own copy of the bytes, as the next read overwrites m_chunk.
    m_xml.addData(QByteArray(m_chunk.constData(), got));
    return true;
}

bool ZipXmlStream::next()
{
    // A fault sticks until the next open().
    if (!m_error.isEmpty())
        return false;
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // Running out of input is the parser's normal state between chunks: it is fed and
            // asked again, and resumes where it stopped. Once the entry has ended, the same error
            // means that the XML is cut short.
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_entryEnded) {
                if (!feed())
                    return false;
                continue;
            }
            m_error = m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
                ? tr("文件已损坏：其中的“%1”部分不完整。").arg(m_name)
                : tr("文件已损坏：其中的“%1”部分在第 %2 行有错误（%3）。")
                      .arg(m_name)
                      .arg(m_xml.lineNumber())
                      .arg(m_xml.errorString());
            return false;
        }
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            // Sheets never carry a DTD; one that does could define entities that
            // expand to gigabytes or reach outside the file.
            m_error = tr("文件中的“%1”部分带有 DTD 声明，这不是正常的表格文件，为安全起见拒绝读取。").arg(m_name);
            return false;
        }
        m_fedSinceToken = 0;
        // False with an empty error() is how callers tell the end of the document from a fault.
        if (token == QXmlStreamReader::EndDocument)
            return false;
        return true;
    }
}

// Walks the tokens up to the matching end tag, with depth 1 standing for the element just started.
// For <si><r><t>ab</t></r><rPh><t>x</t></rPh></si> the result is "ab".
bool ZipXmlStream::readText(QString &text, qsizetype maxChars)
{
    text.resize(0);
    // Rich text comes as runs, each with its <t>; the phonetic guides (<rPh>)
    // are not part of what the cell shows, nor is the layout space between runs.
    const bool ownText = m_xml.name() == u"v" || m_xml.name() == u"t";
    bool inText = false;
    for (int depth = 1; depth > 0;) {
        if (!next()) {
            if (m_error.isEmpty())
                m_error = tr("文件已损坏：其中的“%1”部分不完整。").arg(m_name);
            return false;
        }
        if (m_xml.isStartElement()) {
            // skipElement() consumes the end tag of <rPh> too, so depth must not count this
            // element at all.
            if (m_xml.name() == u"rPh") {
                if (!skipElement())
                    return false;
                continue;
            }
            ++depth;
            inText = m_xml.name() == u"t";
        } else if (m_xml.isEndElement()) {
            --depth;
            inText = false;
        } else if (m_xml.isCharacters() && (inText || (depth == 1 && ownText))) {
            // Appended, not assigned: the text may come in several runs or tokens, and the limit
            // applies to their sum.
            text += m_xml.text();
            if (text.size() > maxChars) {
                m_error = tr("文件中的“%1”部分有一个格子的文字超过 1 MB，不像是正常的表格。").arg(m_name);
                return false;
            }
        }
    }
    return true;
}

// An empty element such as <b/> still gives a start and an end token, so depth comes back to 0
// exactly at the end of the element to skip. The tokens pass through next(), so its limits hold
// for skipped content as well.
bool ZipXmlStream::skipElement()
{
    for (int depth = 1; depth > 0;) {
        if (!next()) {
            if (m_error.isEmpty())
                m_error = tr("文件已损坏：其中的“%1”部分不完整。").arg(m_name);
            return false;
        }
        if (m_xml.isStartElement())
            ++depth;
        else if (m_xml.isEndElement())
            --depth;
    }
    return true;
}

} // namespace importing
