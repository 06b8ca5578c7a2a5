// What the list models share: headers, check boxes, red rows, following a reordering.
#pragma once

#include "reportlist/RowFlags.h"
#include "store/CustomerTable.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QStringList>

namespace reportlist {

class ListModelBase : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ListModelBase(QStringList headers, QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    /// The text of a cell as the list shows it.
    virtual QStringView cellText(qsizetype row, int column) const = 0;

    bool isTicked(qsizetype row) const { return m_flags.has(row, RowFlags::Ticked); }
    bool isRed(qsizetype row) const { return m_flags.has(row, RowFlags::Red); }
    void setTicked(qsizetype row, bool on);
    /// Ticks or unticks `rows` (ascending), with one notice over their span.
    void setTicked(const std::vector<qsizetype> &rows, bool on);
    void setRed(qsizetype row, bool on);
    /// Every row black and unticked.
    void clearTicksAndColours();
    /// Every check box cleared; colours stay.
    void clearTicks();
    /// Ticks `rows` and paints them red.
    void markFound(const std::vector<qsizetype> &rows);

protected:
    QVariant rowData(const QModelIndex &index, int role) const;
    /// Moves persistent indexes and flags to the rows' new places.
    void applyReordering(const store::RowMapping &oldToNew, qsizetype newCount);

    RowFlags m_flags;

private:
    QStringList m_headers;
    QBrush m_red {Qt::red};
};

} // namespace reportlist
