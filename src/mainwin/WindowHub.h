// The openers of frmMain's other windows: each made once, then brought forward.
#pragma once

#include "entry/AddDialog.h"
#include "entry/FieldEditor.h"
#include "mainwin/ImportWindow.h"
#include "mainwin/StatusPanels.h"
#include "statsfigures/Figures.h"
#include "store/CustomerTable.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace platform {
struct Platform;
}
namespace store {
struct AppSettings;
}
namespace reportlist {
class VisibleList;
}
namespace entry {
class DetailWindow;
class QuickAddDialog;
} // namespace entry
namespace find {
class FindDialog;
}
namespace history {
class VersionKeeper;
}
namespace remind {
class ReminderEditor;
class ReminderRows;
class TodayWindow;
} // namespace remind
namespace services {
class SendMailWindow;
class UploadDataWindow;
} // namespace services
namespace stats {
class StatsWindow;
}

namespace mainwin {

class AboutDialog;
class HelpWindow;
class HistoryWindow;
class TeamConnectDialog;

/**
 * Opens the windows of the main window's commands over `window`, their parent:
 * a window that is open is raised as it is, never made twice. What a window
 * reports that the main window must act on comes up as the hub's signals.
 */
class WindowHub final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowHub)

public:
    /// `rows` is the visible list as commands see it; `dataDirectory` holds
    /// data.xls and what lives beside it. `mayChange` says whether a window that
    /// changes customers may open now, and tells the user why not.
    WindowHub(store::CustomerTable &table, reportlist::VisibleList &rows, platform::Platform &platform,
              const store::AppSettings &settings, QString dataDirectory, std::function<bool()> mayChange,
              QWidget &window);
    ~WindowHub() override;

    /// The add and quick-add dialogs.
    entry::AddDialog *openAddDialog();
    entry::QuickAddDialog *openQuickAdd();
    /// frmFind; findOpening() comes first.
    find::FindDialog *openFind();
    /// The open frmFind, which the search's boxes stand over; null when none.
    find::FindDialog *findDialog() const;

    /// The editors of the "编辑" submenu and the detail window, for the current row.
    entry::FieldEditor *openFieldEditor(entry::FieldEditor::Field field);
    entry::DetailWindow *openDetailWindow();
    /// The detail window for the customer with `id` (今日提醒's rows): one open
    /// for another customer is closed first. Nothing when the customer is gone.
    entry::DetailWindow *openDetailWindowFor(store::RowId id);
    /// "编辑提醒".
    remind::ReminderEditor *openReminderEditor();
    /// "今日提醒": overdue reminders, today's and the next seven days'.
    remind::TodayWindow *openToday();

    /// The backup window on data.xls as it is (the main window writes it first).
    services::UploadDataWindow *openUpload();
    /// "发送邮件": the selected customers' mail addresses to the clipboard, and QQ Mail.
    services::SendMailWindow *sendMail();

    /// "导入…": a file chosen through the open dialog, previewed in frmImport.
    void importCustomers();
    /// frmImport on the file at `path` (also for --import at start); a file that
    /// cannot be opened is told in a message box, and nothing opens.
    ImportWindow *openImport(const QString &path);
    /// How files to import are opened: importing::openSheet unless a test says.
    void setSheetOpener(SheetOpener opener) { m_openSheet = std::move(opener); }

    /// frmTeamConnect on the connection kept in `settingsPath`; teamConnected()
    /// once the user connected.
    TeamConnectDialog *openTeamConnect(const QString &settingsPath);

    /// The versions of the data file, for 历史版本 and the version before an
    /// import; none in team mode.
    void setVersions(history::VersionKeeper *versions) { m_versions = versions; }
    /// "历史版本…": the kept versions of the data file, each compared with the table.
    HistoryWindow *openHistory();
    /// A restore that 历史版本 asked for has ended.
    void restoreEnded();
    /// 统计: the statistics window, over every customer or the list shown, which
    /// `visibleScope` reads; listChanged() tells an open one the list changed.
    void setStatsScope(std::function<stats::Scope()> visibleScope) { m_statsScope = std::move(visibleScope); }
    stats::StatsWindow *openStats();
    void listChanged();

    /// "帮助内容": the program's readme.txt (platform::findResource), opened with the
    /// desktop's text viewer, or in a window of our own where the desktop has none.
    void openHelp();
    /// "官方主页" and the banners: the home page in the browser; where there is no
    /// browser, a box over `from` names the address.
    void openHomePage(QWidget *from);
    AboutDialog *openAbout();

Q_SIGNALS:
    /// A window changed what the status bar's panels count: frmAddItem the
    /// customers (CustomerAdded), frmQuickAdd them and the handled ones
    /// (StatusesChanged), frmImport every figure (FiguresChanged).
    void panelsEvent(StatusPanels::Event event);
    /// A dialog added the customer at `row` of the table.
    void customerAdded(qsizetype row);
    /// frmFind is about to open, or come forward.
    void findOpening();
    /// frmFind's search.
    void searchRequested(const QString &keyword);
    /// 历史版本 asks for the version at `path` to replace the table.
    void restoreRequested(const QString &path);
    /// frmTeamConnect saved a connection.
    void teamConnected();

private:
    store::CustomerTable &m_table;
    reportlist::VisibleList &m_rows;
    platform::Platform &m_platform;
    const store::AppSettings &m_settings;
    QString m_dataDirectory;
    std::function<bool()> m_mayChange;
    QWidget &m_window;

    // Follows the load and every change from the start, so 今日提醒 never reads every row.
    remind::ReminderRows *m_reminderRows = nullptr;
    history::VersionKeeper *m_versions = nullptr;
    std::function<stats::Scope()> m_statsScope;
    SheetOpener m_openSheet;
    QString m_importDirectory;
    entry::HistoryFileProblems m_historyProblems;

    QPointer<entry::AddDialog> m_addDialog;
    QPointer<entry::QuickAddDialog> m_quickAdd;
    QPointer<find::FindDialog> m_find;
    QPointer<entry::FieldEditor> m_editors[3];
    QPointer<entry::DetailWindow> m_detail;
    QPointer<remind::ReminderEditor> m_remindEditor;
    QPointer<remind::TodayWindow> m_today;
    QPointer<services::UploadDataWindow> m_upload;
    QPointer<services::SendMailWindow> m_sendMail;
    QPointer<ImportWindow> m_import;
    QPointer<TeamConnectDialog> m_teamConnect;
    QPointer<HistoryWindow> m_history;
    QPointer<stats::StatsWindow> m_stats;
    QPointer<AboutDialog> m_about;
    QPointer<HelpWindow> m_help;
};

} // namespace mainwin
