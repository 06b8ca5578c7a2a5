// frmMain: toolbar, banner, menus, the three lists, status bar and timer.
#include "mainwin/MainWindow.h"

#include "export/ExportCommand.h"
#include "find/FindDialog.h"
#include "find/Finder.h"
#include "history/UndoStack.h"
#include "history/VersionKeeper.h"
#include "mainwin/CustomerListModel.h"
#include "mainwin/EncodingNotice.h"
#include "mainwin/HeldBackChanges.h"
#include "mainwin/ListFiltering.h"
#include "mainwin/TeamMode.h"
#include "mainwin/UndoParts.h"
#include "mainwin/WindowHub.h"
#include "mainwin/WindowLayout.h"
#include "marks/Marks.h"
#include "platform/Autostart.h"
#include "platform/Platform.h"
#include "platform/Twips.h"
#include "platform/WholeLines.h"
#include "platform/Widgets.h"
#include "platform/WindowFit.h"
#include "remind/ReminderPresenter.h"
#include "remind/ReminderService.h"
#include "reportlist/FilterProxy.h"
#include "reportlist/ReportList.h"
#include "reportlist/ViewRowModel.h"
#include "services/ChatLink.h"
#include "stats/Figures.h"
#include "store/ChangeKeeper.h"
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DataFile.h"
#include "store/DataKeeper.h"
#include "store/DateTimeText.h"
#include "store/Statistics.h"
#include "store/Threads.h"
#include "store/UserStep.h"
#include "team/ServerSettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <new>

using platform::twips;

namespace mainwin {

namespace {

/// Whether a customer's line has the status of one still to be handled: none, or a
/// blank. Read at the line's start: a row's line always holds its eleven cells.
bool isPendingLine(QStringView line)
{
    return line.startsWith(u'\t') || line.startsWith(u" \t");
}

// Designed sizes of the classic layout, in twips.
constexpr double kDesignedWidth = 14910;
constexpr double kDesignedHeight = 7875;
constexpr double kDesignedListWidth = 11895;
constexpr double kListTop = 840;
constexpr double kMinimumLayoutWidth = 600;

struct ToolButtonInfo {
    const char *name;
    const char *caption;
    const char *icon;
    double left;
};

// clang-format off
constexpr std::array<ToolButtonInfo, 8> kToolButtons{{
    {"cmdAdd",        "添加", ":/icons/add.svg",      0},
    {"CmdQuickAdd1",  "添加", ":/icons/quickadd.svg", 840},
    {"cmdhome",       "主页", ":/icons/home.svg",     1680},
    {"cmdfind",       "查找", ":/icons/find.svg",     2520},
    {"cmdTodo",       "待办", ":/icons/todo.svg",     3360},
    {"cmduploaddata", "备份", ":/icons/backup.svg",   4200},
    {"cmddeleteitem", "删除", ":/icons/delete.svg",   5040},
    {"cmdExit",       "退出", ":/icons/exit.svg",     5880},
}};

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
        return QStringLiteral("√");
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

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

int viewIndex(MainWindow::View view)
{
    return static_cast<int>(view);
}

} // namespace

/// The visible list of the main window, for the commands.
class MainWindowRows final : public store::VisibleList
{
public:
    explicit MainWindowRows(MainWindow &window)
        : m_window(window)
    { }
    bool showsCustomerTable() const override { return m_window.visibleView() == MainWindow::View::All; }
    qsizetype rowCount() const override { return shownRows().rowCount(); }
    qsizetype currentRow() const override
    {
        const int row = m_window.visibleList()->currentRow();
        return row < 0 ? -1 : shownRows().sourceRow(row);
    }
    std::vector<qsizetype> selectedRows() const override
    {
        const QList<int> rows = m_window.visibleList()->selectedRowNumbers();
        std::vector<qsizetype> out;
        out.reserve(std::size_t(rows.size()));
        for (const int r : rows)
            out.push_back(shownRows().sourceRow(r));
        std::sort(out.begin(), out.end()); // a filter shows its rows best first
        return out;
    }
    bool isTicked(qsizetype row) const override { return m_window.visibleModel()->isTicked(row); }
    QStringView cell(qsizetype row, store::Column column) const override
    {
        return m_window.visibleModel()->cellText(row, store::columnIndex(column));
    }
    store::RowId customerId(qsizetype row) const override
    {
        return showsCustomerTable() ? m_window.table().rowId(row) : view().customerId(row);
    }
    void setCell(qsizetype row, store::Column column, QStringView text) override
    {
        if (showsCustomerTable()) {
            m_window.table().setCell(row, column, text);
            return;
        }
        const int at = store::columnIndex(column);
        const QString before = view().cellText(row, at).toString();
        view().setCell(row, at, text);
        m_window.noteViewEdit(view(), row, at, before, view().cellText(row, at));
    }
    int columnCount() const override { return m_window.visibleModel()->columnCount(); }
    QString columnTitle(int column) const override
    {
        return m_window.visibleModel()->headerData(shown(column), Qt::Horizontal).toString();
    }
    double columnWidthTwips(int column) const override
    {
        return m_window.visibleList()->columnWidth(shown(column)) * 15.0; // as platform::twips() has it
    }
    QStringView cellText(qsizetype row, int column) const override
    {
        return m_window.visibleModel()->cellText(shownRows().sourceRow(int(row)), shown(column));
    }

private:
    reportlist::FilterProxy &shownRows() const { return *m_window.shownRows(m_window.visibleView()); }

    /// The column shown at `position`: the user may have dragged the columns
    /// into another order.
    int shown(int position) const { return m_window.visibleList()->horizontalHeader()->logicalIndex(position); }

    ViewRowModel &view() const
    {
        return *(m_window.visibleView() == MainWindow::View::Found ? m_window.foundModel() : m_window.todoModel());
    }

    MainWindow &m_window;
};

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
    , m_visibleRows(std::make_unique<MainWindowRows>(*this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(title());
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("mainArea"));
    setCentralWidget(m_area);
    m_area->installEventFilter(this);

    buildToolbar(m_area);
    buildMenus();
    buildPopupMenu();
    buildLists(m_area);
    buildStatusBar();
    buildKeys();

    m_reminders = new remind::ReminderService(m_table, m_platform.clock, m_settings.dateTime, this);

    m_autosaveState = new QLabel(statusBar());
    m_autosaveState->setObjectName(QStringLiteral("autosaveState"));
    m_autosaveState->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_autosaveState->hide();
    statusBar()->addPermanentWidget(m_autosaveState);
    m_versionState = new QLabel(statusBar());
    m_versionState->setObjectName(QStringLiteral("versionState"));
    m_versionState->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_versionState->hide();
    statusBar()->addPermanentWidget(m_versionState);
    buildOutsideState();
    m_reminderPresenter = new remind::ReminderPresenter(m_table, *m_reminders, m_platform, m_settings.dateTime,
                                                        m_dataDirectory, *this, *statusBar());
    connect(m_reminderPresenter, &remind::ReminderPresenter::showMainWindowRequested, this, &MainWindow::bringForward);
    connect(m_reminderPresenter, &remind::ReminderPresenter::todayRequested, this, &MainWindow::openToday);
    connect(m_reminderPresenter, &remind::ReminderPresenter::quitRequested, this, &MainWindow::quit);
    connect(m_reminderPresenter, &remind::ReminderPresenter::autostartChanged, m_autostart, &QAction::setChecked);
    // Follows the load and every change from here on, so 今日提醒 never reads every row.
    m_hub = new WindowHub(m_table, *m_visibleRows, m_platform, m_settings, m_dataDirectory,
                          [this]() { return mayChangeData(); }, *this);
    connect(m_hub, &WindowHub::customerCountChanged, this, &MainWindow::ShowCustomerCount);
    connect(m_hub, &WindowHub::quickAddFiguresChanged, this, [this]() {
        ShowCustomerCount();
        ShowHandledCounts();
    });
    connect(m_hub, &WindowHub::customerAdded, this, &MainWindow::showNewCustomer);
    connect(m_hub, &WindowHub::findOpening, m_allModel, &CustomerListModel::clearTicks);
    connect(m_hub, &WindowHub::searchRequested, this, &MainWindow::runFind);
    connect(m_hub, &WindowHub::customersImported, this, [this]() {
        ShowCustomerCount();
        ShowHandledCounts();
        ShowTotalRevenue();
    });
    connect(m_hub, &WindowHub::restoreRequested, this, &MainWindow::restoreVersion);
    connect(m_hub, &WindowHub::teamConnected, this, [this] {
        askToRestart(tr("已连接团队数据库，设置已保存在 settings.ini 中（不含密码）。\n"
                        "程序重新启动后使用团队数据库。"));
    });
    m_hub->setStatsScope([this]() { return visibleScope(); });
    // An open statistics window follows the list shown.
    connect(m_stack, &QStackedWidget::currentChanged, m_hub, &WindowHub::listChanged);
    for (reportlist::FilterProxy *proxy : m_proxies) {
        connect(proxy, &QAbstractItemModel::rowsInserted, m_hub, &WindowHub::listChanged);
        connect(proxy, &QAbstractItemModel::rowsRemoved, m_hub, &WindowHub::listChanged);
        connect(proxy, &QAbstractItemModel::dataChanged, m_hub, &WindowHub::listChanged);
        connect(proxy, &QAbstractItemModel::layoutChanged, m_hub, &WindowHub::listChanged);
        connect(proxy, &QAbstractItemModel::modelReset, m_hub, &WindowHub::listChanged);
    }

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
    if (m_restoreThread)
        m_restoreThread->wait();
    waitForAutosave();
}

QTimer *MainWindow::autosaveTimer() const
{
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
    m_autosaveState->setText(tr("自动保存失败：%1（退出时会再保存一次）").arg(error));
    m_autosaveState->setVisible(!ok && !(m_dataKeeper && m_dataKeeper->outsideChanged()));
}

QString MainWindow::title()
{
    return platform::applicationTitle();
}

QString MainWindow::dataFilePath() const
{
    return QDir(m_dataDirectory).filePath(QLatin1String(store::kDataFileName));
}

void MainWindow::buildToolbar(QWidget *area)
{
    for (const ToolButtonInfo &info : kToolButtons)
        platform::addToolButton(area, info.name, text(info.caption), QLatin1String(info.icon), info.left);
    auto button = [area](const char *name) { return area->findChild<QToolButton *>(QLatin1String(name)); };
    button("cmdAdd")->setToolTip(tr("添加客户"));
    button("CmdQuickAdd1")->setToolTip(tr("快捷添加：粘贴一行文字添加客户"));
    button("cmdhome")->setToolTip(tr("显示全部客户"));
    button("cmdfind")->setToolTip(tr("查找客户"));
    button("cmdTodo")->setToolTip(tr("显示待处理的客户"));
    button("cmduploaddata")->setToolTip(tr("备份数据文件"));
    button("cmddeleteitem")->setToolTip(tr("删除所选客户"));
    button("cmdExit")->setToolTip(tr("保存并退出"));
    // The view buttons stay down while their list is shown; a click never just
    // toggles them, the view decides.
    for (const char *name : {"cmdhome", "cmdfind", "cmdTodo"})
        button(name)->setCheckable(true);
    button("CmdQuickAdd1")->setAccessibleName(tr("快捷添加")); // two buttons read "添加"
    connect(button("cmdhome"), &QToolButton::clicked, this, &MainWindow::showAllCustomers);
    connect(button("cmdTodo"), &QToolButton::clicked, this, &MainWindow::showTodo);
    connect(button("cmdExit"), &QToolButton::clicked, this, &MainWindow::quit);
    connect(button("cmdAdd"), &QToolButton::clicked, this, &MainWindow::openAddDialog);
    connect(button("cmdfind"), &QToolButton::clicked, this, [this]() {
        openFind();
        updateViewButtons();
    });
    connect(button("cmduploaddata"), &QToolButton::clicked, this, &MainWindow::backupData);
    connect(button("CmdQuickAdd1"), &QToolButton::clicked, this, &MainWindow::openQuickAdd);
    connect(button("cmddeleteitem"), &QToolButton::clicked, this, [this]() { deleteMarkedRows(DeleteFrom::Toolbar); });

    m_banner = platform::addBanner(area);
    m_banner->installEventFilter(this);
}

void MainWindow::buildMenus()
{
    QMenu *manage = menuBar()->addMenu(tr("管理"));
    manage->setObjectName(QStringLiteral("mnuManage"));
    auto add = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    connect(add(manage, "mnuAddQQ", tr("添加")), &QAction::triggered, this, &MainWindow::openAddDialog);
    connect(add(manage, "mnuQuickAdd", tr("快捷添加")), &QAction::triggered, this, &MainWindow::openQuickAdd);
    connect(add(manage, "mnuImport", tr("导入…")), &QAction::triggered, this, &MainWindow::importCustomers);
    connect(add(manage, "mnuExportXlsx", tr("导出为Excel…")), &QAction::triggered, this,
            [this]() { exportVisibleList(exporting::Format::Xlsx); });
    connect(add(manage, "mnuExportCsv", tr("导出为CSV…")), &QAction::triggered, this,
            [this]() { exportVisibleList(exporting::Format::Csv); });
    connect(add(manage, "mnuExportDataFile", tr("导出为 data.xls")), &QAction::triggered, this,
            &MainWindow::exportDataFile);
    manage->addSeparator();
    connect(add(manage, "mnuUndo", tr("撤销")), &QAction::triggered, this, &MainWindow::undo);
    connect(add(manage, "mnuRedo", tr("重做")), &QAction::triggered, this, &MainWindow::redo);
    connect(add(manage, "mnuHistory", tr("历史版本…")), &QAction::triggered, this, &MainWindow::openHistory);
    connect(add(manage, "mnuStats", tr("统计…")), &QAction::triggered, this, &MainWindow::openStats);
    connect(add(manage, "mnuToday", tr("今日提醒")), &QAction::triggered, this, &MainWindow::openToday);
    manage->addSeparator();
    connect(add(manage, "mnuTeamConnect", tr("连接团队数据库…")), &QAction::triggered, this,
            &MainWindow::connectTeam);
    connect(add(manage, "mnuTeamDisconnect", tr("断开并使用本地文件")), &QAction::triggered, this,
            &MainWindow::disconnectTeam);
    manage->addSeparator();
    m_autostart = add(manage, "mnuAutostart", tr("登录时自动启动"));
    m_autostart->setCheckable(true);
    m_autostart->setChecked(platform::Autostart::isOn());
    connect(m_autostart, &QAction::triggered, this, &MainWindow::setAutostart);
    // The entry may have been removed or made outside the program meanwhile.
    connect(manage, &QMenu::aboutToShow, this, [this]() { m_autostart->setChecked(platform::Autostart::isOn()); });
    manage->addSeparator();
    connect(add(manage, "mnuExit", tr("退出")), &QAction::triggered, this, &MainWindow::quit);

    QMenu *help = menuBar()->addMenu(tr("帮助"));
    help->setObjectName(QStringLiteral("mnuhelpcontent"));
    connect(add(help, "mnuhelp", tr("帮助内容")), &QAction::triggered, this, &MainWindow::openHelp);
    help->addSeparator();
    connect(add(help, "mnuwebsite", tr("官方主页")), &QAction::triggered, this, [this]() { openHomePage(this); });
    help->addSeparator();
    connect(add(help, "mnuabout", tr("关于")), &QAction::triggered, this, &MainWindow::openAbout);
}

void MainWindow::buildPopupMenu()
{
    m_popup = new QMenu(tr("右键菜单"), this);
    m_popup->setObjectName(QStringLiteral("mnuPop"));
    auto add = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    auto submenu = [](QMenu *menu, const char *name, const QString &caption) {
        QMenu *sub = menu->addMenu(caption);
        sub->setObjectName(QLatin1String(name));
        sub->menuAction()->setObjectName(QLatin1String(name));
        return sub;
    };
    // The keys of these items (Enter, F2) reach them with no current row as well.
    connect(add(m_popup, "mnuDetail", tr("查看")), &QAction::triggered, this, [this]() {
        if (m_visibleRows->currentRow() >= 0)
            openDetailWindow();
    });
    m_popup->addSeparator();
    QMenu *edit = submenu(m_popup, "mnuEdit", tr("编辑"));
    using Field = entry::FieldEditor::Field;
    connect(add(edit, "mnuEditBeizhu", tr("编辑备注")), &QAction::triggered, this, [this]() {
        if (m_visibleRows->currentRow() >= 0)
            openFieldEditor(Field::Remark);
    });
    connect(add(edit, "mnuEditfenzu", tr("编辑分组")), &QAction::triggered, this,
            [this]() { openFieldEditor(Field::Group); });
    connect(add(edit, "mnuEditRemind", tr("编辑提醒")), &QAction::triggered, this, &MainWindow::openReminderEditor);
    connect(add(edit, "mnuEditRevenue", tr("编辑收入")), &QAction::triggered, this,
            [this]() { openFieldEditor(Field::Revenue); });
    m_popup->addSeparator();
    QMenu *mark = submenu(m_popup, "MnuMark", tr("标记状态为"));
    connect(add(mark, "MnuHavedone", tr("已处理")), &QAction::triggered, this, &MainWindow::markHandled);
    connect(add(mark, "MnuNotdone", tr("未处理")), &QAction::triggered, this, &MainWindow::markPending);
    using marks::Rating;
    auto rating = [this, add](QMenu *menu, const char *name, const QString &caption, Rating r) {
        connect(add(menu, name, caption), &QAction::triggered, this, [this, r]() { markRating(r); });
    };
    QMenu *stars = submenu(m_popup, "mnuImportance", tr("标记星级为"));
    rating(stars, "mnu1star", QStringLiteral("☆"), Rating::OneStar);
    rating(stars, "mnu2star", QStringLiteral("☆☆"), Rating::TwoStars);
    rating(stars, "mnu3star", QStringLiteral("☆☆☆"), Rating::ThreeStars);
    rating(stars, "mnuCancleStar", tr("取消星级"), Rating::NoStars);
    QMenu *potential = submenu(m_popup, "mnuPotential", tr("标记潜力为"));
    rating(potential, "mnuOne", QStringLiteral("1"), Rating::OnePotential);
    rating(potential, "mnuTwo", QStringLiteral("2"), Rating::TwoPotential);
    rating(potential, "mnuThree", QStringLiteral("3"), Rating::ThreePotential);
    rating(potential, "mnuCanclePotential", tr("取消潜力标记"), Rating::NoPotential);
    m_popup->addSeparator();
    connect(add(m_popup, "mnuchat", tr("QQ聊天")), &QAction::triggered, this, &MainWindow::openChats);
    connect(add(m_popup, "mnusendmail", tr("发送邮件")), &QAction::triggered, this, &MainWindow::sendMail);
    m_popup->addSeparator();
    connect(add(m_popup, "mnuseletedelete", tr("删除")), &QAction::triggered, this,
            [this]() { deleteMarkedRows(DeleteFrom::Menu); });
}

void MainWindow::buildLists(QWidget *area)
{
    m_stack = new QStackedWidget(area);
    m_stack->setObjectName(QStringLiteral("listStack"));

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
        m_proxies[viewIndex(info.view)] = proxy;
        list->setModel(proxy);
        m_stack->addWidget(list);
        m_lists[viewIndex(info.view)] = list;
        connect(list, &ReportList::menuRequested, this, &MainWindow::openPopupMenu);
        connect(list, &ReportList::listDoubleClicked, this, [this]() {
            if (visibleList()->currentRow() >= 0)
                openDetailWindow();
        });
    }

    ReportList *all = list(View::All);
    ReportList *found = list(View::Found);
    ReportList *todo = list(View::Todo);
    connect(all, &ReportList::headerClicked, this, [this](int column) { sortByHeader(View::All, column); });
    connect(found, &ReportList::headerClicked, this, [this](int column) { sortByHeader(View::Found, column); });
    todo->horizontalHeader()->setSectionsClickable(false);
    // Moving the current row with a key writes the panels as a click does there.
    const auto allChosen = [this, all]() {
        if (all->currentRow() < 0)
            return;
        ShowHandledCounts();
        ShowSelectedRecord(all);
    };
    const auto todoChosen = [this, todo]() { ShowSelectedRecord(todo); };
    connect(all, &ReportList::listClicked, this, allChosen);
    connect(all, &ReportList::currentRowMovedByKey, this, allChosen);
    connect(todo, &ReportList::listClicked, this, todoChosen);
    connect(todo, &ReportList::currentRowMovedByKey, this, todoChosen);

    for (int c = 0; c < int(kTodoWidths.size()); ++c) {
        todo->setColumnWidth(c, twips(kTodoWidths[std::size_t(c)]));
        found->setColumnWidth(c, twips(kFoundWidths[std::size_t(c)]));
    }
    for (int c = 0; c < int(kAllShares.size()); ++c) {
        const double base = c == 0 ? kDesignedWidth : kDesignedListWidth;
        all->setColumnWidth(c, twips(kAllShares[std::size_t(c)] * base));
    }
    fitColumnsToTypicalTexts();
    buildFilter(area);
    showView(View::All);
}

void MainWindow::buildFilter(QWidget *area)
{
    // A slim bar across the window over the lists, which move down by its height:
    // beside the toolbar the banner leaves too little room for a box at the
    // designed size, and a bar covers no control at any width.
    m_filterBar = new QWidget(area);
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
    m_filtering->addList(viewIndex(View::All), list(View::All), m_proxies[viewIndex(View::All)], tableLine, true);
    for (const View view : {View::Found, View::Todo}) {
        ViewRowModel *model = view == View::Found ? m_foundModel : m_todoModel;
        const auto viewLine = [model](qsizetype r) { return QStringView(model->line(r)); };
        m_filtering->addList(viewIndex(view), list(view), m_proxies[viewIndex(view)], viewLine, false);
    }
    for (ReportList *l : m_lists)
        l->installEventFilter(this);
}

void MainWindow::fitColumnsToTypicalTexts()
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

void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    // Panels 1, 2 and 4 take 18 % of the width each, panel 3 the rest.
    const QList<QLabel *> panels = platform::addStatusPanels(bar, {18, 18, 46, 18});
    std::copy(panels.begin(), panels.end(), m_panels);
}

void MainWindow::buildKeys()
{
    auto action = [this](const char *name) { return findChild<QAction *>(QLatin1String(name)); };

    // Menu items show their keys in the menus.
    // clang-format off
    const std::pair<const char *, QKeyCombination> menuKeys[] = {
        {"mnuAddQQ",      Qt::CTRL | Qt::Key_N},
        {"mnuQuickAdd",   Qt::CTRL | Qt::SHIFT | Qt::Key_N},
        {"mnuExportXlsx", Qt::CTRL | Qt::SHIFT | Qt::Key_E},
        {"mnuUndo",       Qt::CTRL | Qt::Key_Z},
        {"mnuExit",       Qt::CTRL | Qt::Key_Q},
        {"mnuhelp",       QKeyCombination(Qt::Key_F1)},
    };
    // clang-format on
    for (const auto &[name, key] : menuKeys)
        action(name)->setShortcut(key);
    action("mnuRedo")->setShortcuts({Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z});

    // The commands on rows are the lists' own keys (shown in the context menu): they
    // work while a list has the focus, never while a box of a dialog has it.
    const std::pair<const char *, QList<QKeySequence>> rowKeys[] = {
        {"mnuDetail", {Qt::Key_Enter, Qt::Key_Return}},
        {"mnuEditBeizhu", {Qt::Key_F2}},
        {"mnuseletedelete", {Qt::Key_Delete}},
    };
    for (const auto &[name, keys] : rowKeys) {
        QAction *a = action(name);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_stack->addAction(a);
    }

    // Toolbar commands that no menu holds, and the way to the menu bar, are keys of
    // the whole window; the window holds no box that needs them.
    auto windowKey = [this](const char *name, QKeyCombination key, auto slot) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
    };
    windowKey("keyFind", Qt::CTRL | Qt::Key_F, [this]() {
        openFind();
        updateViewButtons();
    });
    windowKey("keyFilter", Qt::CTRL | Qt::Key_K, [this]() {
        m_filterBox->setFocus(Qt::ShortcutFocusReason);
        m_filterBox->selectAll();
    });
    windowKey("keyHome", QKeyCombination(Qt::Key_F5), [this]() { showAllCustomers(); });
    windowKey("keyTodo", QKeyCombination(Qt::Key_F6), [this]() { showTodo(); });
    // F10 opens the first menu; the arrows go on from there, Esc comes back.
    windowKey("keyMenuBar", QKeyCombination(Qt::Key_F10), [this]() {
        const QList<QAction *> menus = menuBar()->actions();
        if (!menus.isEmpty())
            menuBar()->setActiveAction(menus.constFirst());
    });

    // The toolbar's tooltips name the keys.
    // clang-format off
    const std::pair<const char *, const char *> buttonKeys[] = {
        {"cmdAdd",        "mnuAddQQ"},
        {"CmdQuickAdd1",  "mnuQuickAdd"},
        {"cmdhome",       "keyHome"},
        {"cmdfind",       "keyFind"},
        {"cmdTodo",       "keyTodo"},
        {"cmddeleteitem", "mnuseletedelete"},
        {"cmdExit",       "mnuExit"},
    };
    // clang-format on
    for (const auto &[buttonName, actionName] : buttonKeys) {
        auto *button = m_area->findChild<QToolButton *>(QLatin1String(buttonName));
        const QString key = action(actionName)->shortcut().toString(QKeySequence::NativeText);
        button->setToolTip(QStringLiteral("%1 (%2)").arg(button->toolTip(), key));
    }
}

void MainWindow::loadCustomers()
{
    if (!m_keeper)
        m_keeper = std::make_unique<store::DataKeeper>(m_table, dataFilePath(), store::DataFormat(m_settings.encoding));
    m_dataKeeper = qobject_cast<store::DataKeeper *>(m_keeper.get());
    if (m_dataKeeper)
        openDataFile();
    else
        m_team = new TeamMode(*this, *m_keeper);
    findChild<QAction *>(QStringLiteral("mnuTeamDisconnect"))->setEnabled(m_team != nullptr);
    ShowCustomerCount();
    ShowHandledCounts();
    ShowTotalRevenue();
}

void MainWindow::openDataFile()
{
    m_dataKeeper->setAutosave(m_settings.autosave);
    connect(m_dataKeeper, &store::DataKeeper::autosaveFinished, this, &MainWindow::showAutosaveState);
    connect(m_dataKeeper, &store::DataKeeper::outsideChangeFound, this, &MainWindow::outsideChangeFound);
    reportOpen(m_dataKeeper->open(m_platform.clock.now()));
    // A file in an encoding of its own (UTF-8, UTF-16) says so in the status bar.
    statusBar()->addPermanentWidget(new EncodingNotice(*m_dataKeeper, m_platform.messageBoxes, statusBar()));
    if (m_dataKeeper->isReadOnly()) {
        // Said once, in the box at start; here for as long as it holds.
        auto *state = new QLabel(tr("只读：数据目录不能写入"), statusBar());
        state->setObjectName(QStringLiteral("readOnlyState"));
        state->setToolTip(m_dataKeeper->readOnlyReason());
        state->setStyleSheet(QStringLiteral("QLabel { color: #c00000; padding: 0 6px; }"));
        statusBar()->addPermanentWidget(state);
    }
    history::VersionLimits limits;
    limits.maxBytes = m_settings.historyMaxMegabytes << 20;
    m_versions = std::make_unique<history::VersionKeeper>(*m_dataKeeper, m_table, m_platform.clock, limits);
    connect(m_versions.get(), &history::VersionKeeper::keepFailed, this, &MainWindow::showVersionState);
    connect(m_versions.get(), &history::VersionKeeper::versionKept, this, [this]() { showVersionState({}); });
    m_hub->setVersions(m_versions.get());
}

void MainWindow::reportOpen(const store::OpenReport &report)
{
    const QString file = QDir::toNativeSeparators(dataFilePath());
    if (m_dataKeeper->isReadOnly()) {
        // One box, whatever else the load found: nothing is written here, ever.
        QString text = tr("客户数据文件以只读方式打开：\n%1\n\n%2\n\n"
                          "可以查看、查找、统计和导出客户，不能修改；程序不会在这个目录中写入任何文件。")
                           .arg(file, m_dataKeeper->readOnlyReason());
        if (!report.load.ok())
            text += tr("\n\n这个文件也无法读取（%1），列表是空的。").arg(report.load.error);
        else if (report.load.droppedText())
            text += tr("\n\n文件中有些内容没能显示（不符合 %1 编码的字节显示为“\uFFFD”，或一行多于 11 个单元格），"
                       "它们留在原文件中。")
                        .arg(QString::fromLatin1(m_settings.encoding));
        m_platform.messageBoxes.warning(this, title(), text);
        return;
    }
    if (!report.load.ok()) {
        // Keep going with an empty list, but never overwrite the file unasked.
        m_platform.messageBoxes.warning(this, title(),
                                        tr("无法读取客户数据文件：\n%1\n\n原因：%2\n\n"
                                           "程序将以空的客户列表启动。保存前会先询问，以免覆盖原文件。")
                                            .arg(file, report.load.error));
        return;
    }
    if (!report.load.droppedText())
        return;
    // What the table cannot hold is named, and where the file as it was is kept.
    QStringList what;
    if (report.load.invalidBytes)
        what << tr("有不符合 %1 编码的字节，它们显示为“\uFFFD”，保存时也会这样写入。")
                    .arg(store::encodingDescription(m_dataKeeper->format().written(), m_dataKeeper->format().bom));
    if (report.load.rowsCut > 0)
        what << tr("有 %1 行多于 11 个单元格，多出的部分没有读入，保存时不会写回。").arg(report.load.rowsCut);
    QString text = tr("客户数据文件 %1 中：\n").arg(file) + what.join(QLatin1Char('\n'));
    if (report.originalCopy.isEmpty())
        text += tr("\n\n无法另存原文件（%1），保存前会先询问，以免覆盖原文件。").arg(report.copyError);
    else if (report.copyReused)
        text += tr("\n\n原文件的副本以前已经保存为：\n%1").arg(QDir::toNativeSeparators(report.originalCopy));
    else
        text += tr("\n\n原文件已原样另存为：\n%1").arg(QDir::toNativeSeparators(report.originalCopy));
    m_platform.messageBoxes.warning(this, title(), text);
}

bool MainWindow::askToOverwriteUnreadFile()
{
    if (!m_dataKeeper || m_dataKeeper->mayOverwrite())
        return true; // the server keeps each change as it is made
    if (m_dataKeeper->isReadOnly())
        return false; // nothing to write, nobody to ask: opened read-only
    if (!m_dataKeeper->hasUnsavedChanges())
        return false; // the file still holds all it held: nothing to write, nothing to ask
    if (!m_platform.messageBoxes.confirm(
            this, tr("提示"),
            tr("启动时没有完整读入客户数据文件：\n%1\n\n保存将用当前的 %2 条记录覆盖它。是否保存？")
                .arg(QDir::toNativeSeparators(dataFilePath()))
                .arg(m_table.rowCount())))
        return false;
    m_dataKeeper->allowOverwrite();
    return true;
}

void MainWindow::layoutControls()
{
    const int width = m_area->width();
    if (width < twips(kMinimumLayoutWidth))
        return;
    platform::fitBanner(m_banner);
    const int top = twips(kListTop);
    const int barHeight = m_filterBar->sizeHint().height();
    m_filterBar->setGeometry(0, top, width, barHeight);
    m_stack->setGeometry(0, top + barHeight, width, std::max(0, m_area->height() - top - barHeight));
}

ReportList *MainWindow::list(View view) const
{
    return m_lists[viewIndex(view)];
}

ReportList *MainWindow::visibleList() const
{
    return list(m_view);
}

ListModelBase *MainWindow::visibleModel() const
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

QLabel *MainWindow::panel(int number) const
{
    return m_panels[number - 1];
}

void MainWindow::clearPanel(int number)
{
    panel(number)->clear();
}

void MainWindow::ShowCustomerCount()
{
    panel(2)->setText(store::customerCountText(m_table.rowCount()));
}

void MainWindow::ShowHandledCounts()
{
    const qsizetype handled = m_table.handledCount();
    panel(3)->setText(store::handledCountsText(handled, m_table.rowCount() - handled));
}

void MainWindow::ShowTotalRevenue()
{
    if (m_table.rowCount() == 0)
        return; // with no rows the panel keeps its text
    panel(4)->setText(store::totalRevenueText(store::totalRevenue(m_table)));
}

void MainWindow::ShowSelectedRecord(ReportList *list)
{
    const int row = list->currentRow();
    if (row >= 0)
        panel(1)->setText(store::selectedRecordText(row + 1));
}

void MainWindow::showView(View view)
{
    m_view = view;
    m_stack->setCurrentWidget(list(view));
    if (m_filtering)
        m_filtering->setVisibleList(viewIndex(view));
    // The keys of the rows work at once in the list just shown (in this window's
    // next activation when another window is active now).
    list(view)->setFocus(Qt::OtherFocusReason);
    updateViewButtons();
}

void MainWindow::updateViewButtons()
{
    const std::pair<const char *, View> buttons[]
        = {{"cmdhome", View::All}, {"cmdfind", View::Found}, {"cmdTodo", View::Todo}};
    for (const auto &[name, view] : buttons)
        m_area->findChild<QToolButton *>(QLatin1String(name))->setChecked(m_view == view);
}

void MainWindow::showAllCustomers()
{
    setWindowTitle(title());
    m_allModel->clearTicksAndColours();
    showView(View::All);
    clearPanel(4);
    ShowTotalRevenue();
}

void MainWindow::showTodo()
{
    m_todoModel->clear();
    showView(View::Todo);
    clearPanel(1);
    clearPanel(4);

    // A to-do row is cells 0 to 5 of a pending customer; its last two columns stay empty.
    m_todoModel->appendTableRows(m_table, &isPendingLine, store::columnIndex(store::Column::Revenue) + 1);
}

void MainWindow::sortByHeader(View view, int column)
{
    ReportList *target = list(view);
    // Sorting the all-customers list sorts the table and is saved: a step of its
    // own, the list's sort mark with it.
    std::optional<store::UserStep> step;
    const QHeaderView *header = target->horizontalHeader();
    const bool shownBefore = header->isSortIndicatorShown();
    const int columnBefore = header->sortIndicatorSection();
    const Qt::SortOrder orderBefore = header->sortIndicatorOrder();
    const Qt::SortOrder flipBefore = m_sortOrder[viewIndex(view)];
    if (view == View::All)
        step.emplace(m_table, tr("按%1排序").arg(m_allModel->headerData(column, Qt::Horizontal).toString()));

    // The direction flips on every header click of a list, whatever the column.
    Qt::SortOrder &order = m_sortOrder[viewIndex(view)];
    order = order == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    target->model()->sort(column, order);
    QGuiApplication::restoreOverrideCursor();
    target->setSortIndicator(column, order);

    if (view == View::All) {
        const Qt::SortOrder orderAfter = order;
        m_undoStack->addPart(std::make_unique<WindowStatePart>(
            [=, this]() { showSortMark(shownBefore, columnBefore, orderBefore, flipBefore); },
            [=, this]() { showSortMark(true, column, orderAfter, orderAfter); }));
    }
}

void MainWindow::showSortMark(bool shown, int column, Qt::SortOrder order, Qt::SortOrder nextFlipFrom)
{
    m_sortOrder[viewIndex(View::All)] = nextFlipFrom;
    QHeaderView *header = list(View::All)->horizontalHeader();
    header->setSortIndicatorShown(shown);
    if (shown)
        header->setSortIndicator(column, order);
}

void MainWindow::openAddDialog()
{
    m_hub->openAddDialog();
}

void MainWindow::openQuickAdd()
{
    m_hub->openQuickAdd();
}

void MainWindow::showNewCustomer(qsizetype row)
{
    // The program selects the row, not the user: "所选记录" keeps its text. The
    // list scrolls up or down only; its columns stay where the user left them.
    ReportList *all = list(View::All);
    // A new customer the filter hides is shown all the same: the filter goes.
    if (m_proxies[viewIndex(View::All)]->shownRow(row) < 0)
        m_filterBox->clear();
    const QModelIndex index = m_proxies[viewIndex(View::All)]->mapFromSource(m_allModel->index(int(row), 0));
    all->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const int across = all->horizontalScrollBar()->value();
    all->scrollTo(index);
    all->horizontalScrollBar()->setValue(across);
}

void MainWindow::openFind()
{
    m_hub->openFind();
}

void MainWindow::runFind(const QString &keyword)
{
    setWindowTitle(tr("查找结果-") + title());
    m_allModel->clearTicks();
    if (keyword.isEmpty()) {
        QWidget *parent = m_hub->findDialog() ? static_cast<QWidget *>(m_hub->findDialog()) : this;
        m_platform.messageBoxes.message(parent, title(), tr("请输入关键词！"));
        return;
    }
    const std::vector<qsizetype> rows = find::findRows(m_table, keyword);
    m_allModel->markFound(rows);
    showView(View::Found);
    m_foundModel->clear();

    // A result row is the customer's status and cells 1 to 6; its last column stays empty.
    m_foundModel->appendTableRows(m_table, rows, store::columnIndex(store::Column::Stars) + 1);
    panel(4)->setText(store::foundCountText(qsizetype(rows.size())));
    clearPanel(1);
}

void MainWindow::openFieldEditor(entry::FieldEditor::Field field)
{
    m_hub->openFieldEditor(field);
}

void MainWindow::openDetailWindow()
{
    m_hub->openDetailWindow();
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
    // whole is written only when the user agrees, as at exit.
    QString error;
    if (askToOverwriteUnreadFile() && !m_keeper->flush(&error)) {
        // Another program's change is settled first; put off, the backup shows
        // the file as it is.
        if (m_dataKeeper->outsideChanged())
            settleOutsideChangeNow();
        else
            m_platform.messageBoxes.warning(this, title(), saveFailureText(error));
    }
    if (m_closed)
        return nullptr; // the session ended while it asked: no browser on the way out
    return m_hub->openUpload();
}

void MainWindow::sendMail()
{
    m_hub->sendMail();
}

void MainWindow::openChats()
{
    for (const qsizetype row : m_visibleRows->selectedRows())
        m_platform.shell.openUrl(
            services::chatLink(m_settings.chatLinkHost, m_visibleRows->cell(row, store::Column::Qq).toString()));
}

void MainWindow::exportVisibleList(exporting::Format format)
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
    if (directory.isEmpty()) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        directory = !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : m_dataDirectory;
    }
    const exporting::ExportRequest request {format, QDir(directory).filePath(name), name};
    const QString path = exporting::chooseExportFile(this, *m_visibleRows, m_platform, request);
    if (path.isEmpty())
        return;

    m_exporting = true;
    // The reminder check waits while the list is written (and then makes up for the
    // seconds it missed): nothing changes the list under the writer.
    const bool ticking = m_reminders->isActive();
    m_reminders->stop();
    const qsizetype rows = m_visibleRows->rowCount();
    const bool written = exporting::writeExportFile(this, *m_visibleRows, m_platform, request, path);
    if (ticking && !m_closed)
        m_reminders->start();
    m_exporting = false;

    if (written) {
        m_exportDirectory = QFileInfo(path).absolutePath();
        statusBar()->showMessage(tr("已导出 %1 条记录到 %2").arg(rows).arg(QDir::toNativeSeparators(path)), 5000);
    }
}

void MainWindow::importCustomers()
{
    m_hub->importCustomers();
}


void MainWindow::openHelp()
{
    m_hub->openHelp();
}

void MainWindow::openHomePage(QWidget *from)
{
    m_hub->openHomePage(from);
}

void MainWindow::openAbout()
{
    m_hub->openAbout();
}

void MainWindow::markHandled()
{
    if (!mayChangeData())
        return;
    const QString stamp = store::minuteStamp(m_platform.clock.now(), m_settings.dateTime);
    bool revenueNext = false;
    {
        store::UserStep step(m_table, tr("标记 %n 位客户为已处理"));
        revenueNext = marks::markHandled(m_table, *m_visibleRows, stamp);
        ShowCustomerCount();
        ShowHandledCounts();
    }
    // In a view the revenue usually comes with the handling: its editor opens,
    // even when no row changed.
    if (revenueNext)
        openFieldEditor(entry::FieldEditor::Field::Revenue);
}

void MainWindow::markPending()
{
    if (!mayChangeData())
        return;
    store::UserStep step(m_table, tr("标记 %n 位客户为未处理"));
    marks::markPending(m_table, *m_visibleRows);
    ShowCustomerCount();
    ShowHandledCounts();
}

void MainWindow::markRating(marks::Rating rating)
{
    using marks::Rating;
    if (!mayChangeData())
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

std::vector<qsizetype> MainWindow::markedRows() const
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

void MainWindow::deleteMarkedRows(DeleteFrom from)
{
    if (!mayChangeData())
        return;
    if (m_platform.messageBoxes.show(this, QMessageBox::NoIcon, tr("提示"), tr("你确定要删除所选客户记录吗？"),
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
        ViewRowModel *view = m_view == View::Found ? m_foundModel : m_todoModel;
        std::vector<store::RowId> ids;
        ids.reserve(marked.size());
        for (const qsizetype row : marked)
            ids.push_back(view->customerId(row));
        const std::vector<qsizetype> customers = m_table.rowsWithIds(ids);
        m_undoStack->addPart(std::make_unique<ViewRowsPart>(*view, marked));
        view->removeRows(marked);
        m_table.removeRows(customers);
    }

    if (from == DeleteFrom::Menu) {
        clearPanel(1);
        ShowCustomerCount();
        ShowHandledCounts();
    } else {
        ShowCustomerCount();
        clearPanel(3);
    }
}

std::array<QLabel *, 4> MainWindow::panels() const
{
    return {m_panels[0], m_panels[1], m_panels[2], m_panels[3]};
}

void MainWindow::buildUndo()
{
    m_undoStack = new history::UndoStack(m_table, this);
    m_undoStack->setObjectName(QStringLiteral("undoStack"));
    // What a step changed besides the table: the view rows it wrote, and the
    // status bar as the command left it.
    connect(m_undoStack, &history::UndoStack::stepBegun, this, [this]() {
        m_viewEdits.reset();
        m_panelsBefore = PanelTextsPart::textsOf(panels());
    });
    connect(m_undoStack, &history::UndoStack::stepEnding, this, [this]() {
        m_undoStack->addPart(std::move(m_viewEdits));
        m_undoStack->addPart(std::make_unique<PanelTextsPart>(panels(), m_panelsBefore));
    });
    connect(m_undoStack, &history::UndoStack::stateChanged, this, &MainWindow::showUndoState);
    showUndoState();
}

void MainWindow::noteViewEdit(ViewRowModel &view, qsizetype row, int column, QStringView before, QStringView after)
{
    if (!m_undoStack || !m_undoStack->isMakingStep() || before == after)
        return;
    if (m_viewEdits && m_viewEdits->view() != &view)
        m_undoStack->addPart(std::move(m_viewEdits));
    if (!m_viewEdits)
        m_viewEdits = std::make_unique<ViewCellsPart>(view);
    m_viewEdits->add(row, column, before, after);
}

void MainWindow::showUndoState()
{
    auto show = [this](const char *name, const QString &verb, bool can, QString what) {
        auto *action = findChild<QAction *>(QLatin1String(name));
        action->setEnabled(can);
        action->setText(can ? verb + QLatin1Char(' ') + what.replace(u'&', QStringLiteral("&&")) : verb);
    };
    show("mnuUndo", tr("撤销"), m_undoStack->canUndo(), m_undoStack->undoText());
    show("mnuRedo", tr("重做"), m_undoStack->canRedo(), m_undoStack->redoText());
}

void MainWindow::undo()
{
    if (m_exporting || !m_undoStack->canUndo() || !mayChangeData())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_undoStack->undo();
    QGuiApplication::restoreOverrideCursor();
}

void MainWindow::redo()
{
    if (m_exporting || !m_undoStack->canRedo() || !mayChangeData())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_undoStack->redo();
    QGuiApplication::restoreOverrideCursor();
}

void MainWindow::openPopupMenu(const QPoint &globalPos)
{
    m_popup->popup(globalPos);
}




void MainWindow::bringForward()
{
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
    m_quitting = true;
    close();
}

void MainWindow::hideInTray()
{
    waitForAutosave();
    QString error;
    // The team's server takes each change as it is made, and its answers still come
    // to the hidden window: nothing to wait for here.
    if (!(m_team && m_team->server()) && askToOverwriteUnreadFile() && !m_keeper->flush(&error)) {
        if (m_dataKeeper && m_dataKeeper->outsideChanged())
            settleOutsideChangeNow();
        else
            m_platform.messageBoxes.warning(this, title(),
                                            saveFailureText(error) + tr("\n\n程序仍在运行，退出时会再保存一次。"));
    }
    saveLayout();
    hide();
}

void MainWindow::setAutostart(bool on)
{
    m_reminderPresenter->setAutostart(on);
}


void MainWindow::openToday()
{
    m_hub->openToday();
}

void MainWindow::openReminderEditor()
{
    m_hub->openReminderEditor();
}

QString MainWindow::saveFailureText(const QString &error) const
{
    if (!m_dataKeeper)
        return tr("无法保存客户资料到%1：\n%2").arg(m_keeper->location(), error);
    return tr("无法保存客户数据到文件：\n%1\n\n原因：%2\n\n原文件保持不变。")
        .arg(QDir::toNativeSeparators(dataFilePath()), error);
}

bool MainWindow::saveQuietly()
{
    QString aside;
    QString error;
    const bool kept = m_dataKeeper ? m_dataKeeper->flushOrSetAside(m_platform.clock.now(), &aside, &error)
                                   : m_keeper->flush(&error);
    // Nobody to ask: the terminal or the session's log is the one place to say it.
    if (!aside.isEmpty())
        qWarning("The data file may not be overwritten (not read whole at start, or changed by another program);"
                 " the customers went beside it: %s",
                 qPrintable(aside));
    else if (!kept)
        qWarning("The customers could not be saved at the end of the session: %s", qPrintable(error));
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
    QString aside;
    QString error;
    bool kept = true;
    if (m_dataKeeper) {
        m_dataKeeper->setAutosave(false);
        kept = m_dataKeeper->setAside(m_platform.clock.now(), &aside, &error);
    }
    QString text = m_dataKeeper
        ? tr("内存不足，程序无法继续运行，将会关闭。\n\n客户数据文件保存着最后一次保存的内容：\n%1")
              .arg(QDir::toNativeSeparators(m_keeper->location()))
        : tr("内存不足，程序无法继续运行，将会关闭。\n\n已经保存到%1的修改不会丢失。").arg(m_keeper->location());
    if (!aside.isEmpty())
        text += tr("\n\n此后的修改另存为：\n%1").arg(QDir::toNativeSeparators(aside));
    else if (!kept)
        text += tr("\n\n此后的修改没能另存：%1").arg(error);
    try {
        m_platform.messageBoxes.warning(this, title(), text);
    } catch (const std::bad_alloc &) {
        // Not even the box: said on the terminal already.
    }
    Q_EMIT programEnding();
}

bool MainWindow::saveWithRetry()
{
    for (;;) {
        // Another program's change to the file: the user chooses, or this run's
        // table goes beside it; a copy that cannot be written is asked about as
        // a failed save is, never dropped with the program's end.
        QString error;
        QString failure;
        if (m_dataKeeper && m_dataKeeper->outsideChanged() && !settleOutsideChangeNow()) {
            if (setAsideAtExit(&error))
                return true;
            failure
                = tr("客户数据文件 %1 被别的程序修改过，没有覆盖它；本次的客户资料也没能另存到它旁边。\n\n原因：%2\n")
                      .arg(QDir::toNativeSeparators(dataFilePath()), error);
        } else if (m_keeper->flush(&error)) {
            return true;
        } else if (m_dataKeeper && m_dataKeeper->outsideChanged()) {
            continue;
        } else {
            failure = saveFailureText(error);
        }
        // The buttons are named as the box shows them.
        const auto answer = m_platform.messageBoxes.show(
            this, QMessageBox::Critical, title(),
            failure
                + tr("\n请解决问题后点“%1”；点“%2”则不保存直接退出，尚未保存的修改将会丢失。")
                      .arg(platform::standardButtonText(QMessageBox::Retry),
                           platform::standardButtonText(QMessageBox::Discard)),
            QMessageBox::Retry | QMessageBox::Discard, QMessageBox::Retry);
        if (answer != QMessageBox::Retry)
            return false;
    }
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
    else if (askToOverwriteUnreadFile())
        saveWithRetry();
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
    for (const View view : {View::All, View::Found, View::Todo}) {
        ReportList *target = list(view);
        const ListLayout remembered = layout.lists.value(target->objectName());
        target->setOwnColumnWidths(remembered.widths);
        target->setColumnOrder(remembered.order);
        if (remembered.sort)
            resumeSort(view, remembered.sort->first, remembered.sort->second);
    }
}

void MainWindow::resumeSort(View view, int column, Qt::SortOrder order)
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
    m_sortOrder[viewIndex(view)] = order; // the next header click flips from here
    target->setSortIndicator(column, order);
}

void MainWindow::saveLayout()
{
    if (m_layoutPath.isEmpty())
        return;
    WindowLayout layout;
    layout.geometry = saveGeometry();
    for (const View view : {View::All, View::Found, View::Todo}) {
        const ReportList *source = list(view);
        ListLayout &l = layout.lists[source->objectName()];
        l.widths = source->ownColumnWidths();
        l.order = source->columnOrder();
        if (view != View::Todo)
            l.sort = source->sortIndicator();
    }
    QString error;
    if (!layout.write(m_layoutPath, &error))
        qWarning("The window's layout was not remembered: %s", qPrintable(error));
}

bool MainWindow::typedIntoList(QKeyEvent *event)
{
    // Only plain typing: keys with Ctrl, Alt, Meta or Shift stay the list's (Shift
    // with a letter is no query: pinyin is typed in small letters), as do the
    // blank (it ticks rows) and the keys that move and act.
    const Qt::KeyboardModifiers chord
        = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier;
    const QString text = event->text();
    if ((event->modifiers() & chord) || text.size() != 1 || !text[0].isLetterOrNumber())
        return false;
    m_filterBox->setFocus(Qt::ShortcutFocusReason);
    m_filterBox->insert(text);
    return true;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        layoutControls();
    else if (event->type() == QEvent::KeyPress && watched == m_filterBox) {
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
    else if (watched == m_banner && event->type() == QEvent::MouseButtonRelease)
        openHomePage(this);
    return QMainWindow::eventFilter(watched, event);
}

} // namespace mainwin

namespace mainwin {

void MainWindow::showVersionState(const QString &failure)
{
    m_versionState->setText(tr("历史版本未能保存：%1").arg(failure));
    m_versionState->setVisible(!failure.isEmpty());
}

void MainWindow::openHistory()
{
    m_hub->openHistory();
}

stats::Scope MainWindow::visibleScope() const
{
    // The customers of the list shown now, in the form the window's thread reads.
    const reportlist::FilterProxy &shown = *shownRows(m_view);
    const int count = shown.rowCount();
    if (m_view == View::All) {
        std::vector<qsizetype> rows(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            rows[std::size_t(i)] = shown.sourceRow(i);
        return stats::Scope::tableRows(m_table, std::move(rows));
    }
    const ViewRowModel &view = *(m_view == View::Found ? m_foundModel : m_todoModel);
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

void MainWindow::openStats()
{
    m_hub->openStats();
}

void MainWindow::restoreVersion(const QString &path)
{
    if (m_restoreThread || !m_dataKeeper || !mayChangeData())
        return; // one at a time; versions are the data file's
    auto loaded = std::make_shared<history::LoadedVersion>();
    QThread *const windowThread = thread();
    auto *thread = new store::WorkThread([loaded, path, format = m_dataKeeper->format(), windowThread]() {
        *loaded = history::loadVersion(path, format);
        if (loaded->table)
            loaded->table->moveToThread(windowThread); // handed over to the window's thread
    });
    thread->setParent(this);
    m_restoreThread = thread;
    connect(thread, &store::WorkThread::done, this, [this, thread, loaded, path]() {
        thread->deleteLater();
        m_restoreThread = nullptr;
        m_hub->restoreEnded();
        if (!loaded->table) {
            m_platform.messageBoxes.warning(this, title(),
                                            tr("无法读取这个历史版本：\n%1\n\n原因：%2\n\n客户资料没有改变。")
                                                .arg(QDir::toNativeSeparators(path), loaded->error));
            return;
        }
        const qsizetype rows = loaded->table->rowCount();
        {
            // One step: 撤销 brings back the table as it was before, ids and all.
            store::UserStep step(m_table, tr("恢复历史版本"));
            m_table.takeRowsOf(*loaded->table);
            showAllCustomers();
            ShowCustomerCount();
            ShowHandledCounts();
            ShowTotalRevenue();
        }
        statusBar()->showMessage(tr("已恢复历史版本，共 %1 位客户").arg(rows), 5000);
    });
    thread->startOrRunHere();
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

bool MainWindow::exportDataFile()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString directory = !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : m_dataDirectory;
    const QString path = m_platform.fileDialogs.saveFileName(
        this, tr("导出为 data.xls"), QDir(directory).filePath(QLatin1String(store::kDataFileName)),
        tr("客户数据文件 (*.xls);;所有文件 (*)"));
    if (path.isEmpty())
        return false;
    // The data file this copy keeps is written by its keeper only, one save at a time.
    if (m_dataKeeper && QFileInfo(path) == QFileInfo(dataFilePath()))
        return saveWithRetry();
    QString error;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = store::SaveDataFile(m_table, path, store::DataFormat(m_settings.encoding), &error);
    QGuiApplication::restoreOverrideCursor();
    if (!saved) {
        m_platform.messageBoxes.warning(
            this, title(), tr("无法导出到文件：\n%1\n\n原因：%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    statusBar()->showMessage(tr("已导出 %1 位客户到 %2").arg(m_table.rowCount()).arg(QDir::toNativeSeparators(path)),
                             5000);
    return true;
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
