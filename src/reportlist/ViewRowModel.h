// Lists of copied rows: the to-do list, the find results, the reminder list.
#pragma once

#include "reportlist/ListModelBase.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace store {
class TextCollator;
}

namespace reportlist {

/**
 * View rows are plain texts taken from customer rows. Marks and edits reach their
 * customers by equal QQ numbers; each row also remembers the id of the customer it
 * was taken from, so that deleting it takes exactly that customer.
 *
 * Each row is its cells joined by tabs, kept as a reference into shared text
 * blocks (16 bytes a row), so that a list of a million rows costs no string of
 * its own per row: rows taken from the table point into the table's blocks, whose
 * written text never changes, and the model holds those blocks until it is
 * cleared, so a row keeps the text it was taken with whatever the table does
 * later. Rows given as texts, and rows edited here, are written into blocks of
 * the model's own. A row may hold fewer cells than the list has columns: the
 * cells past its last are empty.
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
    void appendRows(const std::vector<QString> &lines, const std::vector<store::RowId> &ids = {});
    /// Adds, in the same way, rows showing cells 0 to `cells` - 1 of these rows of
    /// the table as they are now (the list's other columns empty), with their
    /// customers' ids. No text is copied.
    void appendTableRows(const store::CustomerTable &table, const std::vector<qsizetype> &rows, int cells);
    /// The same for every row of the table whose line `wanted` accepts, in table
    /// order, in one pass over the table.
    void appendTableRows(const store::CustomerTable &table, bool (*wanted)(QStringView line), int cells);
    /// The customer a row was taken from, or store::kNoRowId.
    store::RowId customerId(qsizetype row) const { return m_rows[std::size_t(row)].id; }
    /// The row's cells joined by tabs; the cells past the last it holds are empty.
    /// Valid until the next change of the model.
    QStringView line(qsizetype row) const { return m_rows[std::size_t(row)].view(); }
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

    /// Units of text in the model's own blocks, and how many of them no row uses
    /// any more (for tests).
    qsizetype ownChars() const { return m_ownChars; }
    qsizetype staleChars() const { return m_staleChars; }

private:
    /// `line` cut after the list's last column, written into the model's own blocks.
    store::RowRef own(QStringView line, store::RowId id);
    bool isOwn(const store::RowRef &row) const;
    void holdBlocksOf(const store::CustomerTable &table);
    void forget(const store::RowRef &row);
    void compactIfMostlyStale();
    /// Adds rows at the end, or each at its sorted place once the list is sorted.
    void addRows(store::RowRefs rows);

    store::RowRefs m_rows;
    // The table's blocks that rows point into, and the model's own.
    std::vector<std::shared_ptr<const store::TextBuffer>> m_tableBlocks;
    std::vector<std::shared_ptr<store::TextBuffer>> m_ownBlocks;
    qsizetype m_ownChars = 0;
    qsizetype m_staleChars = 0;
    std::optional<std::pair<int, Qt::SortOrder>> m_sort;
    quint64 m_generation = 0;
    std::unique_ptr<store::TextCollator> m_collator;
};

} // namespace reportlist
