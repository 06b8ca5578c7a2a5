// Cells of an xls workbook as the sheet shows them.
#include "importing/XlsSource.h"

#include "importing/CellText.h"

#include <QCoreApplication>
#include <QFile>

#include <freexl.h>

namespace importing {

namespace {

// Reads an xls workbook through freexl and hands out its rows as text. open() gets the handle,
// refuses password-protected or sheetless workbooks, collects the sheet names and ends in
// rewind(0). rewind() selects a sheet and sets the row and column bounds that next() walks,
// turning each cell into text through cellText(). A set m_error stops next() until a rewind()
// succeeds.
QString tr(const char *text)
{
    return QCoreApplication::translate("XlsSource", text);
}

} // namespace

XlsSource::~XlsSource()
{
    if (m_handle)
        freexl_close(m_handle);
}

bool XlsSource::open(const QString &path)
{
    const int opened = freexl_open(QFile::encodeName(path).constData(), &m_handle);
    if (opened != FREEXL_OK) {
        // A failed open can still leave a handle to release; nulling it afterwards keeps the
        // destructor from closing it twice.
        if (m_handle)
            freexl_close(m_handle);
        m_handle = nullptr;
        m_error
            = tr("无法读取这个 xls 文件：它已损坏、设有密码，或者不是 Excel 97-2003 工作簿（错误 %1）。").arg(opened);
        return false;
    }
    unsigned protection = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &protection) == FREEXL_OK
        && protection == FREEXL_BIFF_OBFUSCATED) {
        m_error = tr("这个 xls 文件设有密码，请在表格软件中去掉密码后再导入。");
        return false;
    }
    unsigned count = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0) {
        m_error = tr("这个 xls 文件中没有工作表。");
        return false;
    }
    // The library takes sheet indexes as unsigned short, so the loop stops before the cast could
    // wrap round to sheet 0.
    for (unsigned i = 0; i < count && i < 0xFFFF; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
            m_names.append(tr("工作表%1").arg(i + 1));
        else
            m_names.append(QString::fromUtf8(name));
    }
    return rewind(0);
}

bool XlsSource::rewind(int sheet)
{
    m_error.clear();
    m_row = 0;
    m_rows = 0;
    m_columns = 0;
    // Until open() has collected names the list is empty, so any index is refused here, before the
    // null handle reaches the library.
    if (sheet < 0 || sheet >= m_names.size()) {
        m_error = tr("工作簿中没有第 %1 个工作表。").arg(sheet + 1);
        return false;
    }
    if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(sheet)) != FREEXL_OK
        || freexl_worksheet_dimensions(m_handle, &m_rows, &m_columns) != FREEXL_OK) {
        m_error = tr("无法读取工作表“%1”：文件已损坏。").arg(m_names.at(sheet));
        return false;
    }
    return true;
}

// `ok` tells a failed read from a blank cell, as both return an empty string.
QString XlsSource::cellText(unsigned row, unsigned short column, bool &ok)
{
    FreeXL_CellValue value {};
    ok = freexl_get_cell_value(m_handle, row, column, &value) == FREEXL_OK;
    if (!ok)
        return {};
    switch (value.type) {
    case FREEXL_CELL_INT:
        return QString::number(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return numberText(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return value.value.text_value ? isoDateText(QString::fromUtf8(value.value.text_value)) : QString();
    default:
        return {};
    }
}

bool XlsSource::next(QStringList &cells, qint64 &rowNumber)
{
    if (!m_error.isEmpty() || !m_handle)
        return false;
    while (m_row < m_rows) {
        const unsigned row = m_row++;
        cells.clear();
        for (unsigned short column = 0; column < m_columns; ++column) {
            bool ok = false;
            const QString text = cellText(row, column, ok);
            if (!ok) {
                m_error = tr("无法读取第 %1 行第 %2 列的格子：文件已损坏。").arg(row + 1).arg(column + 1);
                return false;
            }
            cells.append(text);
        }
        // Only blanks at the end go, so columns keep their places: "A", "", "B", "" becomes "A",
        // "", "B".
        while (!cells.isEmpty() && cells.constLast().isEmpty())
            cells.removeLast();
        if (!cells.isEmpty()) {
            // Blank rows are passed over but still counted: with row 2 blank, the row after 1 is
            // reported as 3.
            rowNumber = row + 1;
            return true;
        }
    }
    return false;
}

} // namespace importing
