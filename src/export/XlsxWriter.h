// The visible list as an Excel workbook (.xlsx), through libxlsxwriter.
#pragma once

#include "export/Writing.h"

#include <QString>

namespace reportlist {
class VisibleList;
}

namespace exporting {

/// Rows a worksheet holds, the header row included.
inline constexpr qsizetype kWorksheetRows = 1048576;
/// Characters an Excel cell holds.
inline constexpr qsizetype kCellCharacters = 32767;

/// Excel's column width (characters of the default font's digits, 7 pixels
/// each, plus 5 pixels of margin) of a column `twips` wide: the same pixels at
/// 96 dpi. Never below 2 characters, so no exported column is hidden.
double excelColumnWidth(double twips);

/// The refusal when `rows` rows do not fit a worksheet under the header; empty
/// when they fit.
QString tooManyRowsText(qsizetype rows);

/**
 * Writes `list` to `path` as one worksheet named `sheetName`: a bold header row
 * of the column titles, frozen, then every row in list order, every cell a text
 * (never a number), the columns as wide as the list's. Memory stays small however
 * long the list (libxlsxwriter's constant-memory mode). The file appears whole or
 * not at all: it is written beside `path` and renamed into place on success. A
 * link at `path` is followed and a read-only file refused (see exportTarget).
 */
Outcome writeXlsx(const reportlist::VisibleList &list, const QString &path, const QString &sheetName,
                  Progress *progress = nullptr);

} // namespace exporting
