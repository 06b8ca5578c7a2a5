// Lists of copied rows: the to-do list, the find results, the reminder list.
#pragma once

#include "mainwin/ListModelBase.h"

#include <QString>

#include <optional>
#include <vector>

namespace store {
class TextCollator;
}

namespace mainwin {

/**
 * View rows are plain texts copied from customer rows; they are tied to their
 * customers only by equal QQ numbers. Each row is kept as its cells joined by
 * tabs, which keeps a list of a million rows small.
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
    /// end or, once the list has been sorted, each at its sorted place.
    void appendRows(std::vector<QString> lines);
    void appendRow(const QStringList &cells);
    void setCell(qsizetype row, int column, QStringView text);
    void removeRow(qsizetype row);
    /// Removes many rows at once, given in any order.
    void removeRows(std::vector<qsizetype> rows);

private:
    QString normalized(QString line) const;

    std::vector<QString> m_rows;
    std::optional<std::pair<int, Qt::SortOrder>> m_sort;
    std::unique_ptr<store::TextCollator> m_collator;
};

} // namespace mainwin
