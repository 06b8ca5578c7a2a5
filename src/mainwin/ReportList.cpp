// The shared report-list behaviour.
#include "mainwin/ReportList.h"

#include "mainwin/ListModelBase.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <vector>

namespace mainwin {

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
    columns->setStretchLastSection(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(columns, &QHeaderView::sectionClicked, this, &ReportList::headerClicked);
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
    auto *rows = qobject_cast<ListModelBase *>(model());
    const QList<int> selected = selectedRowNumbers();
    if (!rows || selected.isEmpty())
        return;
    const bool allTicked = std::all_of(selected.begin(), selected.end(), [rows](int r) { return rows->isTicked(r); });
    rows->setTicked(std::vector<qsizetype>(selected.begin(), selected.end()), !allTicked);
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
    if (currentRow() >= 0 && currentRow() != before)
        Q_EMIT currentRowMovedByKey();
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

} // namespace mainwin
