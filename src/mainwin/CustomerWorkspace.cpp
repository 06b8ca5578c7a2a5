// The customers as the main window shows them: three lists, the filter over them, and the commands on their rows.
#include "mainwin/CustomerWorkspace.h"

#include "export/ExportCommand.h"
#include "find/Finder.h"
#include "history/UndoStack.h"
#include "mainwin/CustomerListModel.h"
#include "mainwin/ListFiltering.h"
#include "mainwin/UndoParts.h"
#include "mainwin/WindowLayout.h"
#include "mainwin/WorkspaceRows.h"
#include "marks/Marks.h"
#include "platform/Platform.h"
#include "platform/Twips.h"
#include "platform/WholeLines.h"
#include "reportlist/FilterProxy.h"
#include "reportlist/ReportList.h"
#include "reportlist/ViewRowModel.h"
#include "services/ChatLink.h"
#include "statsfigures/Figures.h"
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DateTimeText.h"
#include "store/Status.h"
#include "store/UserStep.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedWidget>

#include <array>
#include <optional>

using platform::twips;
using reportlist::ListModelBase;
using reportlist::ReportList;
using reportlist::ViewRowModel;

namespace mainwin {

namespace {

// The designed width of the all-customers list, in twips.
constexpr double kDesignedListWidth = 11895;

// clang-format off
// Column widths of the to-do and find-results lists.
constexpr std::array<double, 8> kTodoWidths{600, 1500, 1500, 5398, 1398, 698, 1398, 1398};
constexpr std::array<double, 8> kFoundWidths{600, 1500, 1500, 5398, 1398, 1398, 1398, 1398};
// The all-customers list: its first column a share of the window's width, the
// others shares of the list's width, both as designed.
constexpr std::array<double, 11> kAllShares{0.04, 0.1, 0.1, 0.26, 0.11, 0.05, 0.08, 0.08, 0.14, 0.14, 0.14};
// clang-format on

/// The widest text a column of customer cells typically holds, or nothing where
/// the column holds free text.
QString typicalText(store::Column column, const store::DateTimeFormat &format)
{
    // A moment with two-digit month, day and hour, in the program's own form.
    const QDateTime late(QDate(2028, 12, 28), QTime(20, 58, 58));
    switch (column) {
    case store::Column::Status:
        return store::kHandledStatus.toString();
    case store::Column::Qq:
        return QStringLiteral("888888888888"); // the longest QQ numbers have twelve digits
    case store::Column::Revenue:
        return QStringLiteral("12,800元");
    case store::Column::Stars:
        return QStringLiteral("☆☆☆");
    case store::Column::Potential:
        return QStringLiteral("⊙⊙⊙");
    case store::Column::RemindAt:
        return store::generalDateTimeText(late, format);
    case store::Column::HandledAt:
    case store::Column::ModifiedAt:
        return store::minuteStamp(late, format);
    default:
        return {};
    }
}

} // namespace

CustomerWorkspace::CustomerWorkspace(store::CustomerTable &table, platform::Platform &platform,
                                     const store::AppSettings &settings, QString dataDirectory, QWidget *parent)
    : QWidget(parent)
    , m_table(table)
    , m_platform(platform)
    , m_settings(settings)
    , m_dataDirectory(std::move(dataDirectory))
    , m_visibleRows(std::make_unique<WorkspaceRows>(*this))
{
    setObjectName(QStringLiteral("customerWorkspace"));
    buildLists();
    // What a list shows changes with its rows too (an open statistics window follows).
    for (reportlist::FilterProxy *proxy : m_proxies) {
        connect(proxy, &QAbstractItemModel::rowsInserted, this, &CustomerWorkspace::shownListChanged);
        connect(proxy, &QAbstractItemModel::rowsRemoved, this, &CustomerWorkspace::shownListChanged);
        connect(proxy, &QAbstractItemModel::dataChanged, this, &CustomerWorkspace::shownListChanged);
        connect(proxy, &QAbstractItemModel::layoutChanged, this, &CustomerWorkspace::shownListChanged);
        connect(proxy, &QAbstractItemModel::modelReset, this, &CustomerWorkspace::shownListChanged);
    }
}

CustomerWorkspace::~CustomerWorkspace() = default;

void CustomerWorkspace::buildLists()
{
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("listStack"));
    connect(m_stack, &QStackedWidget::currentChanged, this, &CustomerWorkspace::shownListChanged);

    m_allModel = new CustomerListModel(m_table, this);
    m_foundModel = new ViewRowModel(ViewRowModel::viewHeaders(), this);
    m_todoModel = new ViewRowModel(ViewRowModel::viewHeaders(), this);

    struct ListInfo {
        View view;
        const char *name;
        ReportList::MenuOn menuOn;
        ListModelBase *model;
        QString spokenName;
    };
    const ListInfo infos[] = {
        {View::All, "ListView1", ReportList::MenuOn::Press, m_allModel, tr("全部客户")},
        {View::Found, "ListView2", ReportList::MenuOn::Release, m_foundModel, tr("查找结果")},
        {View::Todo, "ListView3", ReportList::MenuOn::Press, m_todoModel, tr("待办")},
    };
    for (const ListInfo &info : infos) {
        auto *list = new ReportList(info.menuOn, m_stack);
        list->setObjectName(QLatin1String(info.name));
        list->setAccessibleName(info.spokenName);
        auto *proxy = new reportlist::FilterProxy(info.model, this);
        m_proxies[index(info.view)] = proxy;
        list->setModel(proxy);
        m_stack->addWidget(list);
        m_lists[index(info.view)] = list;
        connect(list, &ReportList::menuRequested, this, &CustomerWorkspace::menuRequested);
        connect(list, &ReportList::listDoubleClicked, this, &CustomerWorkspace::requestDetail);
    }

    ReportList *all = list(View::All);
    ReportList *found = list(View::Found);
    ReportList *todo = list(View::Todo);
    connect(all, &ReportList::headerClicked, this, [this](int column) { sortByHeader(View::All, column); });
    connect(found, &ReportList::headerClicked, this, [this](int column) { sortByHeader(View::Found, column); });
    todo->horizontalHeader()->setSectionsClickable(false);
    // Moving the current row with a key writes the panels as a click does there.
    const auto allChosen = [this, all]() {
        if (all->currentRow() >= 0)
            Q_EMIT panelsEvent(StatusPanels::Event::AllRowChosen, all->currentRow());
    };
    const auto todoChosen = [this, todo]() { Q_EMIT panelsEvent(StatusPanels::Event::RowChosen, todo->currentRow()); };
    connect(all, &ReportList::listClicked, this, allChosen);
    connect(all, &ReportList::currentRowMovedByKey, this, allChosen);
    connect(todo, &ReportList::listClicked, this, todoChosen);
    connect(todo, &ReportList::currentRowMovedByKey, this, todoChosen);

    for (int c = 0; c < int(kTodoWidths.size()); ++c) {
        todo->setColumnWidth(c, twips(kTodoWidths[std::size_t(c)]));
        found->setColumnWidth(c, twips(kFoundWidths[std::size_t(c)]));
    }
    for (int c = 0; c < int(kAllShares.size()); ++c) {
        const double base = c == 0 ? kDesignedWindowWidth : kDesignedListWidth;
        all->setColumnWidth(c, twips(kAllShares[std::size_t(c)] * base));
    }
    fitColumnsToTypicalTexts();
    buildFilter();
    showView(View::All);
}

void CustomerWorkspace::buildFilter()
{
    // A slim bar across the window over the lists, which move down by its height:
    // beside the toolbar the banner leaves too little room for a box at the
    // designed size, and a bar covers no control at any width.
    m_filterBar = new QWidget(this);
    m_filterBar->setObjectName(QStringLiteral("filterBar"));
    auto *layout = new QHBoxLayout(m_filterBar);
    layout->setContentsMargins(2, 1, 2, 1);
    m_filterBox = new QLineEdit(m_filterBar);
    m_filterBox->setObjectName(QStringLiteral("txtFilter"));
    platform::takeWholeLine(m_filterBox, m_platform.messageBoxes);
    m_filterBox->setPlaceholderText(tr("搜索 昵称 / 拼音 / QQ号 / 备注"));
    m_filterBox->setClearButtonEnabled(true);
    m_filterBox->setAccessibleName(tr("筛选"));
    m_filterBox->setToolTip(tr("输入昵称、拼音或首字母、QQ号、备注，当前列表只显示相符的客户（Ctrl+K）"));
    m_filterBox->installEventFilter(this);
    layout->addWidget(m_filterBox);

    m_filtering = new ListFiltering(m_table, m_filterBox, this);
    const auto tableLine = [this](qsizetype r) { return m_table.rowText(r); };
    m_filtering->addList(index(View::All), list(View::All), m_proxies[index(View::All)], tableLine, true);
    for (const View view : {View::Found, View::Todo}) {
        ViewRowModel *model = view == View::Found ? m_foundModel : m_todoModel;
        const auto viewLine = [model](qsizetype r) { return QStringView(model->line(r)); };
        m_filtering->addList(index(view), list(view), m_proxies[index(view)], viewLine, false);
    }
    for (ReportList *l : m_lists)
        l->installEventFilter(this);
}

void CustomerWorkspace::fitColumnsToTypicalTexts()
{
    // A designed width too narrow for what its column holds ("103082462…" for a
    // QQ number) is widened, measured once with the list's font: no row is read.
    const store::DateTimeFormat &format = m_settings.dateTime;
    for (int c = 0; c < store::kColumnCount; ++c)
        list(View::All)->widenToShow(c, typicalText(store::columnAt(c), format));
    // The views hold cells 0 to 5 of their customers; the find results' seventh
    // column the star rating, whatever its heading says.
    for (const View view : {View::Found, View::Todo})
        for (int c = 0; c <= store::columnIndex(store::Column::Revenue); ++c)
            list(view)->widenToShow(c, typicalText(store::columnAt(c), format));
    list(View::Found)->widenToShow(6, typicalText(store::Column::Stars, format));
}

void CustomerWorkspace::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int barHeight = m_filterBar->sizeHint().height();
    m_filterBar->setGeometry(0, 0, width(), barHeight);
    m_stack->setGeometry(0, barHeight, width(), std::max(0, height() - barHeight));
}

ListModelBase *CustomerWorkspace::visibleModel() const
{
    switch (m_view) {
    case View::All:
        return m_allModel;
    case View::Found:
        return m_foundModel;
    case View::Todo:
        return m_todoModel;
    }
    return m_allModel;
}

ViewRowModel &CustomerWorkspace::viewModel() const
{
    return *(m_view == View::Found ? m_foundModel : m_todoModel);
}

void CustomerWorkspace::showView(View view)
{
    m_view = view;
    m_stack->setCurrentWidget(list(view));
    if (m_filtering)
        m_filtering->setVisibleList(index(view));
    // The keys of the rows work at once in the list just shown (in this window's
    // next activation when another window is active now).
    list(view)->setFocus(Qt::OtherFocusReason);
    Q_EMIT viewChanged(view);
}

void CustomerWorkspace::showAllCustomers()
{
    Q_EMIT titleChanged({});
    m_allModel->clearTicksAndColours();
    showView(View::All);
    Q_EMIT panelsEvent(StatusPanels::Event::AllShown);
}

void CustomerWorkspace::showTodo()
{
    m_todoModel->clear();
    showView(View::Todo);
    Q_EMIT panelsEvent(StatusPanels::Event::TodoShown);

    // A to-do row is cells 0 to 5 of a pending customer; its last two columns stay empty.
    m_todoModel->appendTableRows(m_table, &store::isPendingLine, store::columnIndex(store::Column::Revenue) + 1);
}

void CustomerWorkspace::runFind(const QString &keyword)
{
    Q_EMIT titleChanged(tr("查找结果-"));
    m_allModel->clearTicks();
    if (keyword.isEmpty()) {
        QWidget *parent = m_findFrom ? m_findFrom.data() : window();
        m_platform.messageBoxes.message(parent, platform::applicationTitle(), tr("请输入关键词！"));
        return;
    }
    const std::vector<qsizetype> rows = find::findRows(m_table, keyword);
    m_allModel->markFound(rows);
    showView(View::Found);
    m_foundModel->clear();

    // A result row is the customer's status and cells 1 to 6; its last column stays empty.
    m_foundModel->appendTableRows(m_table, rows, store::columnIndex(store::Column::Stars) + 1);
    Q_EMIT panelsEvent(StatusPanels::Event::Found, qsizetype(rows.size()));
}

void CustomerWorkspace::focusFilter()
{
    m_filterBox->setFocus(Qt::ShortcutFocusReason);
    m_filterBox->selectAll();
}

void CustomerWorkspace::showNewCustomer(qsizetype row)
{
    // The program selects the row, not the user: "所选记录" keeps its text. The
    // list scrolls up or down only; its columns stay where the user left them.
    ReportList *all = list(View::All);
    // A new customer the filter hides is shown all the same: the filter goes.
    if (m_proxies[index(View::All)]->shownRow(row) < 0)
        m_filterBox->clear();
    const QModelIndex at = m_proxies[index(View::All)]->mapFromSource(m_allModel->index(int(row), 0));
    all->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const int across = all->horizontalScrollBar()->value();
    all->scrollTo(at);
    all->horizontalScrollBar()->setValue(across);
}

void CustomerWorkspace::requestDetail()
{
    const qsizetype row = m_visibleRows->currentRow();
    if (row >= 0)
        Q_EMIT detailRequested(m_visibleRows->customerId(row));
}

void CustomerWorkspace::sortByHeader(View view, int column)
{
    ReportList *target = list(view);
    // Sorting the all-customers list sorts the table and is saved: a step of its
    // own, the list's sort mark with it.
    std::optional<store::UserStep> step;
    const QHeaderView *header = target->horizontalHeader();
    const bool shownBefore = header->isSortIndicatorShown();
    const int columnBefore = header->sortIndicatorSection();
    const Qt::SortOrder orderBefore = header->sortIndicatorOrder();
    const Qt::SortOrder flipBefore = m_sortOrder[index(view)];
    if (view == View::All)
        step.emplace(m_table, tr("按%1排序").arg(m_allModel->headerData(column, Qt::Horizontal).toString()));

    // The direction flips on every header click of a list, whatever the column.
    Qt::SortOrder &order = m_sortOrder[index(view)];
    order = order == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    target->model()->sort(column, order);
    QGuiApplication::restoreOverrideCursor();
    target->setSortIndicator(column, order);

    if (view == View::All && m_undo) {
        const Qt::SortOrder orderAfter = order;
        m_undo->addPart(std::make_unique<WindowStatePart>(
            [=, this]() { showSortMark(shownBefore, columnBefore, orderBefore, flipBefore); },
            [=, this]() { showSortMark(true, column, orderAfter, orderAfter); }));
    }
}

void CustomerWorkspace::showSortMark(bool shown, int column, Qt::SortOrder order, Qt::SortOrder nextFlipFrom)
{
    m_sortOrder[index(View::All)] = nextFlipFrom;
    QHeaderView *header = list(View::All)->horizontalHeader();
    header->setSortIndicatorShown(shown);
    if (shown)
        header->setSortIndicator(column, order);
}

void CustomerWorkspace::restoreLists(const QMap<QString, ListLayout> &lists)
{
    for (const View view : {View::All, View::Found, View::Todo}) {
        ReportList *target = list(view);
        const ListLayout remembered = lists.value(target->objectName());
        target->setOwnColumnWidths(remembered.widths);
        target->setColumnOrder(remembered.order);
        if (remembered.sort)
            resumeSort(view, remembered.sort->first, remembered.sort->second);
    }
}

void CustomerWorkspace::resumeSort(View view, int column, Qt::SortOrder order)
{
    ReportList *target = list(view);
    if (view == View::Todo || column < 0 || column >= target->model()->columnCount())
        return;
    // The table's order is the data file's. A remembered sort is taken up only
    // where the rows still stand in its order, so nothing moves unseen: a file
    // another program reordered or changed keeps its order, with no sort shown.
    if (view == View::All && !m_table.resumeSort(store::columnAt(column), order))
        return;
    if (view == View::Found)
        m_foundModel->sort(column, order); // empty at start: the next results come sorted
    m_sortOrder[index(view)] = order; // the next header click flips from here
    target->setSortIndicator(column, order);
}

void CustomerWorkspace::saveLists(QMap<QString, ListLayout> &lists) const
{
    for (const View view : {View::All, View::Found, View::Todo}) {
        const ReportList *source = list(view);
        ListLayout &l = lists[source->objectName()];
        l.widths = source->ownColumnWidths();
        l.order = source->columnOrder();
        if (view != View::Todo)
            l.sort = source->sortIndicator();
    }
}

void CustomerWorkspace::markHandled()
{
    if (!m_table.userMayChange())
        return;
    const QString stamp = store::minuteStamp(m_platform.clock.now(), m_settings.dateTime);
    bool revenueNext = false;
    {
        store::UserStep step(m_table, tr("标记 %n 位客户为已处理"));
        revenueNext = marks::markHandled(m_table, *m_visibleRows, stamp);
        Q_EMIT panelsEvent(StatusPanels::Event::StatusesChanged);
    }
    // In a view the revenue usually comes with the handling: its editor opens,
    // even when no row changed.
    if (revenueNext)
        Q_EMIT revenueEditRequested();
}

void CustomerWorkspace::markPending()
{
    if (!m_table.userMayChange())
        return;
    store::UserStep step(m_table, tr("标记 %n 位客户为未处理"));
    marks::markPending(m_table, *m_visibleRows);
    Q_EMIT panelsEvent(StatusPanels::Event::StatusesChanged);
}

void CustomerWorkspace::markRating(marks::Rating rating)
{
    using marks::Rating;
    if (!m_table.userMayChange())
        return;
    QString text;
    switch (rating) {
    case Rating::OneStar:
    case Rating::TwoStars:
    case Rating::ThreeStars:
        text = tr("标记 %n 位客户的星级为 %1").arg(QString(int(rating) - int(Rating::OneStar) + 1, QChar(u'☆')));
        break;
    case Rating::NoStars:
        text = tr("取消 %n 位客户的星级");
        break;
    case Rating::OnePotential:
    case Rating::TwoPotential:
    case Rating::ThreePotential:
        text = tr("标记 %n 位客户的潜力为 %1").arg(int(rating) - int(Rating::OnePotential) + 1);
        break;
    case Rating::NoPotential:
        text = tr("取消 %n 位客户的潜力标记");
        break;
    }
    store::UserStep step(m_table, text);
    marks::markRating(m_table, *m_visibleRows, rating, store::minuteStamp(m_platform.clock.now(), m_settings.dateTime));
}

std::vector<qsizetype> CustomerWorkspace::markedRows() const
{
    // Rows of the model; a filtered list's ticked rows count only where shown.
    const ListModelBase *model = visibleModel();
    const reportlist::FilterProxy *shown = shownRows(m_view);
    std::vector<qsizetype> rows = m_visibleRows->selectedRows();
    for (qsizetype r = 0, n = shown->rowCount(); r < n; ++r)
        if (model->isTicked(shown->sourceRow(int(r))))
            rows.push_back(shown->sourceRow(int(r)));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void CustomerWorkspace::deleteMarkedRows(DeleteFrom from)
{
    if (!m_table.userMayChange())
        return;
    if (m_platform.messageBoxes.show(window(), QMessageBox::NoIcon, tr("提示"), tr("你确定要删除所选客户记录吗？"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;

    const std::vector<qsizetype> marked = markedRows();
    store::UserStep step(m_table, tr("删除 %n 位客户"));
    if (m_view == View::All) {
        m_table.removeRows(marked);
    } else {
        // Each view row takes the very customer it was copied from: customers may
        // share a QQ number, and the one the user picked is the one that goes. A
        // customer deleted meanwhile is gone already.
        ViewRowModel &view = viewModel();
        std::vector<store::RowId> ids;
        ids.reserve(marked.size());
        for (const qsizetype row : marked)
            ids.push_back(view.customerId(row));
        const std::vector<qsizetype> customers = m_table.rowsWithIds(ids);
        if (m_undo)
            m_undo->addPart(std::make_unique<ViewRowsPart>(view, marked));
        view.removeRows(marked);
        m_table.removeRows(customers);
    }
    Q_EMIT panelsEvent(from == DeleteFrom::Menu ? StatusPanels::Event::DeletedFromMenu
                                                : StatusPanels::Event::DeletedFromToolbar);
}

void CustomerWorkspace::openChats()
{
    for (const qsizetype row : m_visibleRows->selectedRows())
        m_platform.shell.openUrl(
            services::chatLink(m_settings.chatLinkHost, m_visibleRows->cell(row, store::Column::Qq).toString()));
}

void CustomerWorkspace::exportVisibleList(exporting::Format format)
{
    if (m_exporting)
        return; // one export at a time
    QString name;
    switch (m_view) {
    case View::All:
        name = tr("客户列表");
        break;
    case View::Found:
        name = tr("查找结果");
        break;
    case View::Todo:
        name = tr("待办客户");
        break;
    }
    QString directory = m_exportDirectory;
    if (directory.isEmpty())
        directory = store::documentsOrDataFolder(m_dataDirectory);
    const exporting::ExportRequest request {format, QDir(directory).filePath(name), name};
    const QString path = exporting::chooseExportFile(window(), *m_visibleRows, m_platform, request);
    if (path.isEmpty())
        return;

    m_exporting = true;
    // The reminder check waits while the list is written (and then makes up for the
    // seconds it missed): nothing changes the list under the writer.
    Q_EMIT exportBegun();
    const qsizetype rows = m_visibleRows->rowCount();
    const bool written = exporting::writeExportFile(window(), *m_visibleRows, m_platform, request, path);
    Q_EMIT exportEnded();
    m_exporting = false;

    if (written) {
        m_exportDirectory = QFileInfo(path).absolutePath();
        Q_EMIT message(tr("已导出 %1 条记录到 %2").arg(rows).arg(QDir::toNativeSeparators(path)), 5000);
    }
}

void CustomerWorkspace::addListAction(QAction *action)
{
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_stack->addAction(action);
}

void CustomerWorkspace::followSteps(history::UndoStack &undo)
{
    m_undo = &undo;
    // What a step changed besides the table: the view rows it wrote.
    connect(&undo, &history::UndoStack::stepBegun, this, [this]() { m_viewEdits.reset(); });
    connect(&undo, &history::UndoStack::stepEnding, this, [this]() { m_undo->addPart(std::move(m_viewEdits)); });
}

void CustomerWorkspace::undo()
{
    // The table's gate says why where the customers may not change now.
    if (m_exporting || !m_undo || !m_undo->canUndo() || !m_table.userMayChange())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_undo->undo();
    QGuiApplication::restoreOverrideCursor();
}

void CustomerWorkspace::redo()
{
    if (m_exporting || !m_undo || !m_undo->canRedo() || !m_table.userMayChange())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_undo->redo();
    QGuiApplication::restoreOverrideCursor();
}

void CustomerWorkspace::noteViewEdit(ViewRowModel &view, qsizetype row, int column, QStringView before,
                                     QStringView after)
{
    if (!m_undo || !m_undo->isMakingStep() || before == after)
        return;
    if (m_viewEdits && m_viewEdits->view() != &view)
        m_undo->addPart(std::move(m_viewEdits));
    if (!m_viewEdits)
        m_viewEdits = std::make_unique<ViewCellsPart>(view);
    m_viewEdits->add(row, column, before, after);
}

bool CustomerWorkspace::typedIntoList(QKeyEvent *event)
{
    // Only plain typing: keys with Ctrl, Alt, Meta or Shift stay the list's (Shift
    // with a letter is no query: pinyin is typed in small letters), as do the
    // blank (it ticks rows) and the keys that move and act.
    const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier;
    const QString text = event->text();
    if ((event->modifiers() & chord) || text.size() != 1 || !text[0].isLetterOrNumber())
        return false;
    m_filterBox->setFocus(Qt::ShortcutFocusReason);
    m_filterBox->insert(text);
    return true;
}

bool CustomerWorkspace::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == m_filterBox) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Esc empties the box; in an empty box it goes back to the list.
            if (m_filterBox->text().isEmpty())
                visibleList()->setFocus(Qt::ShortcutFocusReason);
            m_filterBox->clear();
            return true;
        }
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown) && key->modifiers() == Qt::NoModifier) {
            visibleList()->setFocus(Qt::ShortcutFocusReason);
            if (visibleList()->currentRow() < 0 && visibleList()->model()->rowCount() > 0)
                visibleList()->makeCurrent(0);
            return true;
        }
    } else if (event->type() == QEvent::KeyPress && watched == visibleList()) {
        if (typedIntoList(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

stats::Scope CustomerWorkspace::shownScope() const
{
    // The customers of the list shown now, in the form the window's thread reads.
    const View shownView = visibleView();
    const reportlist::FilterProxy &shown = *shownRows(shownView);
    const int count = shown.rowCount();
    if (shownView == View::All) {
        std::vector<qsizetype> rows(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            rows[std::size_t(i)] = shown.sourceRow(i);
        return stats::Scope::tableRows(m_table, std::move(rows));
    }
    const ViewRowModel &view = *(shownView == View::Found ? m_foundModel : m_todoModel);
    // The lines end to end in one string: a string each would cost the heap's
    // fresh pages for every row of a long to-do list.
    qsizetype chars = 0;
    for (int i = 0; i < count; ++i)
        chars += view.line(shown.sourceRow(i)).size();
    store::TextList lines;
    lines.reserve(count, chars);
    std::vector<store::RowId> customers;
    customers.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        lines.append(view.line(shown.sourceRow(i)));
        customers.push_back(view.customerId(shown.sourceRow(i)));
    }
    return stats::Scope::viewRows(m_table, std::move(lines), std::move(customers));
}

} // namespace mainwin
