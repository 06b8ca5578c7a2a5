// Which customer field each column of a file to import fills.
#pragma once

#include "store/Column.h"

#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace importing {

/**
 * One entry per column of the file: the field it fills, or nothing (ignored). A
 * field is filled by one column at most. Whether the file's first row names the
 * columns (and is then no customer) is part of the mapping.
 */
class ColumnMapping final
{
public:
    ColumnMapping() = default;
    explicit ColumnMapping(int columns)
        : m_fields(std::size_t(std::max(columns, 0)))
    { }

    /// Maps the columns by the texts of the file's first row. When none of them
    /// names a field, the first row is taken for a customer and every column is
    /// left ignored: the user maps them by hand.
    static ColumnMapping fromFirstRow(const QStringList &firstRow);
    /// Column i fills field i, and the first row is a customer: a data file of
    /// this program.
    static ColumnMapping customerColumns();

    /// Whether `row` is the title row of this program's own export: every column
    /// of the all-customers list, or of the to-do or find-results list, once
    /// each, titled exactly as the lists title them, in any order (the user may
    /// have dragged the columns). Another program's sheet seldom has exactly these.
    static bool isOwnExportTitleRow(const QStringList &row);

    /// The field a column title names, in any case, full-width or not, with
    /// blanks or a colon around it: our own export's titles and their common
    /// synonyms (QQ号, 姓名, 说明, 金额 ...).
    static std::optional<store::Column> fieldForTitle(QStringView title);

    int columnCount() const { return int(m_fields.size()); }
    std::optional<store::Column> field(int column) const
    {
        return column >= 0 && column < columnCount() ? m_fields[std::size_t(column)] : std::nullopt;
    }
    /// Maps `column` (adding columns up to it) to `field`; a column that filled
    /// that field before is ignored from now on.
    void setField(int column, std::optional<store::Column> field);
    /// The column filling `field`, or -1.
    int columnOf(store::Column field) const;

    bool firstRowIsTitles() const { return m_titles; }
    void setFirstRowIsTitles(bool titles) { m_titles = titles; }

private:
    std::vector<std::optional<store::Column>> m_fields;
    bool m_titles = false;
};

/// The field's name as the lists show it ("QQ号码", "昵称", ...).
QString fieldTitle(store::Column field);

} // namespace importing
