// The report list every customer list is: one behaviour for all of them.
#pragma once

#include <QTableView>

#include <optional>
#include <utility>

namespace reportlist {

/**
 * A report view with grid lines, whole-row and multiple selection, a check box on
 * every row and no in-place editing. It reports clicks, double clicks and header
 * clicks, and turns the right mouse button into "select, then open the menu"; the
 * Menu key and Shift+F10 open it for the current row.
 *
 * Keys: Home and End (Ctrl or not) go to the first and last row and select it;
 * Space ticks or unticks the selected rows, Ctrl+Space adds the current row to the
 * selection or takes it out. Its accessible description gives its row count.
 *
 * Its columns can be dragged into another order. The column shown last fills
 * what the others leave of the list's width; it never becomes narrower for it than
 * its own width, the one the program or the user gave it.
 */
class ReportList final : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportList)

public:
    /// When the context menu opens: on pressing the right button, or on releasing it
    /// (pressing then only selects, and over empty space leaves no current row).
    enum class MenuOn { Press, Release };

    explicit ReportList(MenuOn menuOn, QWidget *parent = nullptr);

    /// The current row, or -1.
    int currentRow() const;
    /// Makes `row` current. A row that is part of the selection keeps the whole
    /// selection; any other row becomes the only selected one.
    void makeCurrent(int row);
    /// Selected rows in ascending order, read from the selection's ranges.
    QList<int> selectedRowNumbers() const;

    void setSortIndicator(int column, Qt::SortOrder order);
    /// The column and direction the header shows as sorted, if any.
    std::optional<std::pair<int, Qt::SortOrder>> sortIndicator() const;

    /// Widens `column` so that a cell holding `text` shows it whole (in the first
    /// column beside its check box); never narrows it. Measures the text with the
    /// list's font and style, not the rows.
    void widenToShow(int column, const QString &text);
    /// Each column's own width, by logical column: without what the last one is
    /// given to fill the list.
    QList<int> ownColumnWidths() const;
    /// Sets the columns' own widths, by logical column. Returns false, changing
    /// nothing, unless there is one width per column; a width outside
    /// [minimum section size, kMaxColumnWidth] leaves its column as it is.
    bool setOwnColumnWidths(const QList<int> &widths);
    static constexpr int kMaxColumnWidth = 4000;
    /// The logical columns in the order they are shown.
    QList<int> columnOrder() const;
    /// Shows the columns in `order`; anything but an order of every column once
    /// is refused (false) and changes nothing.
    bool setColumnOrder(const QList<int> &order);

    void setModel(QAbstractItemModel *model) override;
    /// Ticks every selected row, or unticks them all when every one is ticked.
    void toggleTicksOfSelection();

Q_SIGNALS:
    /// A left click anywhere in the list's rows area.
    void listClicked();
    void listDoubleClicked();
    void headerClicked(int column);
    /// A key moved the current row to another row (arrows, pages, Home, End, typing).
    void currentRowMovedByKey();
    /// The context menu is wanted at `globalPos` for the current row.
    void menuRequested(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    bool viewportEvent(QEvent *event) override;

private:
    void fillLastColumn();
    void columnResized(int column);
    void requestMenuIfCurrent(const QPoint &globalPos);
    void requestMenuFromKeyboard();
    void describeRowCount();

    MenuOn m_menuOn;
    QList<QMetaObject::Connection> m_countConnections;
    // The column that fills the list, and the width it was given beyond its own.
    int m_fillColumn = -1;
    int m_fillExtra = 0;
    bool m_filling = false;
};

} // namespace reportlist
