// frmMain: toolbar, banner, menus, the three lists, status bar and timer.
#include "mainwin/MainWindow.h"

#include "find/FindDialog.h"
#include "history/UndoStack.h"
#include "history/VersionKeeper.h"
#include "mainwin/CustomerListModel.h"
#include "mainwin/CustomerWorkspace.h"
#include "mainwin/EncodingNotice.h"
#include "mainwin/HeldBackChanges.h"
#include "mainwin/Log.h"
#include "mainwin/MainActions.h"
#include "mainwin/OutsideChanges.h"
#include "mainwin/SavePrompts.h"
#include "mainwin/StatusPanels.h"
#include "mainwin/TeamMode.h"
#include "mainwin/VersionRestore.h"
#include "mainwin/WindowHub.h"
#include "mainwin/WindowLayout.h"
#include "platform/Platform.h"
#include "platform/Twips.h"
#include "platform/Widgets.h"
#include "platform/WindowFit.h"
#include "remind/ReminderPresenter.h"
#include "remind/ReminderService.h"
#include "reportlist/FilterProxy.h"
#include "store/ChangeKeeper.h"
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DataFile.h"
#include "store/DataKeeper.h"
#include "team/ServerSettings.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QStatusBar>
#include <QSystemTrayIcon>

using platform::twips;
using reportlist::ViewRowModel;

namespace mainwin {

namespace {

// Designed sizes of the classic layout, in twips.
constexpr double kDesignedWidth = CustomerWorkspace::kDesignedWindowWidth;
constexpr double kDesignedHeight = 7875;
// Where the filter bar begins, measured from the top of the area. The lists start lower than this
// by the height of the bar.
constexpr double kListTop = 840;
// Below this width, 40 pixels at 15 twips a pixel, layoutControls() leaves the controls as they
// are.
constexpr double kMinimumLayoutWidth = 600;

} // namespace

// Without a keeper from the caller, loadCustomers() makes a DataKeeper for the local data file.
MainWindow::MainWindow(store::CustomerTable &table, store::AppSettings settings, QString dataDirectory,
                       platform::Platform &platform, QWidget *parent)
    : MainWindow(table, nullptr, std::move(settings), std::move(dataDirectory), platform, parent)
{ }

MainWindow::MainWindow(store::CustomerTable &table, std::unique_ptr<store::ChangeKeeper> keeper,
                       store::AppSettings settings, QString dataDirectory, platform::Platform &platform,
                       QWidget *parent)
    : QMainWindow(parent)
    , m_table(table)
    , m_settings(std::move(settings))
    , m_dataDirectory(std::move(dataDirectory))
    , m_platform(platform)
    , m_keeper(std::move(keeper))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(title());
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("mainArea"));
    setCentralWidget(m_area);
    m_area->installEventFilter(this);

    m_actions = new MainActions(*this, m_area);
    m_autostart = m_actions->action("mnuAutostart");
    m_banner = platform::addBanner(m_area);
    m_banner->installEventFilter(this);
    buildWorkspace();
    m_statusPanels = new StatusPanels(m_table, statusBar(), this);
    m_actions->buildKeys();

    m_reminders = new remind::ReminderService(m_table, m_platform.clock, m_settings.dateTime, this);

    m_outside = new OutsideChanges(m_table, m_platform, m_settings, *m_workspace, *m_statusPanels, dataFilePath(),
                                   *statusBar(), *this, [this]() { return m_closed; });
    m_reminderPresenter = new remind::ReminderPresenter(m_table, *m_reminders, m_platform, m_settings.dateTime,
                                                        m_dataDirectory, *this, *statusBar());
    connect(m_reminderPresenter, &remind::ReminderPresenter::showMainWindowRequested, this, &MainWindow::bringForward);
    connect(m_reminderPresenter, &remind::ReminderPresenter::todayRequested, this, [this]() { m_hub->openToday(); });
    connect(m_reminderPresenter, &remind::ReminderPresenter::quitRequested, this, &MainWindow::quit);
    connect(m_reminderPresenter, &remind::ReminderPresenter::autostartChanged, m_autostart, &QAction::setChecked);
    // Follows the load and every change from here on, so 今日提醒 never reads every row.
    m_hub = new WindowHub(
        m_table, m_workspace->visibleRows(), m_platform, m_settings, m_dataDirectory,
        [this]() { return mayChangeData(); }, *this);
    connect(m_hub, &WindowHub::panelsEvent, this, [this](StatusPanels::Event event) { m_statusPanels->note(event); });
    connect(m_hub, &WindowHub::customerAdded, m_workspace, &CustomerWorkspace::showNewCustomer);
    connect(m_hub, &WindowHub::findOpening, this, [this]() { m_workspace->customerModel()->clearTicks(); });
    connect(m_hub, &WindowHub::searchRequested, m_workspace, [this](const QString &keyword) {
        m_workspace->askFindFrom(m_hub->findDialog());
        m_workspace->runFind(keyword);
    });
    connect(m_hub, &WindowHub::restoreRequested, this, &MainWindow::restoreVersion);
    m_restore = new VersionRestore(m_table, m_platform, *this);
    connect(m_restore, &VersionRestore::ended, m_hub, &WindowHub::restoreEnded);
    connect(m_restore, &VersionRestore::tableReplaced, this, [this]() {
        m_workspace->showAllCustomers();
        m_statusPanels->note(StatusPanels::Event::FiguresChanged);
    });
    connect(m_hub, &WindowHub::teamConnected, this, [this] {
        askToRestart(tr("已连接团队数据库，设置已保存在 settings.ini 中（不含密码）。\n"
                        "程序重新启动后使用团队数据库。"));
    });
    m_hub->setStatsScope([this]() { return m_workspace->shownScope(); });
    // An open statistics window follows the list shown.
    connect(m_workspace, &CustomerWorkspace::shownListChanged, m_hub, &WindowHub::listChanged);

    // Placed before the load: a box the load shows stands over the window's place.
    setMinimumSize(twips(kDesignedWidth) * 2 / 3, twips(kDesignedHeight) * 2 / 3);
    placeAsDesigned();
    loadCustomers();
    new HeldBackChanges(*this); // what a command did not write over, for the user to choose
    // The dialogs ask the table before a change; the keeper may refuse.
    m_table.setChangeGate([this]() { return mayChangeData(); });
    buildUndo();
    m_reminders->start();
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_reminderPresenter->showInTray();

    // Every window of the program, and Qt's boxes and dialogs, fit the screen.
    platform::keepWindowsOnScreen();
}

void MainWindow::placeAsDesigned()
{
    setWindowState(Qt::WindowNoState);
    resize(twips(kDesignedWidth), twips(kDesignedHeight));
    platform::centreOnScreen(this); // smaller where the screen is
}

MainWindow::~MainWindow()
{
    m_table.setChangeGate({});
    m_restore->wait();
    waitForAutosave();
}

QTimer *MainWindow::autosaveTimer() const
{
    // Null in team mode, where no data file is kept. A null m_dataKeeper is the sign of team mode
    // throughout this class.
    return m_dataKeeper ? m_dataKeeper->autosaveTimer() : nullptr;
}

void MainWindow::runAutosave()
{
    if (m_dataKeeper)
        m_dataKeeper->runAutosave();
}

void MainWindow::waitForAutosave()
{
    if (m_dataKeeper)
        m_dataKeeper->waitForAutosave();
}

void MainWindow::showAutosaveState(bool ok, const QString &error)
{
    m_statusPanels->noteAutosave(error, !ok && !(m_dataKeeper && m_dataKeeper->outsideChanged()));
}

QString MainWindow::title()
{
    return platform::applicationTitle();
}

QString MainWindow::dataFilePath() const
{
    return QDir(m_dataDirectory).filePath(QLatin1String(store::kDataFileName));
}

void MainWindow::buildWorkspace()
{
    m_workspace = new CustomerWorkspace(m_table, m_platform, m_settings, m_dataDirectory, m_area);
    connect(m_workspace, &CustomerWorkspace::viewChanged, m_actions, &MainActions::showView);
    connect(m_workspace, &CustomerWorkspace::panelsEvent, this,
            [this](StatusPanels::Event event, qsizetype number, bool allShown) {
                m_statusPanels->note(event, number, allShown);
            });
    connect(m_workspace, &CustomerWorkspace::menuRequested, m_actions, &MainActions::popUp);
    connect(m_workspace, &CustomerWorkspace::detailRequested, this, [this]() { m_hub->openDetailWindow(); });
    connect(m_workspace, &CustomerWorkspace::revenueEditRequested, this,
            [this]() { m_hub->openFieldEditor(entry::FieldEditor::Field::Revenue); });
    connect(m_workspace, &CustomerWorkspace::titleChanged, this,
            [this](const QString &prefix) { setWindowTitle(prefix + title()); });
    connect(m_workspace, &CustomerWorkspace::message, this,
            [this](const QString &text, int timeout) { statusBar()->showMessage(text, timeout); });
    connect(m_workspace, &CustomerWorkspace::exportBegun, this, [this]() {
        m_ticksWhileExporting = m_reminders->isActive();
        m_reminders->stop();
    });
    connect(m_workspace, &CustomerWorkspace::exportEnded, this, [this]() {
        if (m_ticksWhileExporting && !m_closed)
            m_reminders->start();
    });
    m_actions->showView(m_workspace->visibleView());
}

void MainWindow::loadCustomers()
{
    if (!m_keeper)
        m_keeper = std::make_unique<store::DataKeeper>(m_table, dataFilePath(), store::DataFormat(m_settings.encoding));
    m_dataKeeper = qobject_cast<store::DataKeeper *>(m_keeper.get());
    m_saves = std::make_unique<SavePrompts>(m_table, *m_keeper, *m_outside, m_platform, m_settings.encoding,
                                            m_dataDirectory, *this);
    if (m_dataKeeper)
        openDataFile();
    else
        m_team = new TeamMode(*this, *m_keeper);
    findChild<QAction *>(QStringLiteral("mnuTeamDisconnect"))->setEnabled(m_team != nullptr);
    m_statusPanels->note(StatusPanels::Event::FiguresChanged);
}

void MainWindow::openDataFile()
{
    m_dataKeeper->setAutosave(m_settings.autosave);
    connect(m_dataKeeper, &store::DataKeeper::autosaveFinished, this, &MainWindow::showAutosaveState);
    m_outside->setKeeper(*m_dataKeeper);
    m_saves->tellOpen(m_dataKeeper->open(m_platform.clock.now()));
    // A file in an encoding of its own (UTF-8, UTF-16) says so in the status bar.
    statusBar()->addPermanentWidget(new EncodingNotice(*m_dataKeeper, m_platform.messageBoxes, statusBar()));
    if (m_dataKeeper->isReadOnly())
        m_statusPanels->noteReadOnly(m_dataKeeper->readOnlyReason()); // said once in the box at start
    history::VersionLimits limits;
    limits.maxBytes = m_settings.historyMaxMegabytes << 20;
    m_versions = std::make_unique<history::VersionKeeper>(*m_dataKeeper, m_table, m_platform.clock, limits);
    connect(m_versions.get(), &history::VersionKeeper::keepFailed, this, &MainWindow::showVersionState);
    connect(m_versions.get(), &history::VersionKeeper::versionKept, this, [this]() { showVersionState({}); });
    m_hub->setVersions(m_versions.get());
    m_outside->setVersions(*m_versions);
}

void MainWindow::layoutControls()
{
    const int width = m_area->width();
    if (width < twips(kMinimumLayoutWidth))
        return;
    platform::fitBanner(m_banner);
    const int top = twips(kListTop);
    m_workspace->setGeometry(0, top, width, std::max(0, m_area->height() - top));
}

services::UploadDataWindow *MainWindow::backupData()
{
    if (!m_dataKeeper) {
        // The customers are on the team's server, not in this machine's data.xls.
        m_platform.messageBoxes.message(this, title(),
                                        tr("团队模式下，客户资料保存在%1，由服务器备份。\n"
                                           "需要一份文件时，请用“管理”菜单中的“导出为 data.xls”。")
                                            .arg(m_keeper->location()));
        return nullptr;
    }
    // The file that is uploaded is the one the user sees; a file that was not read
    // whole is written only when the user agrees, as at exit. Put off, another
    // program's change leaves the backup showing the file as it is.
    m_saves->saveOrTell();
    if (m_closed)
        return nullptr; // the session ended while it asked: no browser on the way out
    return m_hub->openUpload();
}

void MainWindow::buildUndo()
{
    m_undoStack = new history::UndoStack(m_table, this);
    m_undoStack->setObjectName(QStringLiteral("undoStack"));
    // What a step changed besides the table: the view rows it wrote, the sort
    // marks, and the status bar as the command left it.
    m_workspace->followSteps(*m_undoStack);
    m_statusPanels->followSteps(*m_undoStack);
    m_actions->followUndo(*m_undoStack);
}

void MainWindow::bringForward()
{
    // Only the minimized flag is removed, so a window that was maximized before comes back
    // maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool MainWindow::closingHidesInTray() const
{
    return m_settings.keepRunningInTray && m_reminderPresenter->isInTray() && !m_quitting;
}

void MainWindow::quit()
{
    // Must be set before close(), whose closeEvent() reads it to decide between hiding and ending.
    m_quitting = true;
    close();
}

void MainWindow::hideInTray()
{
    waitForAutosave();
    // The team's server takes each change as it is made, and its answers still come
    // to the hidden window: nothing to wait for here.
    if (!(m_team && m_team->server()))
        m_saves->saveOrTell(tr("\n\n程序仍在运行，退出时会再保存一次。"));
    saveLayout();
    hide();
}

bool MainWindow::saveQuietly()
{
    const bool kept = m_saves->saveUnasked();
    saveLayout();
    return kept;
}

void MainWindow::endSession()
{
    if (m_sessionEnded) {
        Q_EMIT programEnding(); // a box of the way out still up
        return;
    }
    m_sessionEnded = true;
    m_closed = true;
    m_reminders->stop();
    if (m_dataKeeper)
        m_dataKeeper->setAutosave(false);
    saveQuietly(); // after any autosave under way
    Q_EMIT programEnding();
}

void MainWindow::endForLackOfMemory()
{
    // Also where it cut the way out short (the exit save ran out): this ends it.
    if (std::exchange(m_outOfMemory, true))
        return;
    m_sessionEnded = true;
    m_closed = true;
    m_reminders->stop();
    m_saves->tellOutOfMemory();
    Q_EMIT programEnding();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closed && closingHidesInTray()) {
        event->ignore();
        hideInTray();
        return;
    }
    event->accept();
    if (m_closed)
        return;
    m_closed = true;
    m_reminders->stop();
    // An autosave under way finishes first: the save at exit is the last word.
    if (m_dataKeeper)
        m_dataKeeper->setAutosave(false);
    waitForAutosave();
    if (m_team && m_team->server())
        m_team->finish(); // the server keeps each change as it is made: wait for its answers
    else if (m_saves->mayWriteUnreadFile())
        m_saves->saveWithRetry();
    saveLayout(); // after the customers: it must never hold their save up
    Q_EMIT programEnding();
}

void MainWindow::rememberLayoutIn(const QString &path)
{
    m_layoutPath = path;
    const WindowLayout layout = WindowLayout::read(path);
    // As it was where it fits this desktop's screens, maximised or not; fitted
    // into the screen where it does not (saved on a larger screen, or on one
    // that is gone); never full screen, which this window could not leave.
    if (!layout.geometry.isEmpty())
        platform::restoreFitted(this, layout.geometry);
    m_workspace->restoreLists(layout.lists);
}

void MainWindow::saveLayout()
{
    if (m_layoutPath.isEmpty())
        return;
    WindowLayout layout;
    layout.geometry = saveGeometry();
    m_workspace->saveLists(layout.lists);
    QString error;
    if (!layout.write(m_layoutPath, &error))
        qCWarning(lcMainwin, "The window's layout was not remembered: %s", qPrintable(error));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        layoutControls();
    else if (watched == m_banner && event->type() == QEvent::MouseButtonRelease)
        m_hub->openHomePage(this);
    return QMainWindow::eventFilter(watched, event);
}

} // namespace mainwin

namespace mainwin {

void MainWindow::showVersionState(const QString &failure)
{
    m_statusPanels->noteVersionKept(failure);
}

bool MainWindow::isRestoring() const
{
    return m_restore->isRunning();
}

void MainWindow::restoreVersion(const QString &path)
{
    if (m_restore->isRunning() || !m_dataKeeper || !mayChangeData())
        return; // one at a time; versions are the data file's
    m_restore->start(path, m_dataKeeper->format());
}

// Team mode's switch, and the data file's export.
bool MainWindow::mayChangeData()
{
    QString why;
    if (m_keeper->mayChange(&why))
        return true;
    m_platform.messageBoxes.warning(this, title(), why);
    return false;
}

QString MainWindow::settingsPath() const
{
    return QDir(m_dataDirectory).filePath(QLatin1String(store::kSettingsFileName));
}

void MainWindow::connectTeam()
{
    if (m_dataKeeper && m_dataKeeper->isReadOnly()) {
        // settings.ini, where the connection is kept, lies in that directory.
        m_platform.messageBoxes.warning(this, title(),
                                        tr("无法连接团队数据库：连接的设置要写入数据目录中的 settings.ini，而%1")
                                            .arg(m_dataKeeper->readOnlyReason()));
        return;
    }
    m_hub->openTeamConnect(settingsPath());
}

void MainWindow::disconnectTeam()
{
    if (!m_team)
        return;
    team::ServerSettings server = team::ServerSettings::load(settingsPath());
    server.enabled = false;
    server.save(settingsPath());
    askToRestart(tr("已断开团队数据库。程序重新启动后使用这台电脑上的客户数据文件：\n%1\n\n"
                    "团队数据库中的客户没有写入这个文件；需要一份的话，请先用“导出为 data.xls”。")
                     .arg(QDir::toNativeSeparators(dataFilePath())));
}

bool MainWindow::askToRestart(const QString &text)
{
    // A new start reads the list from its one source, with its own lock, undo and
    // reminders: nothing of the other source's list is carried over half-way.
    if (!m_platform.messageBoxes.confirm(this, tr("提示"), text + tr("\n\n现在重新启动程序吗？")))
        return false;
    m_restartRequested = true;
    quit();
    return true;
}

} // namespace mainwin
