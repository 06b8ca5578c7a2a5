// The customers as the main window shows them: three lists, the filter over them, and the commands on their rows.
#pragma once

#include "mainwin/StatusPanels.h"
#include "store/CustomerTable.h"
#include "store/Settings.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QKeyEvent;
class QLineEdit;
class QStackedWidget;

namespace exporting {
enum class Format;
}
namespace history {
class UndoStack;
}
namespace marks {
enum class Rating;
}
namespace platform {
struct Platform;
}
namespace stats {
class Scope;
}
namespace reportlist {
class FilterProxy;
class ListModelBase;
class ReportList;
class ViewRowModel;
class VisibleList;
} // namespace reportlist

namespace mainwin {

class CustomerListModel;
class ListFiltering;
class ViewCellsPart;
class WorkspaceRows;
struct ListLayout;

/// The three lists, of which one is shown at a time.
enum class View { All, Found, Todo };

/**
 * The all-customers list over the table, the find results and the to-do list
 * over copies of their customers' rows, and the filter box over whichever is
 * shown. The commands on the shown list's rows are slots here; each changes
 * the table through marks::, entry:: or services:: functions, as one undo step.
 * The workspace opens no window: what needs one is asked for by a signal.
 */
class CustomerWorkspace final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerWorkspace)

public:
    /// The window's designed width in twips: the first column of the
    /// all-customers list is a share of it.
    static constexpr double kDesignedWindowWidth = 14910;

    enum class DeleteFrom { Toolbar, Menu };

    CustomerWorkspace(store::CustomerTable &table, platform::Platform &platform, const store::AppSettings &settings,
                      QString dataDirectory, QWidget *parent = nullptr);
    ~CustomerWorkspace() override;

    View visibleView() const { return m_view; }
    reportlist::ReportList *list(View view) const { return m_lists[index(view)]; }
    reportlist::ReportList *visibleList() const { return list(m_view); }
    reportlist::ListModelBase *visibleModel() const;
    CustomerListModel *customerModel() const { return m_allModel; }
    reportlist::ViewRowModel *foundModel() const { return m_foundModel; }
    reportlist::ViewRowModel *todoModel() const { return m_todoModel; }
    /// What the filter box over the lists (txtFilter) filters.
    ListFiltering &filtering() const { return *m_filtering; }
    /// What a list shows of its model: every row, or the filter's.
    reportlist::FilterProxy *shownRows(View view) const { return m_proxies[index(view)]; }
    /// The customers of the list shown, as the statistics window reads them.
    stats::Scope shownScope() const;
    /// The visible list as commands see it.
    reportlist::VisibleList &visibleRows() const { return *m_visibleRows; }
    /// Whether a list is being written to a file (nothing may change it meanwhile).
    bool isExporting() const { return m_exporting; }

    /// "主页": every row of the all-customers list black and unticked, and shown.
    void showAllCustomers();
    /// "待办": the to-do list rebuilt from the pending customers, and shown.
    void showTodo();
    /// Shows one of the three lists, hiding the others.
    void showView(View view);
    /// The search: results caption, found rows ticked and red, the results view.
    /// An empty keyword is told over `askFrom` (the find dialog), else over the window.
    void runFind(const QString &keyword);
    void askFindFrom(QWidget *dialog) { m_findFrom = dialog; }
    /// Ctrl+K: the filter box takes the keys, its text selected.
    void focusFilter();
    /// The customer an add dialog just added, selected and scrolled into view in
    /// the all-customers list.
    void showNewCustomer(qsizetype row);
    /// "查看" (and Enter, a double click): the detail window is asked for when
    /// the shown list has a current row.
    void requestDetail();

    /// "已处理" and "未处理" on the selected rows of the visible list.
    void markHandled();
    void markPending();
    /// The star and potential marks on the selected rows.
    void markRating(marks::Rating rating);
    /// Rows of the visible list that are selected or ticked, in ascending order.
    std::vector<qsizetype> markedRows() const;
    /// "删除": after a confirmation, every marked row of the visible list goes, from
    /// the table too when the list is a view.
    void deleteMarkedRows(DeleteFrom from);
    /// "QQ聊天": one chat link per selected row of the visible list, in list order.
    void openChats();
    /// "导出为Excel…" and "导出为CSV…": the visible list, in its order, to a file
    /// the user names (first offered in the documents folder, later where the last
    /// export went).
    void exportVisibleList(exporting::Format format);

    /// A command on rows whose keys work while a list has the focus, never
    /// while the filter box or a dialog has it.
    void addListAction(QAction *action);

    /// Each step of `undo` takes back the view cells its commands wrote, and the
    /// sort marks and view rows it changed.
    void followSteps(history::UndoStack &undo);
    /// "撤销" and "重做" on the steps followSteps() follows: the user's changes of
    /// this run, one command at a time; nothing while a list is being written.
    void undo();
    void redo();

    /// Each list's column widths and order and its sort, as `lists` remembers
    /// them by the lists' names; what is missing or foreign is passed over.
    void restoreLists(const QMap<QString, ListLayout> &lists);
    void saveLists(QMap<QString, ListLayout> &lists) const;

Q_SIGNALS:
    /// A list was shown (主页, 查找's results, 待办), the same as before or another.
    void viewChanged(View view);
    /// The stacked list on top changed, or the rows one of the lists shows.
    void shownListChanged();
    /// The user asks for the detail window of the shown list's current row, the customer `id`.
    void detailRequested(store::RowId id);
    /// After 已处理 in a view: the revenue usually comes with the handling.
    void revenueEditRequested();
    /// The context menu, at `globalPos`.
    void menuRequested(const QPoint &globalPos);
    /// The window's title is the program's, after `prefix`.
    void titleChanged(const QString &prefix);
    /// An event that writes some of the status bar's panels (StatusPanels::note).
    void panelsEvent(StatusPanels::Event event, qsizetype number = -1, bool allShown = true);
    /// An export is under way; nothing may change the list until exportEnded().
    void exportBegun();
    void exportEnded();
    /// A line for the status bar, for `timeout` milliseconds.
    void message(const QString &text, int timeout);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class WorkspaceRows;
    static int index(View view) { return static_cast<int>(view); }
    void buildLists();
    void buildFilter();
    void fitColumnsToTypicalTexts();
    /// A letter or digit typed in a list goes to the filter box.
    bool typedIntoList(QKeyEvent *event);
    void sortByHeader(View view, int column);
    void resumeSort(View view, int column, Qt::SortOrder order);
    void showSortMark(bool shown, int column, Qt::SortOrder order, Qt::SortOrder nextFlipFrom);
    /// A command wrote a view's cell: kept for the step being made.
    void noteViewEdit(reportlist::ViewRowModel &view, qsizetype row, int column, QStringView before, QStringView after);
    reportlist::ViewRowModel &viewModel() const;

    store::CustomerTable &m_table;
    platform::Platform &m_platform;
    store::AppSettings m_settings;
    QString m_dataDirectory;

    QStackedWidget *m_stack = nullptr;
    reportlist::ReportList *m_lists[3] = {};
    reportlist::FilterProxy *m_proxies[3] = {};
    QWidget *m_filterBar = nullptr;
    QLineEdit *m_filterBox = nullptr;
    ListFiltering *m_filtering = nullptr;
    CustomerListModel *m_allModel = nullptr;
    reportlist::ViewRowModel *m_foundModel = nullptr;
    reportlist::ViewRowModel *m_todoModel = nullptr;
    Qt::SortOrder m_sortOrder[3] = {Qt::AscendingOrder, Qt::AscendingOrder, Qt::AscendingOrder};
    View m_view = View::All;
    QPointer<QWidget> m_findFrom;
    history::UndoStack *m_undo = nullptr;
    std::unique_ptr<ViewCellsPart> m_viewEdits;
    std::unique_ptr<reportlist::VisibleList> m_visibleRows;
    QString m_exportDirectory;
    bool m_exporting = false;
};

} // namespace mainwin
