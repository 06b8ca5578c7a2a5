// The shared report-list behaviour.
#include "reportlist/ReportList.h"

#include "reportlist/FilterProxy.h"
#include "reportlist/ListModelBase.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <vector>

namespace reportlist {

ReportList::ReportList(MenuOn menuOn, QWidget *parent)
    : QTableView(parent)
    , m_menuOn(menuOn)
{
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    // A fixed row height keeps a million rows cheap: no row is ever measured.
    QHeaderView *rows = verticalHeader();
    rows->setVisible(false);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    rows->setMinimumSectionSize(1);

    QHeaderView *columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setSectionsMovable(true);
    // Qt's own stretching would keep the last column at the width it had when it
    // was last dragged, stretched or not; ours keeps its own width apart.
    columns->setStretchLastSection(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A double click on a divider fits the column to the rows in view and at most
    // a thousand more, never to a million.
    columns->setResizeContentsPrecision(1000);
    connect(columns, &QHeaderView::sectionClicked, this, &ReportList::headerClicked);
    connect(columns, &QHeaderView::sectionResized, this, [this](int column) { columnResized(column); });
    connect(columns, &QHeaderView::sectionMoved, this, &ReportList::fillLastColumn);
    connect(columns, &QHeaderView::sectionCountChanged, this, &ReportList::fillLastColumn);
}

int ReportList::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ReportList::makeCurrent(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex target = model()->index(row, 0);
    QItemSelectionModel *selection = selectionModel();
    if (selection->isRowSelected(row, {}))
        selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    else
        selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QList<int> ReportList::selectedRowNumbers() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.append(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ReportList::setSortIndicator(int column, Qt::SortOrder order)
{
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, order);
}

void ReportList::setModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &c : std::as_const(m_countConnections))
        disconnect(c);
    m_countConnections.clear();
    QTableView::setModel(model);
    if (model) {
        using M = QAbstractItemModel;
        m_countConnections = {connect(model, &M::rowsInserted, this, &ReportList::describeRowCount),
                              connect(model, &M::rowsRemoved, this, &ReportList::describeRowCount),
                              connect(model, &M::modelReset, this, &ReportList::describeRowCount),
                              connect(model, &M::layoutChanged, this, &ReportList::describeRowCount)};
    }
    describeRowCount();
}

void ReportList::describeRowCount()
{
    // A screen reader says how long the list is as it announces the list.
    setAccessibleDescription(tr("共 %1 条记录").arg(model() ? model()->rowCount() : 0));
}

void ReportList::toggleTicksOfSelection()
{
    // A filtered list shows some of its model's rows: the ticks are the model's.
    const auto *filter = qobject_cast<FilterProxy *>(model());
    auto *rows = filter ? filter->rows() : qobject_cast<ListModelBase *>(model());
    const QList<int> selected = selectedRowNumbers();
    if (!rows || selected.isEmpty())
        return;
    std::vector<qsizetype> modelRows;
    for (const int r : selected)
        modelRows.push_back(filter ? filter->sourceRow(r) : r);
    std::sort(modelRows.begin(), modelRows.end());
    const bool allTicked
        = std::all_of(modelRows.begin(), modelRows.end(), [rows](qsizetype r) { return rows->isTicked(r); });
    rows->setTicked(modelRows, !allTicked);
}

std::optional<std::pair<int, Qt::SortOrder>> ReportList::sortIndicator() const
{
    const QHeaderView *header = horizontalHeader();
    if (!header->isSortIndicatorShown() || header->sortIndicatorSection() < 0
        || header->sortIndicatorSection() >= header->count())
        return std::nullopt;
    return std::pair {header->sortIndicatorSection(), header->sortIndicatorOrder()};
}

void ReportList::widenToShow(int column, const QString &text)
{
    if (text.isEmpty() || column < 0 || column >= horizontalHeader()->count())
        return;
    ensurePolished();
    // What the item delegate asks of the style for such a cell.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.text = text;
    option.features |= QStyleOptionViewItem::HasDisplay;
    if (column == 0) {
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.checkState = Qt::Checked;
    }
    // A date format of the user's may make a long text: no wider than any column may be.
    const int needed = std::min(style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width()
                                    + (showGrid() ? 1 : 0),
                                kMaxColumnWidth);
    const int own = ownColumnWidths().at(column);
    if (needed > own)
        setColumnWidth(column, needed);
}

QList<int> ReportList::ownColumnWidths() const
{
    const QHeaderView *header = horizontalHeader();
    QList<int> widths;
    for (int c = 0; c < header->count(); ++c)
        widths.append(header->sectionSize(c) - (c == m_fillColumn ? m_fillExtra : 0));
    return widths;
}

bool ReportList::setOwnColumnWidths(const QList<int> &widths)
{
    QHeaderView *header = horizontalHeader();
    if (widths.size() != header->count())
        return false;
    for (int c = 0; c < widths.size(); ++c)
        if (widths.at(c) >= header->minimumSectionSize() && widths.at(c) <= kMaxColumnWidth)
            setColumnWidth(c, widths.at(c));
    return true;
}

QList<int> ReportList::columnOrder() const
{
    const QHeaderView *header = horizontalHeader();
    QList<int> order;
    for (int v = 0; v < header->count(); ++v)
        order.append(header->logicalIndex(v));
    return order;
}

bool ReportList::setColumnOrder(const QList<int> &order)
{
    QHeaderView *header = horizontalHeader();
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < sorted.size(); ++i)
        if (sorted.at(i) != i)
            return false;
    if (sorted.size() != header->count())
        return false;
    for (int v = 0; v < order.size(); ++v)
        header->moveSection(header->visualIndex(order.at(v)), v);
    return true;
}

void ReportList::columnResized(int column)
{
    if (m_filling)
        return;
    // The program or the user set this width: it is the column's own from now on.
    if (column == m_fillColumn)
        m_fillExtra = 0;
    fillLastColumn();
}

void ReportList::fillLastColumn()
{
    QHeaderView *header = horizontalHeader();
    if (m_filling)
        return;
    const QScopedValueRollback filling(m_filling, true);
    // A column that is no longer shown last gives its extra width back first.
    if (m_fillColumn >= 0 && m_fillColumn < header->count() && m_fillExtra > 0)
        header->resizeSection(m_fillColumn, header->sectionSize(m_fillColumn) - m_fillExtra);
    m_fillColumn = -1;
    m_fillExtra = 0;
    if (header->count() == 0)
        return;
    const int last = header->logicalIndex(header->count() - 1);
    const int own = header->sectionSize(last);
    const int extra = viewport()->width() - (header->length() - own) - own;
    m_fillColumn = last;
    if (extra > 0) {
        m_fillExtra = extra;
        header->resizeSection(last, own + extra);
    }
}

bool ReportList::viewportEvent(QEvent *event)
{
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        fillLastColumn();
    return handled;
}

void ReportList::requestMenuIfCurrent(const QPoint &globalPos)
{
    if (currentRow() >= 0)
        Q_EMIT menuRequested(globalPos);
}

void ReportList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    event->accept();
    setFocus(Qt::MouseFocusReason);
    const int row = rowAt(event->position().toPoint().y());
    if (row >= 0)
        makeCurrent(row);
    else if (m_menuOn == MenuOn::Release)
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    if (m_menuOn == MenuOn::Press)
        requestMenuIfCurrent(event->globalPosition().toPoint());
}

void ReportList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (m_menuOn == MenuOn::Release) {
            const int row = rowAt(event->position().toPoint().y());
            if (row >= 0)
                makeCurrent(row);
            requestMenuIfCurrent(event->globalPosition().toPoint());
        }
        return;
    }
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT listClicked();
}

void ReportList::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT listDoubleClicked();
}

void ReportList::requestMenuFromKeyboard()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // The menu opens on the current row, scrolled into view if need be.
    const QModelIndex current = model()->index(row, 0);
    scrollTo(current);
    requestMenuIfCurrent(viewport()->mapToGlobal(visualRect(current).center()));
}

void ReportList::contextMenuEvent(QContextMenuEvent *event)
{
    // The mouse is handled on press and release; this is the Menu key, which the
    // window system turns into a context-menu event.
    if (event->reason() == QContextMenuEvent::Keyboard)
        requestMenuFromKeyboard();
}

void ReportList::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Shift+F10 is the keyboard's other way to the context menu; no window system
    // here makes a context-menu event of it.
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        event->accept();
        requestMenuFromKeyboard();
        return;
    }
    // Space is the check boxes' key for every selected row, wherever the current
    // cell is (the item delegate would tick one row, and only from the first
    // column). A held key does not flicker the ticks; Shift or Alt with it does nothing.
    if (event->key() == Qt::Key_Space) {
        event->accept();
        if (event->isAutoRepeat())
            return;
        if (modifiers == Qt::NoModifier)
            toggleTicksOfSelection();
        else if (modifiers == Qt::ControlModifier && currentIndex().isValid())
            selectionModel()->select(currentIndex(), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        return;
    }
    const int before = currentRow();
    QTableView::keyPressEvent(event);
    if (currentRow() >= 0 && currentRow() != before) {
        Q_EMIT currentRowMovedByKey();
        return;
    }
    // Home on the first row and End on the last select it all the same (the list
    // gets its current row unselected with the focus at start): the view moves
    // nothing and so would select nothing.
    const bool homeOrEnd = event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
    if (homeOrEnd && (modifiers & ~Qt::ControlModifier) == Qt::NoModifier && currentRow() >= 0
        && !selectionModel()->isRowSelected(currentRow(), {})) {
        makeCurrent(currentRow());
        Q_EMIT currentRowMovedByKey();
    }
}

QModelIndex ReportList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if ((action != MoveHome && action != MoveEnd) || !model())
        return QTableView::moveCursor(action, modifiers);
    // A row is what the user moves between: Home and End, with Ctrl or without,
    // go to the first and the last row and stay in the column they are in.
    const int rows = model()->rowCount();
    if (rows == 0)
        return {};
    int column = currentIndex().isValid() ? currentIndex().column() : columnAt(0);
    if (column < 0)
        column = 0;
    return model()->index(action == MoveHome ? 0 : rows - 1, column);
}

QItemSelectionModel::SelectionFlags ReportList::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // Ctrl with an arrow moves only the focus, so that Ctrl+Space can pick rows
    // here and there; Ctrl+Home and Ctrl+End select the row they reach, as Home
    // and End do (and with Shift extend the selection to it).
    if (event && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && (key->modifiers() & Qt::ControlModifier)) {
            const QKeyEvent withoutCtrl(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ControlModifier);
            return QTableView::selectionCommand(index, &withoutCtrl);
        }
    }
    return QTableView::selectionCommand(index, event);
}

} // namespace reportlist
