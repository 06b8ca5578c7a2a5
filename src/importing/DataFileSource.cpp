// Rows of another data file of this program.
#include "importing/DataFileSource.h"

#include "importing/FileProbe.h"

#include "store/Column.h"
#include "store/DataFile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace importing {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DataFileSource", text);
}

} // namespace

// One non-blank line of another shape rejects the whole sample. A sample that is empty, all blank
// lines, or cut before its first line end is refused too, since no line was counted.
bool DataFileSource::looksLikeDataFile(QByteArrayView head, bool whole)
{
    qsizetype lines = 0;
    qsizetype from = 0;
    while (from < head.size()) {
        const qsizetype end = head.indexOf('\n', from);
        if (end < 0 && !whole)
            break; // a line cut by the end of the sample says nothing
        QByteArrayView line = head.sliced(from, (end < 0 ? head.size() : end) - from);
        from = end < 0 ? head.size() : end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // Eleven cells have ten tabs between them; a quote opening the line or following a tab
        // marks a quoted cell.
        if (line.count('\t') != store::kColumnCount - 1 || line.startsWith('"') || line.contains("\t\""))
            return false;
        ++lines;
    }
    return lines > 0;
}

bool DataFileSource::open(const QString &path, TextEncoding encoding, bool &cutRows)
{
    m_name = QFileInfo(path).fileName();
    const bool guessed = encoding == TextEncoding::Detect;
    if (guessed) {
        QString ignored;
        const auto file = openRegularFile(path, &ignored);
        encoding = file ? guessTextEncoding(*file, file->peek(64 * 1024)) : TextEncoding::Gb18030;
    }
    m_format.encoding = encoding;
    m_format.encodingGuessed = guessed;
    // Decided here by the rules of any text file to import, or by the user:
    // the loader reads it as it is told.
    store::DataFormat format(encodingName(encoding));
    format.detect = false;
    const store::LoadResult loaded = store::LoadDataFile(m_table, path, format);
    cutRows = loaded.rowsCut > 0;
    if (!loaded.ok()) {
        m_error = tr("无法读取这个数据文件：%1").arg(loaded.error);
        return false;
    }
    return true;
}

bool DataFileSource::rewind(int sheet)
{
    // The rows stay in memory, so starting over only resets the index.
    m_row = 0;
    m_error.clear();
    if (sheet != 0) {
        m_error = tr("这个文件只有一个表格。");
        return false;
    }
    return true;
}

bool DataFileSource::next(QStringList &cells, qint64 &rowNumber)
{
    if (m_row >= m_table.rowCount())
        return false;
    // Empty cells are kept by the split, so cell i stays in column i, as customerColumns()
    // expects.
    cells = m_table.rowText(m_row).toString().split(u'\t');
    // The loader passes over blank lines, so the rows count as the file's
    // non-blank lines do.
    rowNumber = ++m_row;
    return true;
}

} // namespace importing
