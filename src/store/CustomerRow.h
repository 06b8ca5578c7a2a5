// One customer: eleven text cells kept as the row's line in the data file.
#pragma once

#include "store/Column.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace store {

/// The cells of a row joined by tabs, exactly as the row is written to the data file:
/// always eleven cells and ten tabs. No cell written through setCell() holds a tab,
/// a carriage return or a line feed.
class CustomerRow final
{
public:
    CustomerRow();
    /// Cells beyond the eleventh are dropped, missing ones are empty.
    static CustomerRow fromCells(const QStringList &cells);
    /// Takes a line of the data file as it stands (no line end): pieces after
    /// the eleventh are dropped, missing ones added empty.
    static CustomerRow fromLine(QStringView line);

    QStringView cell(Column column) const { return cellOfLine(m_text, column); }
    void setCell(Column column, QStringView text);

    /// The row's line, cells joined by tabs.
    const QString &text() const { return m_text; }

    bool operator==(const CustomerRow &other) const = default;

    /// Cell `column` of a well-formed line (eleven cells joined by tabs).
    static QStringView cellOfLine(QStringView line, Column column) { return cellOfLine(line, columnIndex(column)); }
    /// Cell `index` of any line of cells joined by tabs; empty when the line has fewer.
    static QStringView cellOfLine(QStringView line, int index);
    /// `line` with cell `index` replaced by `text` (cleaned like any cell).
    static QString replaceCell(QStringView line, int index, QStringView text);
    /// Appends `text` to `out` with every tab, CR and LF replaced by a blank.
    static void appendCleanCell(QString &out, QStringView text);
    /// Appends the line normalised to eleven cells.
    static void appendNormalizedLine(QString &out, QStringView line);

private:
    QString m_text;
};

} // namespace store
