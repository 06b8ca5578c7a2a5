// Lists of copied rows: the to-do list, the find results, the reminder list.
#pragma once

#include "reportlist/ListModelBase.h"

#include <QString>

#include <optional>
#include <vector>

namespace store {
class TextCollator;
}

namespace reportlist {

/**
 * View rows are plain texts copied from customer rows. Marks and edits reach their
 * customers by equal QQ numbers; each row also remembers the id of the customer it
 * was copied from, so that deleting it takes exactly that customer. Each row is
 * kept as its cells joined by tabs, which keeps a list of a million rows small.
 */
class ViewRowModel final : public ListModelBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewRowModel)

public:
    explicit ViewRowModel(QStringList headers, QObject *parent = nullptr);
    ~ViewRowModel() override;

    /// The columns of the to-do and find-results lists.
    static QStringList viewHeaders();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QStringView cellText(qsizetype row, int column) const override;
    void sort(int column, Qt::SortOrder order) override;

    void clear();
    /// Adds rows given as cells joined by tabs (missing cells are empty), at the
    /// end or, once the list has been sorted, each at its sorted place. `ids`,
    /// when given, names the customer of each line.
    void appendRows(std::vector<QString> lines, const std::vector<store::RowId> &ids = {});
    /// The customer a row was copied from, or store::kNoRowId.
    store::RowId customerId(qsizetype row) const { return m_rows[std::size_t(row)].id; }
    /// The row's cells joined by tabs.
    const QString &line(qsizetype row) const { return m_rows[std::size_t(row)].line; }
    /// Counts the times the list was rebuilt or sorted: a row's place means the same
    /// as long as this stays (undo puts rows back only then).
    quint64 generation() const { return m_generation; }
    /// Puts rows back at `rows`, their places once inserted (ascending, no
    /// repeats), in one layout change.
    void insertRows(const std::vector<qsizetype> &rows, const std::vector<QString> &lines,
                    const std::vector<store::RowId> &ids);
    void appendRow(const QStringList &cells);
    void setCell(qsizetype row, int column, QStringView text);
    void removeRow(qsizetype row);
    /// Removes many rows at once, given in any order.
    void removeRows(std::vector<qsizetype> rows);

private:
    QString normalized(QString line) const;

    struct Row {
        QString line;
        store::RowId id = store::kNoRowId;
    };
    std::vector<Row> m_rows;
    std::optional<std::pair<int, Qt::SortOrder>> m_sort;
    quint64 m_generation = 0;
    std::unique_ptr<store::TextCollator> m_collator;
};

} // namespace reportlist
