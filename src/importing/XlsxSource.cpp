// Worksheet rows of an xlsx file, as the sheet shows them.
#include "importing/XlsxSource.h"

#include "importing/CellText.h"
#include "importing/CsvSource.h"

#include <QCoreApplication>

namespace importing {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("XlsxSource", text);
}

constexpr int kMaxColumns = int(CsvSource::kMaxColumns);

/// The column of a cell reference such as "AB12", from 0; -1 when it has no
/// letters, -2 past the last column a sheet can have.
int columnOf(QStringView reference)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const char16_t c = reference[i].unicode();
        const int letter = c >= u'A' && c <= u'Z' ? c - u'A' : c >= u'a' && c <= u'z' ? c - u'a' : -1;
        if (letter < 0)
            break;
        column = column * 26 + letter + 1;
        if (column > kMaxColumns)
            return -2;
    }
    return i == 0 ? -1 : column - 1;
}

} // namespace

bool XlsxSource::fail(const QString &text)
{
    m_error = text;
    return false;
}

bool XlsxSource::open(const QString &path)
{
    if (!m_zip.open(path))
        return fail(m_zip.error());
    if (!m_workbook.load())
        return fail(m_workbook.error());
    return rewind(0);
}

QStringList XlsxSource::sheetNames() const
{
    QStringList names;
    for (const XlsxWorkbook::Sheet &sheet : m_workbook.sheets())
        names.append(sheet.name);
    return names;
}

bool XlsxSource::rewind(int sheet)
{
    m_error.clear();
    m_lastRow = 0;
    m_ended = false;
    const auto &sheets = m_workbook.sheets();
    if (sheet < 0 || std::size_t(sheet) >= sheets.size())
        return fail(tr("工作簿中没有第 %1 个工作表。").arg(sheet + 1));
    if (!m_xml.open(sheets[std::size_t(sheet)].entry))
        return fail(m_xml.error());
    // Up to the rows; what comes before them (columns, views) says nothing of cells.
    while (m_xml.next())
        if (m_xml.xml().isStartElement() && m_xml.xml().name() == u"sheetData")
            return true;
    if (!m_xml.error().isEmpty())
        return fail(m_xml.error());
    m_ended = true; // a sheet without rows
    return true;
}

qint64 XlsxSource::done() const
{
    return std::min(m_zip.entryDone(), total());
}

qint64 XlsxSource::total() const
{
    return std::max<qint64>(m_zip.entryTotal(), 1);
}

qsizetype XlsxSource::sharedIndex(QStringView value) const
{
    // Digits by hand: this runs for most cells of a sheet, and toLongLong()
    // makes a copy of the text first.
    qsizetype index = value.isEmpty() || value.size() > 9 ? -1 : 0;
    for (const QChar c : value)
        index = index >= 0 && c.isDigit() && c.unicode() < 128 ? index * 10 + (c.unicode() - u'0') : -1;
    return index < m_workbook.sharedStrings().size() ? index : -1;
}

qsizetype XlsxSource::sharedLength(QStringView value) const
{
    const qsizetype index = sharedIndex(value);
    return index < 0 ? 0 : m_workbook.sharedStrings().at(index).size();
}

QString XlsxSource::cellText(QStringView type, int style, const QString &value, qint64 rowNumber)
{
    if (type == u"s") {
        const store::TextList &strings = m_workbook.sharedStrings();
        const qsizetype index = sharedIndex(value);
        if (index < 0) {
            fail(tr("文件已损坏：第 %1 行的一个格子引用了不存在的文字（编号 %2）。").arg(rowNumber).arg(value));
            return {};
        }
        return strings.at(index).toString();
    }
    if (type == u"b")
        return value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type == u"d")
        return isoDateText(value);
    if (!type.isEmpty() && type != u"n")
        return value; // formula text (str), errors (e), inline strings
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return value;
    if (m_workbook.isDateStyle(style))
        if (const QString date = serialDateText(number + m_workbook.dateOffset()); !date.isEmpty())
            return date;
    return numberText(number);
}

bool XlsxSource::readCell(QStringList &cells, int &nextColumn, qint64 rowNumber)
{
    QXmlStreamReader &r = m_xml.xml();
    const QXmlStreamAttributes attributes = r.attributes();
    int column = nextColumn;
    if (const QStringView reference = attributes.value(QLatin1String("r")); !reference.isEmpty()) {
        column = columnOf(reference);
        if (column == -2)
            return fail(tr("第 %1 行有超过 %2 列的格子，不像是正常的表格。").arg(rowNumber).arg(kMaxColumns));
        if (column < 0)
            column = nextColumn;
    }
    if (column >= kMaxColumns)
        return fail(tr("第 %1 行有超过 %2 列的格子，不像是正常的表格。").arg(rowNumber).arg(kMaxColumns));
    const QStringView type = attributes.value(QLatin1String("t"));
    const int style = attributes.value(QLatin1String("s")).toInt();
    QString value;
    while (m_xml.next()) {
        if (r.isEndElement() && r.name() == u"c")
            break;
        if (!r.isStartElement())
            continue;
        // <v> holds the value (a formula's last result too); <is> an inline
        // string; <f>, the formula itself, is not what the sheet shows.
        if (r.name() == u"v" || r.name() == u"is") {
            if (!m_xml.readText(value, CsvSource::kMaxRecordChars))
                return fail(m_xml.error());
        } else if (!m_xml.skipElement()) {
            return fail(m_xml.error());
        }
    }
    if (!m_xml.error().isEmpty())
        return fail(m_xml.error());
    // The row is bounded by the text its cells show, not by what the sheet spells
    // out: a shared string's number of a few digits stands for up to a megabyte,
    // and a row of 16,000 such cells would take gigabytes.
    if (type == u"s") {
        const qsizetype shared = sharedLength(value);
        if (shared > CsvSource::kMaxRecordChars - m_rowChars)
            return fail(tr("第 %1 行的文字超过 1 MB，不像是表格中的一行。").arg(rowNumber));
    }
    const QString text = value.isEmpty() && type != u"inlineStr" ? value : cellText(type, style, value, rowNumber);
    if (!m_error.isEmpty())
        return false;
    m_rowChars += text.size();
    if (m_rowChars > CsvSource::kMaxRecordChars)
        return fail(tr("第 %1 行的文字超过 1 MB，不像是表格中的一行。").arg(rowNumber));
    // Cells left out of the file are empty: the gap stays a gap.
    while (cells.size() < column)
        cells.append(QString());
    if (column < cells.size())
        cells[column] = text;
    else
        cells.append(text);
    nextColumn = column + 1;
    return true;
}

bool XlsxSource::next(QStringList &cells, qint64 &rowNumber)
{
    if (!m_error.isEmpty() || m_ended)
        return false;
    QXmlStreamReader &r = m_xml.xml();
    while (m_xml.next()) {
        if (r.isEndElement() && r.name() == u"sheetData")
            break;
        if (!r.isStartElement() || r.name() != u"row")
            continue;
        bool numbered = false;
        const qint64 number = r.attributes().value(QLatin1String("r")).toLongLong(&numbered);
        rowNumber = numbered && number > 0 ? number : m_lastRow + 1;
        m_lastRow = rowNumber;
        cells.clear();
        m_rowChars = 0;
        int nextColumn = 0;
        while (m_xml.next()) {
            if (r.isEndElement() && r.name() == u"row")
                break;
            if (r.isStartElement() && r.name() == u"c" && !readCell(cells, nextColumn, rowNumber))
                return false;
        }
        if (!m_xml.error().isEmpty())
            return fail(m_xml.error());
        // Trailing empty cells (formatted but blank) carry nothing; a row with
        // no text at all holds no customer.
        while (!cells.isEmpty() && cells.constLast().isEmpty())
            cells.removeLast();
        if (!cells.isEmpty())
            return true;
    }
    m_ended = true;
    if (!m_xml.error().isEmpty())
        return fail(m_xml.error());
    return false;
}

} // namespace importing
