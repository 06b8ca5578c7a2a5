// frmMain: the program's main window.
#pragma once

#include "store/Settings.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;
class QTimer;
class QToolButton;

namespace platform {
struct Platform;
}
namespace store {
class ChangeKeeper;
class CustomerTable;
class DataKeeper;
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

namespace mainwin {

class CustomerWorkspace;
class MainActions;
class OutsideChanges;
class SavePrompts;
class VersionRestore;
enum class View;
class StatusPanels;
class TeamMode;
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
    using View = mainwin::View;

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

    /// The lists, the filter and the commands on rows.
    CustomerWorkspace &workspace() const { return *m_workspace; }
    /// The status bar's panels, written at the events that write them.
    StatusPanels &statusPanels() const { return *m_statusPanels; }

    /// Restores the window's place, size and maximised state, and each list's
    /// column widths and order and its sort, as the file at `path` remembers them,
    /// and remembers them there when the window closes (after the data file is
    /// written). What is missing, foreign or out of range is passed over; a place
    /// that lies off every screen of this desktop is brought back onto one.
    void rememberLayoutIn(const QString &path);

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
    /// Autosave: every change reaches the data file within two seconds, written
    /// from a snapshot on a thread of its own so that nobody waits for it. A
    /// failure shows in the status bar; the save at exit reports it as ever.
    QTimer *autosaveTimer() const;
    void runAutosave();
    void waitForAutosave();

    /// The openers of the other windows, each made once and then brought forward.
    WindowHub &hub() const { return *m_hub; }
    /// The check that runs every second (check() is one tick of it): due reminders
    /// go to the reminder presenter.
    remind::ReminderService &reminders() const { return *m_reminders; }
    /// The reminder window, the tray icon, the desktop's notification, autostart.
    remind::ReminderPresenter &reminderPresenter() const { return *m_reminderPresenter; }
    /// "退出": saves and ends the program, also when closing would only hide it.
    void quit();

    /// "备份": writes data.xls (a failure is reported), then opens the backup window.
    services::UploadDataWindow *backupData();

    /// What the saves ask and tell the user; "导出为 data.xls".
    SavePrompts &savePrompts() const { return *m_saves; }
    /// "连接团队数据库…": frmTeamConnect; once connected, the program starts again in
    /// team mode. "断开并使用本地文件": back to data.xls at the next start.
    void connectTeam();
    void disconnectTeam();
    /// The user agreed to start again (to change between the data file and the
    /// team's server): the program starts itself anew once this one has ended.
    bool restartRequested() const { return m_restartRequested; }

    /// The versions of the data file kept in 历史版本/.
    history::VersionKeeper &versions() const { return *m_versions; }
    /// Replaces the table by the rows of the version at `path`, read on a thread;
    /// the table's reset keeps a version of the present rows first. A version that
    /// cannot be read is told and changes nothing.
    void restoreVersion(const QString &path);
    /// Whether a restore is reading its version (tests wait for it to end).
    bool isRestoring() const;

    /// The user's changes of this run, one command at a time (撤销 and 重做).
    history::UndoStack &undoStack() const { return *m_undoStack; }

Q_SIGNALS:
    /// The window has closed and saved: the program ends now.
    void programEnding();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWorkspace();
    void loadCustomers();
    void openDataFile();
    /// Saving settings.ini's [team] asks to start again; true when the user agrees.
    bool askToRestart(const QString &text);
    QString settingsPath() const;
    void showAutosaveState(bool ok, const QString &error);
    void showVersionState(const QString &failure);
    void layoutControls();
    /// The designed size, centred on the primary screen.
    void placeAsDesigned();
    void saveLayout();
    /// The main window shown, restored and in front (a click on the tray icon).
    void bringForward();
    /// Whether closing the window only hides it in the tray ([remind] keepRunningInTray).
    bool closingHidesInTray() const;
    /// Closing with keepRunningInTray: saves as closing does, and hides.
    void hideInTray();
    void buildUndo();

    store::CustomerTable &m_table;
    store::AppSettings m_settings;
    QString m_dataDirectory;
    platform::Platform &m_platform;

    QWidget *m_area = nullptr;
    QLabel *m_banner = nullptr;
    CustomerWorkspace *m_workspace = nullptr;
    StatusPanels *m_statusPanels = nullptr;
    MainActions *m_actions = nullptr;
    remind::ReminderService *m_reminders = nullptr;
    remind::ReminderPresenter *m_reminderPresenter = nullptr;
    QAction *m_autostart = nullptr;
    std::unique_ptr<store::ChangeKeeper> m_keeper;
    store::DataKeeper *m_dataKeeper = nullptr; // m_keeper, when it is the data file's
    TeamMode *m_team = nullptr;
    bool m_restartRequested = false;
    std::unique_ptr<history::VersionKeeper> m_versions; // after m_keeper: goes first
    OutsideChanges *m_outside = nullptr;
    std::unique_ptr<SavePrompts> m_saves; // holds m_keeper: goes before it
    VersionRestore *m_restore = nullptr;
    WindowHub *m_hub = nullptr;
    history::UndoStack *m_undoStack = nullptr;
    QString m_layoutPath;
    bool m_ticksWhileExporting = false; // the reminder check, paused while a list is written
    bool m_closed = false;
    bool m_quitting = false;
    bool m_sessionEnded = false;
    bool m_outOfMemory = false;
};

} // namespace mainwin
