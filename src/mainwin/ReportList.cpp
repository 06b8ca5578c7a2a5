// The shared report-list behaviour.
#include "mainwin/ReportList.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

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
    // Shift+F10 is the keyboard's other way to the context menu; no window system
    // here makes a context-menu event of it.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        event->accept();
        requestMenuFromKeyboard();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace mainwin
