// CSV and text tables: quotes as RFC 4180 has them, any line ends, the text
// decoded a block at a time so that no copy of the whole file is held.
#include "importing/CsvSource.h"

#include "importing/ColumnMapping.h"
#include "importing/FileProbe.h"
#include "store/FormulaGuard.h"

#include <QCoreApplication>

#include <array>

namespace importing {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CsvSource", text);
}

constexpr qint64 kBlockBytes = 1 << 20;

QChar separatorChar(Separator separator)
{
    switch (separator) {
    case Separator::Tab:
        return u'\t';
    case Separator::Semicolon:
        return u';';
    default:
        return u',';
    }
}

/// How often each candidate separator occurs outside quotes on each of the
/// first complete lines of `head`.
std::vector<std::array<int, 3>> separatorCounts(QByteArrayView head)
{
    std::vector<std::array<int, 3>> lines;
    std::array<int, 3> counts {};
    bool quoted = false;
    for (qsizetype i = 0; i < head.size() && lines.size() < 20; ++i) {
        const char c = head[i];
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\t')
            ++counts[0];
        else if (c == ',')
            ++counts[1];
        else if (c == ';')
            ++counts[2];
        else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < head.size() && head[i + 1] == '\n')
                ++i;
            lines.push_back(counts);
            counts = {};
        }
    }
    // A last line cut by the end of the sample only counts when it is all there is.
    if (lines.empty())
        lines.push_back(counts);
    return lines;
}

} // namespace

Separator CsvSource::detectSeparator(QByteArrayView head)
{
    const auto lines = separatorCounts(head);
    constexpr std::array<Separator, 3> kinds {Separator::Tab, Separator::Comma, Separator::Semicolon};
    Separator best = Separator::Comma;
    int bestScore = 0;
    int bestCount = 0;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        // The first line with the separator sets its count; a separator that
        // cuts most lines into as many cells wins, then the one that cuts more.
        const int count = lines.front()[k];
        if (count == 0)
            continue;
        int score = 0;
        for (const auto &line : lines)
            score += line[k] == count ? 1 : 0;
        if (score > bestScore || (score == bestScore && count > bestCount)) {
            best = kinds[k];
            bestScore = score;
            bestCount = count;
        }
    }
    return best;
}

CsvSource::CsvSource(std::unique_ptr<QFile> file, const OpenOptions &options, const QString &name)
    : m_file(std::move(file))
    , m_name(name.isEmpty() ? tr("表格") : name)
    , m_block(kBlockBytes, Qt::Uninitialized)
{
    m_size = m_file->size();
    const QByteArray head = m_file->peek(64 * 1024);
    m_format.encoding = options.encoding;
    if (m_format.encoding == TextEncoding::Detect) {
        m_format.encoding = guessTextEncoding(*m_file, head);
        m_format.encodingGuessed = true;
    }
    // The separators are looked for in the text: in UTF-16 a byte 0x2C may be
    // half of any character.
    const QByteArray text = headAsAsciiCompatible(head, m_format.encoding);
    m_format.separator = options.separator == Separator::Detect ? detectSeparator(text) : options.separator;
    m_separator = separatorChar(m_format.separator);
    rewind(0);
}

QStringList CsvSource::sheetNames() const
{
    return {m_name};
}

bool CsvSource::rewind(int sheet)
{
    m_error.clear();
    if (sheet != 0) {
        fail(tr("这个文件只有一个表格。"));
        return false;
    }
    if (!m_file->seek(0)) {
        fail(tr("无法从头读取文件：%1").arg(m_file->errorString()));
        return false;
    }
    m_decoder = QStringDecoder(encodingName(m_format.encoding));
    if (!m_decoder.isValid()) {
        fail(tr("无法按 %1 编码读取这个文件：这台电脑的文字转换库不认识它。")
                 .arg(QString::fromLatin1(encodingName(m_format.encoding))));
        return false;
    }
    m_buffer.clear();
    m_pos = 0;
    m_line = 1;
    m_done = 0;
    m_eof = false;
    m_records = 0;
    m_ownExport = false;
    if (!fill())
        return false;
    if (m_buffer.startsWith(QChar(0xFEFF)))
        m_pos = 1;
    return true;
}

void CsvSource::fail(const QString &text)
{
    m_error = text;
}

bool CsvSource::fill()
{
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    if (m_buffer.size() > kMaxRecordChars) {
        fail(tr("第 %1 行起的一条记录超过 1 MB，不像是表格中的一行（可能是引号没有配对）。").arg(m_line));
        return false;
    }
    const qint64 got = m_file->read(m_block.data(), m_block.size());
    if (got < 0) {
        fail(tr("读取文件失败：%1").arg(m_file->errorString()));
        return false;
    }
    m_done += got;
    if (got == 0) {
        // A character cut by the end of the file would stay in the decoder
        // unseen: a line end after it brings it out as a replacement character.
        // In UTF-16 a line end is two bytes: an odd byte left is the cut half.
        m_eof = true;
        if (m_format.encoding == TextEncoding::Utf16Le || m_format.encoding == TextEncoding::Utf16Be) {
            if (m_done % 2 != 0)
                m_buffer += QChar::ReplacementCharacter;
        } else {
            m_buffer += m_decoder.decode(QByteArrayView("\n", 1));
        }
        return true;
    }
    m_buffer += m_decoder.decode(QByteArrayView(m_block.constData(), got));
    return true;
}

bool CsvSource::next(QStringList &cells, qint64 &rowNumber)
{
    if (!m_error.isEmpty())
        return false;
    for (;;) {
        switch (parseRecord(cells, rowNumber)) {
        case Step::Row:
            // Only a file of ours had its cells guarded; in any other, an
            // apostrophe in front is the cell's own.
            if (m_records++ == 0)
                m_ownExport = ColumnMapping::isOwnExportTitleRow(cells);
            else if (m_ownExport)
                for (QString &cell : cells)
                    store::unguardFormula(cell);
            return true;
        case Step::End:
        case Step::Fault:
            return false;
        case Step::More:
            if (!fill())
                return false;
            break;
        }
    }
}

namespace {
constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
} // namespace

CsvSource::Step CsvSource::parseQuoted(qsizetype &i, qint64 &line, qint64 rowNumber, QString &cell)
{
    const QChar *data = m_buffer.constData();
    const qsizetype n = m_buffer.size();
    cell.resize(0);
    qsizetype from = ++i;
    for (;; ++i) {
        if (i >= n) {
            if (!m_eof)
                return Step::More;
            fail(tr("第 %1 行的引号直到文件末尾都没有配对。").arg(rowNumber));
            return Step::Fault;
        }
        const char16_t c = data[i].unicode();
        if (c == u'"') {
            if (i + 1 >= n && !m_eof)
                return Step::More;
            cell.append(data + from, i - from);
            from = i + 1;
            if (i + 1 < n && data[i + 1] == u'"') {
                ++i; // "" stands for one quote; the second one starts the next piece
                continue;
            }
            ++i;
            break;
        }
        if (c == kLf) {
            ++line;
        } else if (c == kCr) {
            if (i + 1 >= n && !m_eof)
                return Step::More;
            if (i + 1 >= n || data[i + 1] != kLf)
                ++line;
        } else if (c == 0) {
            fail(tr("第 %1 行有空字节（NUL），这不是一个表格文件。").arg(line));
            return Step::Fault;
        }
    }
    // Text after the closing quote (a"b"c) is kept as it stands.
    from = i;
    while (i < n && data[i] != m_separator && data[i] != kCr && data[i] != kLf && data[i].unicode() != 0)
        ++i;
    cell.append(data + from, i - from);
    return Step::Row;
}

CsvSource::Step CsvSource::parseRecord(QStringList &cells, qint64 &rowNumber)
{
    const QChar *data = m_buffer.constData();
    const qsizetype n = m_buffer.size();
    qsizetype i = m_pos;
    qint64 line = m_line;
    // Blank lines hold no customer: passed over, but counted.
    while (i < n && (data[i] == kCr || data[i] == kLf)) {
        if (data[i] == kCr && i + 1 >= n && !m_eof)
            return Step::More;
        if (data[i] == kCr && i + 1 < n && data[i + 1] == kLf)
            ++i;
        m_pos = ++i;
        m_line = ++line;
    }
    if (i >= n)
        return m_eof ? Step::End : Step::More;
    const qsizetype start = i;
    rowNumber = line;
    cells.clear();
    QString quoted;
    for (;;) {
        if (cells.size() >= kMaxColumns) {
            fail(tr("第 %1 行有超过 %2 个格子，不像是表格中的一行。").arg(rowNumber).arg(kMaxColumns));
            return Step::Fault;
        }
        if (data[i] == u'"') {
            const Step step = parseQuoted(i, line, rowNumber, quoted);
            if (step != Step::Row)
                return step;
            cells.append(quoted);
        } else {
            const qsizetype from = i;
            while (i < n && data[i] != m_separator && data[i] != kCr && data[i] != kLf && data[i].unicode() != 0)
                ++i;
            cells.append(QString(data + from, i - from));
        }
        if (i - start > kMaxRecordChars) {
            fail(tr("第 %1 行起的一条记录超过 1 MB，不像是表格中的一行（可能是引号没有配对）。").arg(rowNumber));
            return Step::Fault;
        }
        if (i >= n) {
            if (!m_eof)
                return Step::More;
            break;
        }
        if (data[i].unicode() == 0) {
            fail(tr("第 %1 行有空字节（NUL），这不是一个表格文件。").arg(line));
            return Step::Fault;
        }
        if (data[i] == m_separator) {
            ++i;
            if (i < n)
                continue;
            if (!m_eof)
                return Step::More;
            cells.append(QString()); // a separator at the very end ends with an empty cell
            break;
        }
        if (data[i] == kCr) {
            if (i + 1 >= n && !m_eof)
                return Step::More;
            if (i + 1 < n && data[i + 1] == kLf)
                ++i;
        }
        ++i;
        ++line;
        break;
    }
    m_pos = i;
    m_line = line;
    return Step::Row;
}

} // namespace importing
