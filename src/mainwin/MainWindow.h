// frmMain: the program's main window.
#pragma once

#include "store/Settings.h"

#include "entry/FieldEditor.h"
#include "export/ExportCommand.h"
#include "mainwin/OutsideChangeDialog.h"
#include "marks/Marks.h"
#include "store/FileState.h"
#include "store/VisibleList.h"

#include <QMainWindow>
#include <QPointer>
#include <QThread>

#include <array>
#include <memory>

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace platform {
struct Platform;
}
namespace store {
class ChangeKeeper;
class CustomerTable;
class DataKeeper;
struct OpenReport;
} // namespace store

namespace remind {
class ReminderPresenter;
class ReminderService;
} // namespace remind

namespace history {
class UndoStack;
class VersionKeeper;
} // namespace history

namespace services {
class UploadDataWindow;
}

namespace stats {
class Scope;
}

namespace reportlist {
class FilterProxy;
class ListModelBase;
class ReportList;
class ViewRowModel;
} // namespace reportlist

namespace mainwin {

using reportlist::ListModelBase;
using reportlist::ReportList;
using reportlist::ViewRowModel;

class CustomerListModel;
class ListFiltering;
class TeamMode;
class ViewCellsPart;
class WindowHub;

/**
 * Loads the customer table when it is made, shows it in one of three stacked lists,
 * and saves it when it closes. Closing emits programEnding(), after which the
 * program ends at once, other windows and all.
 */
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    enum class View { All, Found, Todo };

    /// The table kept in the data file of `dataDirectory`, which the window reads.
    MainWindow(store::CustomerTable &table, store::AppSettings settings, QString dataDirectory,
               platform::Platform &platform, QWidget *parent = nullptr);
    /// The table kept by `keeper`: a data file's keeper is opened here (what it
    /// found told to the user), any other comes with the table read (team mode).
    MainWindow(store::CustomerTable &table, std::unique_ptr<store::ChangeKeeper> keeper, store::AppSettings settings,
               QString dataDirectory, platform::Platform &platform, QWidget *parent = nullptr);
    ~MainWindow() override;

    static QString title();

    QString dataFilePath() const;
    store::CustomerTable &table() const { return m_table; }
    const store::AppSettings &settings() const { return m_settings; }
    platform::Platform &platform() const { return m_platform; }

    View visibleView() const { return m_view; }
    ReportList *visibleList() const;
    ListModelBase *visibleModel() const;
    ReportList *list(View view) const;
    CustomerListModel *customerModel() const { return m_allModel; }
    ViewRowModel *foundModel() const { return m_foundModel; }
    ViewRowModel *todoModel() const { return m_todoModel; }
    QMenu *popupMenu() const { return m_popup; }
    /// The filter box over the lists (txtFilter) and what it filters.
    QLineEdit *filterBox() const { return m_filterBox; }
    ListFiltering &filtering() const { return *m_filtering; }
    /// What a list shows of its model: every row, or the filter's.
    reportlist::FilterProxy *shownRows(View view) const { return m_proxies[int(view)]; }
    QLabel *panel(int number) const; // 1 to 4

    // The status-bar writers.
    void ShowCustomerCount();
    void ShowHandledCounts();
    void ShowTotalRevenue();
    void ShowSelectedRecord(ReportList *list);
    void clearPanel(int number);

    /// "主页": every row of the all-customers list black and unticked, and shown.
    void showAllCustomers();
    /// "待办": the to-do list rebuilt from the pending customers, and shown.
    void showTodo();
    /// Shows one of the three lists, hiding the others.
    void showView(View view);

    /// Restores the window's place, size and maximised state, and each list's
    /// column widths and order and its sort, as the file at `path` remembers them,
    /// and remembers them there when the window closes (after the data file is
    /// written). What is missing, foreign or out of range is passed over; a place
    /// that lies off every screen of this desktop is brought back onto one.
    void rememberLayoutIn(const QString &path);

    /// Writes the table to the data file; on failure tells the user, who may try
    /// again. Returns whether the file now holds the table.
    bool saveWithRetry();
    /// Writes the table without asking anything (the desktop session is ending);
    /// returns whether the table is kept: in the data file, or beside a data file
    /// that may not be overwritten unasked.
    bool saveQuietly();
    /// The desktop session ends, or the system asks the program to end (SIGTERM,
    /// SIGHUP, SIGINT): what closing does, without a question nobody is there to
    /// answer. The customers are kept as saveQuietly() keeps them, then
    /// programEnding(); a close or a box under way adds nothing after it.
    void endSession();
    /// Whether endSession() or endForLackOfMemory() has run.
    bool sessionEnded() const { return m_sessionEnded; }
    /// Memory ran out in the middle of something (an allocation failed in an
    /// event handler), which is then left half-done: the user is told, the data
    /// file keeps what its last save wrote, and a table with changes since then
    /// goes beside it, never over it; then programEnding().
    void endForLackOfMemory();

    /// Where the table is kept (the data file, or the team's server).
    store::ChangeKeeper &keeper() const { return *m_keeper; }
    /// The data file's keeper (autosave, the saves on demand); null in team mode.
    store::DataKeeper *dataKeeper() const { return m_dataKeeper; }
    /// Team mode's part of the window; null when the data file keeps the table.
    TeamMode *teamMode() const { return m_team; }
    /// Whether a command may change the customers now; when not, the user is told
    /// why (the team's server is away, or lets this user only read).
    bool mayChangeData();
    /// Another program changed data.xls: frmOutsideChange on the file as it is now
    /// (opened by itself when the change is found, and by the red notice in the
    /// status bar); null when nothing waits to be settled.
    OutsideChangeDialog *openOutsideChange();
    /// Autosave: every change reaches the data file within two seconds, written
    /// from a snapshot on a thread of its own so that nobody waits for it. A
    /// failure shows in the status bar; the save at exit reports it as ever.
    QTimer *autosaveTimer() const;
    void runAutosave();
    void waitForAutosave();

    /// The openers of the other windows, each made once and then brought forward.
    WindowHub &hub() const { return *m_hub; }
    // What the toolbar, the menus and the keys open: the hub's openers.
    void openAddDialog();
    void openQuickAdd();

    /// The visible list as commands see it.
    store::VisibleList &visibleRows() { return *m_visibleRows; }

    /// "查找": clears every check box of the all-customers list and opens frmFind.
    void openFind();
    /// The search: results caption, found rows ticked and red, the results view.
    void runFind(const QString &keyword);

    /// The editors of the "编辑" submenu and the detail window, for the current row.
    void openFieldEditor(entry::FieldEditor::Field field);
    void openDetailWindow();

    /// "编辑提醒".
    void openReminderEditor();
    /// The check that runs every second (check() is one tick of it): due reminders
    /// go to the reminder presenter.
    remind::ReminderService &reminders() const { return *m_reminders; }
    /// The reminder window, the tray icon, the desktop's notification, autostart.
    remind::ReminderPresenter &reminderPresenter() const { return *m_reminderPresenter; }
    /// "退出": saves and ends the program, also when closing would only hide it.
    void quit();

    /// "登录时自动启动" (the reminder presenter's).
    void setAutostart(bool on);
    /// "今日提醒": overdue reminders, today's and the next seven days'.
    void openToday();

    /// "备份": writes data.xls (a failure is reported), then opens the backup window.
    services::UploadDataWindow *backupData();
    /// "发送邮件": the selected customers' mail addresses to the clipboard, and QQ Mail.
    void sendMail();

    /// "QQ聊天": one chat link per selected row of the visible list, in list order.
    void openChats();
    /// "导出为Excel…" and "导出为CSV…": the visible list, in its order, to a file
    /// the user names (first offered in the documents folder, later where the last
    /// export went).
    void exportVisibleList(exporting::Format format);
    /// "导入…": a file chosen through the open dialog, previewed in frmImport.
    void importCustomers();

    /// "导出为 data.xls": every customer, in the table's order, to a file of the
    /// data file's form that the user names.
    bool exportDataFile();
    /// "连接团队数据库…": frmTeamConnect; once connected, the program starts again in
    /// team mode. "断开并使用本地文件": back to data.xls at the next start.
    void connectTeam();
    void disconnectTeam();
    /// The user agreed to start again (to change between the data file and the
    /// team's server): the program starts itself anew once this one has ended.
    bool restartRequested() const { return m_restartRequested; }

    /// "历史版本…": the kept versions of the data file, each compared with the table.
    void openHistory();
    /// 统计: the statistics window, over every customer or the list shown.
    void openStats();
    /// The versions of the data file kept in 历史版本/.
    history::VersionKeeper &versions() const { return *m_versions; }
    /// Replaces the table by the rows of the version at `path`, read on a thread;
    /// the table's reset keeps a version of the present rows first. A version that
    /// cannot be read is told and changes nothing.
    void restoreVersion(const QString &path);
    /// Whether a restore is reading its version (tests wait for it to end).
    bool isRestoring() const { return m_restoreThread != nullptr; }
    /// "帮助内容": the program's readme.txt (platform::findResource), opened with the
    /// desktop's text viewer, or in a window of our own where the desktop has none.
    void openHelp();
    /// "官方主页" and the banners: the home page in the browser; where there is no
    /// browser, a box over `from` names the address.
    void openHomePage(QWidget *from);
    void openAbout();

    /// "已处理" and "未处理" on the selected rows of the visible list.
    void markHandled();
    void markPending();

    /// Rows of the visible list that are selected or ticked, in ascending order.
    std::vector<qsizetype> markedRows() const;
    enum class DeleteFrom { Toolbar, Menu };
    /// "删除": after a confirmation, every marked row of the visible list goes, from
    /// the table too when the list is a view.
    void deleteMarkedRows(DeleteFrom from);

    /// "撤销" and "重做": the user's changes of this run, one command at a time.
    history::UndoStack &undoStack() const { return *m_undoStack; }
    void undo();
    void redo();

Q_SIGNALS:
    /// The window has closed and saved: the program ends now.
    void programEnding();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar(QWidget *area);
    void buildMenus();
    void buildPopupMenu();
    void buildLists(QWidget *area);
    void buildFilter(QWidget *area);
    /// A letter or digit typed in a list goes to the filter box.
    bool typedIntoList(QKeyEvent *event);
    void buildStatusBar();
    void buildKeys();
    /// 主页, 查找 and 待办 show which list is visible.
    void updateViewButtons();
    void loadCustomers();
    void openDataFile();
    /// Saving settings.ini's [team] asks to start again; true when the user agrees.
    bool askToRestart(const QString &text);
    QString settingsPath() const;
    void reportOpen(const store::OpenReport &report);
    void showAutosaveState(bool ok, const QString &error);
    void showVersionState(const QString &failure);
    /// When the data file may not be overwritten unasked and the table has changes:
    /// asks the user (as at exit); true when the file may now be written.
    bool askToOverwriteUnreadFile();
    QString saveFailureText(const QString &error) const;
    void buildOutsideState();
    void outsideChangeFound();
    void describeOutsideChange(OutsideChangeDialog &dialog, const QString &note = {});
    /// Carries out the user's choice on the file as it is now; false when it
    /// changed again since the dialog described it (described anew, then).
    bool settleOutsideChange(OutsideChangeDialog &dialog, OutsideChangeDialog::Choice choice);
    /// Asks now, modally (exit, 备份, hiding in the tray); false when put off.
    bool settleOutsideChangeNow();
    /// At exit, an outside change not settled: this run's table goes beside the
    /// file, and the user is told where; false with the reason when it cannot.
    bool setAsideAtExit(QString *error);
    void layoutControls();
    /// The designed size, centred on the primary screen.
    void placeAsDesigned();
    void fitColumnsToTypicalTexts();
    void sortByHeader(View view, int column);
    void resumeSort(View view, int column, Qt::SortOrder order);
    void saveLayout();
    /// The customer an add dialog just added, selected and scrolled into view in
    /// the all-customers list.
    void showNewCustomer(qsizetype row);
    void openPopupMenu(const QPoint &globalPos);
    /// The main window shown, restored and in front (a click on the tray icon).
    void bringForward();
    /// Whether closing the window only hides it in the tray ([remind] keepRunningInTray).
    bool closingHidesInTray() const;
    /// Closing with keepRunningInTray: saves as closing does, and hides.
    void hideInTray();
    void buildUndo();
    void showUndoState();
    void markRating(marks::Rating rating);
    std::array<QLabel *, 4> panels() const;
    /// The customers of the list shown, as the statistics window reads them.
    stats::Scope visibleScope() const;
    void showSortMark(bool shown, int column, Qt::SortOrder order, Qt::SortOrder nextFlipFrom);
    /// A command wrote a view's cell: kept for the step being made.
    void noteViewEdit(ViewRowModel &view, qsizetype row, int column, QStringView before, QStringView after);
    friend class MainWindowRows;

    store::CustomerTable &m_table;
    store::AppSettings m_settings;
    QString m_dataDirectory;
    platform::Platform &m_platform;

    QWidget *m_area = nullptr;
    QLabel *m_banner = nullptr;
    QStackedWidget *m_stack = nullptr;
    ReportList *m_lists[3] = {};
    reportlist::FilterProxy *m_proxies[3] = {};
    QLineEdit *m_filterBox = nullptr;
    QWidget *m_filterBar = nullptr;
    ListFiltering *m_filtering = nullptr;
    CustomerListModel *m_allModel = nullptr;
    ViewRowModel *m_foundModel = nullptr;
    ViewRowModel *m_todoModel = nullptr;
    Qt::SortOrder m_sortOrder[3] = {Qt::AscendingOrder, Qt::AscendingOrder, Qt::AscendingOrder};
    View m_view = View::All;
    QLabel *m_panels[4] = {};
    QMenu *m_popup = nullptr;
    remind::ReminderService *m_reminders = nullptr;
    remind::ReminderPresenter *m_reminderPresenter = nullptr;
    QAction *m_autostart = nullptr;
    std::unique_ptr<store::ChangeKeeper> m_keeper;
    store::DataKeeper *m_dataKeeper = nullptr; // m_keeper, when it is the data file's
    TeamMode *m_team = nullptr;
    bool m_restartRequested = false;
    QLabel *m_autosaveState = nullptr;
    std::unique_ptr<history::VersionKeeper> m_versions; // after m_keeper: goes first
    QLabel *m_versionState = nullptr;
    QToolButton *m_outsideState = nullptr;
    QPointer<OutsideChangeDialog> m_outsideDialog;
    store::FileState m_outsideSeen; // the file as frmOutsideChange described it
    QPointer<QThread> m_restoreThread;
    std::unique_ptr<store::VisibleList> m_visibleRows;
    WindowHub *m_hub = nullptr;
    history::UndoStack *m_undoStack = nullptr;
    std::unique_ptr<ViewCellsPart> m_viewEdits;
    std::array<QString, 4> m_panelsBefore;
    QString m_layoutPath;
    QString m_exportDirectory;
    bool m_exporting = false;
    bool m_closed = false;
    bool m_quitting = false;
    bool m_sessionEnded = false;
    bool m_outOfMemory = false;
};

} // namespace mainwin
