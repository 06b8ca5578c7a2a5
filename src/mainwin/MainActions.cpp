// The main window's commands: one table from which its toolbar, menus, context menu and keys are made.
#include "mainwin/MainActions.h"

#include "export/ExportCommand.h"
#include "history/UndoStack.h"
#include "mainwin/CustomerWorkspace.h"
#include "mainwin/MainWindow.h"
#include "mainwin/SavePrompts.h"
#include "mainwin/WindowHub.h"
#include "marks/Marks.h"
#include "platform/Autostart.h"
#include "platform/Widgets.h"
#include "remind/ReminderPresenter.h"
#include "reportlist/VisibleList.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <array>
#include <vector>

namespace mainwin {

namespace {

using Field = entry::FieldEditor::Field;
using marks::Rating;
using Trigger = void (*)(MainActions &, bool checked);

// The kind decides which fields of an entry are read and when. The constructor goes over the table
// once and makes the buttons, menus and items; buildKeys goes over it again for keys and tooltips.
// Menu, Popup, Submenu and EndSubmenu change where the entries after them go, so moving a row can
// put a command into another menu.
enum class Kind {
    Button, ///< a toolbar button, at `left` twips
    Menu, ///< a menu of the menu bar; the items after it are its own
    Popup, ///< the context menu; the items after it are its own
    Submenu, ///< a submenu of the context menu, up to the next EndSubmenu
    EndSubmenu,
    Item, ///< a menu item
    Separator,
    WindowKey, ///< a key of the whole window that no menu holds
};

// Unscoped, so that the values convert to Entry's unsigned `flags` and are tested with & without a
// cast. Each flag needs a bit of its own.
enum Flag : unsigned {
    NoFlags = 0,
    Checkable = 1,
    /// The key is the lists' own: it works while a list has the focus, never
    /// while a box of a dialog has it.
    ListKey = 2,
};

// An aggregate filled by position: the order of the fields is the format of every row in kEntries,
// and a field put in the middle shifts the values after it. Fields a row leaves out keep their
// defaults, so {Kind::Separator} has a null name and trigger, which that kind never uses.
struct Entry {
    Kind kind;
    // Becomes the object name of what is made, by which action() and findChild find it later. Null
    // for a separator and the end of a submenu.
    const char *name = nullptr;
    const char *caption = nullptr;
    // A plain function pointer, so the lambdas in the table can capture nothing and reach
    // everything through the MainActions they are given. Only mnuAutostart uses the checked state.
    Trigger trigger = nullptr;
    // An unused place holds the default combination, which keysOf leaves out. The first key is the
    // one a tooltip names.
    std::array<QKeyCombination, 2> keys {};
    unsigned flags = NoFlags;
    // A button's own.
    const char *icon = nullptr;
    // The buttons stand 840 twips apart, so one inserted in the middle means a new `left` for each
    // button after it.
    double left = 0;
    const char *tip = nullptr;
    // Must name an entry that has a key: buildKeys uses the action it finds without a check. Null
    // leaves the tooltip as it is, as for cmduploaddata.
    const char *keyOf = nullptr; ///< the action whose key the tooltip names
    const char *spokenName = nullptr;
};

MainWindow &win(MainActions &a)
{
    return a.window();
}

WindowHub &hub(MainActions &a)
{
    return a.window().hub();
}

CustomerWorkspace &lists(MainActions &a)
{
    return a.window().workspace();
}

// Shared by the button and Ctrl+F. A click has already toggled the checkable button by the time
// this runs, so the buttons are set again from the view really visible: if that is still
// View::All, cmdfind comes up and cmdhome stays down.
void showFind(MainActions &a, bool)
{
    hub(a).openFind();
    a.showView(lists(a).visibleView());
}

void rate(MainActions &a, Rating rating)
{
    lists(a).markRating(rating);
}

/// The keys of these items (Enter, F2) reach them with no current row as well.
bool hasCurrentRow(MainActions &a)
{
    // Row 0 is a current row too; a negative number means there is none.
    return lists(a).visibleRows().currentRow() >= 0;
}

using Delete = CustomerWorkspace::DeleteFrom;
constexpr auto Ctrl = Qt::CTRL;
constexpr auto Shift = Qt::SHIFT;

// clang-format off
/// Every command, in the order the toolbar, the menus and the context menu show them.
const Entry kEntries[] = {
    {Kind::Button, "cmdAdd", "添加", [](MainActions &a, bool) { hub(a).openAddDialog(); }, {}, NoFlags,
     ":/icons/add.svg", 0, "添加客户", "mnuAddQQ"},
    {Kind::Button, "CmdQuickAdd1", "添加", [](MainActions &a, bool) { hub(a).openQuickAdd(); }, {}, NoFlags,
     ":/icons/quickadd.svg", 840, "快捷添加：粘贴一行文字添加客户", "mnuQuickAdd", "快捷添加"}, // two buttons read "添加"
    // The view buttons stay down while their list is shown; a click never just
    // toggles them, the view decides.
    {Kind::Button, "cmdhome", "主页", [](MainActions &a, bool) { lists(a).showAllCustomers(); }, {}, Checkable,
     ":/icons/home.svg", 1680, "显示全部客户", "keyHome"},
    {Kind::Button, "cmdfind", "查找", showFind, {}, Checkable,
     ":/icons/find.svg", 2520, "查找客户", "keyFind"},
    {Kind::Button, "cmdTodo", "待办", [](MainActions &a, bool) { lists(a).showTodo(); }, {}, Checkable,
     ":/icons/todo.svg", 3360, "显示待处理的客户", "keyTodo"},
    {Kind::Button, "cmduploaddata", "备份", [](MainActions &a, bool) { win(a).backupData(); }, {}, NoFlags,
     ":/icons/backup.svg", 4200, "备份数据文件"},
    {Kind::Button, "cmddeleteitem", "删除", [](MainActions &a, bool) { lists(a).deleteMarkedRows(Delete::Toolbar); }, {},
     NoFlags, ":/icons/delete.svg", 5040, "删除所选客户", "mnuseletedelete"},
    {Kind::Button, "cmdExit", "退出", [](MainActions &a, bool) { win(a).quit(); }, {}, NoFlags,
     ":/icons/exit.svg", 5880, "保存并退出", "mnuExit"},

    {Kind::Menu, "mnuManage", "管理"},
    {Kind::Item, "mnuAddQQ", "添加", [](MainActions &a, bool) { hub(a).openAddDialog(); }, {Ctrl | Qt::Key_N}},
    {Kind::Item, "mnuQuickAdd", "快捷添加", [](MainActions &a, bool) { hub(a).openQuickAdd(); },
     {Ctrl | Shift | Qt::Key_N}},
    {Kind::Item, "mnuImport", "导入…", [](MainActions &a, bool) { hub(a).importCustomers(); }},
    {Kind::Item, "mnuExportXlsx", "导出为Excel…",
     [](MainActions &a, bool) { lists(a).exportVisibleList(exporting::Format::Xlsx); }, {Ctrl | Shift | Qt::Key_E}},
    {Kind::Item, "mnuExportCsv", "导出为CSV…",
     [](MainActions &a, bool) { lists(a).exportVisibleList(exporting::Format::Csv); }},
    {Kind::Item, "mnuExportDataFile", "导出为 data.xls", [](MainActions &a, bool) { win(a).savePrompts().exportTable(); }},
    {Kind::Separator},
    {Kind::Item, "mnuUndo", "撤销", [](MainActions &a, bool) { lists(a).undo(); }, {Ctrl | Qt::Key_Z}},
    {Kind::Item, "mnuRedo", "重做", [](MainActions &a, bool) { lists(a).redo(); },
     {Ctrl | Qt::Key_Y, Ctrl | Shift | Qt::Key_Z}},
    {Kind::Item, "mnuHistory", "历史版本…", [](MainActions &a, bool) { hub(a).openHistory(); }},
    {Kind::Item, "mnuStats", "统计…", [](MainActions &a, bool) { hub(a).openStats(); }},
    {Kind::Item, "mnuToday", "今日提醒", [](MainActions &a, bool) { hub(a).openToday(); }},
    {Kind::Separator},
    {Kind::Item, "mnuTeamConnect", "连接团队数据库…", [](MainActions &a, bool) { win(a).connectTeam(); }},
    {Kind::Item, "mnuTeamDisconnect", "断开并使用本地文件", [](MainActions &a, bool) { win(a).disconnectTeam(); }},
    {Kind::Separator},
    {Kind::Item, "mnuAutostart", "登录时自动启动", [](MainActions &a, bool on) { win(a).reminderPresenter().setAutostart(on); }, {},
     Checkable},
    {Kind::Separator},
    {Kind::Item, "mnuExit", "退出", [](MainActions &a, bool) { win(a).quit(); }, {Ctrl | Qt::Key_Q}},

    {Kind::Menu, "mnuhelpcontent", "帮助"},
    {Kind::Item, "mnuhelp", "帮助内容", [](MainActions &a, bool) { hub(a).openHelp(); }, {QKeyCombination(Qt::Key_F1)}},
    {Kind::Separator},
    {Kind::Item, "mnuwebsite", "官方主页", [](MainActions &a, bool) { hub(a).openHomePage(&win(a)); }},
    {Kind::Separator},
    {Kind::Item, "mnuabout", "关于", [](MainActions &a, bool) { hub(a).openAbout(); }},

    {Kind::Popup, "mnuPop", "右键菜单"},
    {Kind::Item, "mnuDetail", "查看", [](MainActions &a, bool) { lists(a).requestDetail(); },
     {QKeyCombination(Qt::Key_Enter), QKeyCombination(Qt::Key_Return)}, ListKey},
    {Kind::Separator},
    {Kind::Submenu, "mnuEdit", "编辑"},
    {Kind::Item, "mnuEditBeizhu", "编辑备注", [](MainActions &a, bool) {
         // Asked when the command runs, as nothing here disables the item: F2 with no current row
         // then simply opens no editor.
         if (hasCurrentRow(a))
             hub(a).openFieldEditor(Field::Remark);
     }, {QKeyCombination(Qt::Key_F2)}, ListKey},
    {Kind::Item, "mnuEditfenzu", "编辑分组", [](MainActions &a, bool) { hub(a).openFieldEditor(Field::Group); }},
    {Kind::Item, "mnuEditRemind", "编辑提醒", [](MainActions &a, bool) { hub(a).openReminderEditor(); }},
    {Kind::Item, "mnuEditRevenue", "编辑收入", [](MainActions &a, bool) { hub(a).openFieldEditor(Field::Revenue); }},
    {Kind::EndSubmenu},
    {Kind::Separator},
    {Kind::Submenu, "MnuMark", "标记状态为"},
    {Kind::Item, "MnuHavedone", "已处理", [](MainActions &a, bool) { lists(a).markHandled(); }},
    {Kind::Item, "MnuNotdone", "未处理", [](MainActions &a, bool) { lists(a).markPending(); }},
    {Kind::EndSubmenu},
    {Kind::Submenu, "mnuImportance", "标记星级为"},
    {Kind::Item, "mnu1star", "☆", [](MainActions &a, bool) { rate(a, Rating::OneStar); }},
    {Kind::Item, "mnu2star", "☆☆", [](MainActions &a, bool) { rate(a, Rating::TwoStars); }},
    {Kind::Item, "mnu3star", "☆☆☆", [](MainActions &a, bool) { rate(a, Rating::ThreeStars); }},
    {Kind::Item, "mnuCancleStar", "取消星级", [](MainActions &a, bool) { rate(a, Rating::NoStars); }},
    {Kind::EndSubmenu},
    {Kind::Submenu, "mnuPotential", "标记潜力为"},
    {Kind::Item, "mnuOne", "1", [](MainActions &a, bool) { rate(a, Rating::OnePotential); }},
    {Kind::Item, "mnuTwo", "2", [](MainActions &a, bool) { rate(a, Rating::TwoPotential); }},
    {Kind::Item, "mnuThree", "3", [](MainActions &a, bool) { rate(a, Rating::ThreePotential); }},
    {Kind::Item, "mnuCanclePotential", "取消潜力标记", [](MainActions &a, bool) { rate(a, Rating::NoPotential); }},
    {Kind::EndSubmenu},
    {Kind::Separator},
    {Kind::Item, "mnuchat", "QQ聊天", [](MainActions &a, bool) { lists(a).openChats(); }},
    {Kind::Item, "mnusendmail", "发送邮件", [](MainActions &a, bool) { hub(a).sendMail(); }},
    {Kind::Separator},
    {Kind::Item, "mnuseletedelete", "删除", [](MainActions &a, bool) { lists(a).deleteMarkedRows(Delete::Menu); },
     {QKeyCombination(Qt::Key_Delete)}, ListKey},

    // Toolbar commands that no menu holds, and the way to the menu bar, are keys of
    // the whole window; the window holds no box that needs them.
    {Kind::WindowKey, "keyFind", nullptr, showFind, {Ctrl | Qt::Key_F}},
    {Kind::WindowKey, "keyFilter", nullptr, [](MainActions &a, bool) { lists(a).focusFilter(); }, {Ctrl | Qt::Key_K}},
    {Kind::WindowKey, "keyHome", nullptr, [](MainActions &a, bool) { lists(a).showAllCustomers(); },
     {QKeyCombination(Qt::Key_F5)}},
    {Kind::WindowKey, "keyTodo", nullptr, [](MainActions &a, bool) { lists(a).showTodo(); },
     {QKeyCombination(Qt::Key_F6)}},
    // F10 opens the first menu; the arrows go on from there, Esc comes back.
    {Kind::WindowKey, "keyMenuBar", nullptr, [](MainActions &a, bool) {
         QMenuBar *bar = win(a).menuBar();
         // The bar lists its menus in the order they were added, so the first made from the table
         // is mnuManage.
         const QList<QAction *> menus = bar->actions();
         // constFirst() must not be called on an empty list.
         if (!menus.isEmpty())
             bar->setActiveAction(menus.constFirst());
     }, {QKeyCombination(Qt::Key_F10)}},
};
// clang-format on

QString text(const char *utf8)
{
    return MainActions::tr(utf8);
}

// Keeps the order of the table and skips unused places: mnuRedo gives two keys, mnuUndo one, and
// mnuImport an empty list, by which buildKeys knows to leave the item alone.
QList<QKeySequence> keysOf(const Entry &entry)
{
    QList<QKeySequence> keys;
    for (const QKeyCombination key : entry.keys)
        if (key != QKeyCombination())
            keys << QKeySequence(key);
    return keys;
}

} // namespace

// Makes everything but the keys in one pass, with `menu` and `outer` carrying the current place
// from one entry to the next. buildKeys comes afterwards, since it looks up the items made here by
// name.
MainActions::MainActions(MainWindow &window, QWidget *toolbarArea)
    : QObject(&window)
    , m_window(window)
    , m_area(toolbarArea)
{
    setObjectName(QStringLiteral("mainActions"));
    QMenu *menu = nullptr; // where items go
    // Remembers one level only. At mnuEdit it takes mnuPop, and EndSubmenu goes back there. A
    // submenu within a submenu would overwrite it, and the items after the outer one's end would
    // land in the wrong menu.
    QMenu *outer = nullptr; // the menu a submenu is in
    for (const Entry &entry : kEntries) {
        // Null for menus and separators; `run` is still built for them but never connected, so the
        // null pointer is not called.
        const Trigger trigger = entry.trigger;
        const auto run = [this, trigger](bool checked) { trigger(*this, checked); };
        switch (entry.kind) {
        case Kind::Button: {
            QToolButton *button = platform::addToolButton(m_area, entry.name, text(entry.caption),
                                                          QLatin1String(entry.icon), entry.left);
            button->setToolTip(text(entry.tip));
            button->setCheckable(entry.flags & Checkable);
            if (entry.spokenName)
                button->setAccessibleName(text(entry.spokenName));
            // clicked is sent for a click but not for setChecked(), so showView can set the
            // buttons without running their commands.
            connect(button, &QToolButton::clicked, this, run);
            break;
        }
        case Kind::Menu:
            menu = m_window.menuBar()->addMenu(text(entry.caption));
            menu->setObjectName(QLatin1String(entry.name));
            break;
        case Kind::Popup:
            m_popup = new QMenu(text(entry.caption), &m_window);
            m_popup->setObjectName(QLatin1String(entry.name));
            menu = m_popup;
            break;
        case Kind::Submenu:
            outer = menu;
            // A submenu needs a Menu or Popup entry somewhere before it: until then `menu` is
            // null. The same holds for items and separators.
            menu = outer->addMenu(text(entry.caption));
            menu->setObjectName(QLatin1String(entry.name));
            // The menu and the action that opens it share the name; a lookup by type tells them
            // apart, so action("mnuEdit") finds the submenu's entry.
            menu->menuAction()->setObjectName(QLatin1String(entry.name));
            break;
        case Kind::EndSubmenu:
            menu = outer;
            break;
        case Kind::Separator:
            menu->addSeparator();
            break;
        case Kind::Item: {
            QAction *action = menu->addAction(text(entry.caption));
            action->setObjectName(QLatin1String(entry.name));
            action->setCheckable(entry.flags & Checkable);
            connect(action, &QAction::triggered, this, run);
            break;
        }
        case Kind::WindowKey:
            break; // made with the other keys
        }
    }

    // The entry may have been removed or made outside the program meanwhile.
    QAction *autostart = action("mnuAutostart");
    // setChecked() does not send triggered, so showing the present state does not set autostart
    // again.
    autostart->setChecked(platform::Autostart::isOn());
    connect(m_window.findChild<QMenu *>(QStringLiteral("mnuManage")), &QMenu::aboutToShow, autostart,
            [autostart]() { autostart->setChecked(platform::Autostart::isOn()); });
}

// Call once, after the constructor and when the window has its workspace. A second call would make
// the window keys twice and add the key to each tooltip again, as in "添加客户 (Ctrl+N) (Ctrl+N)".
void MainActions::buildKeys()
{
    // Menu items show their keys in the menus; the lists' keys show in the context menu.
    for (const Entry &entry : kEntries) {
        const QList<QKeySequence> keys = keysOf(entry);
        if (entry.kind == Kind::Item && !keys.isEmpty()) {
            QAction *a = action(entry.name);
            a->setShortcuts(keys);
            if (entry.flags & ListKey)
                m_window.workspace().addListAction(a);
        } else if (entry.kind == Kind::WindowKey) {
            auto *a = new QAction(&m_window);
            a->setObjectName(QLatin1String(entry.name));
            a->setShortcuts(keys);
            // A shortcut works only through a widget that holds its action; no menu holds this
            // one, so the window must.
            m_window.addAction(a);
            const Trigger trigger = entry.trigger;
            connect(a, &QAction::triggered, this, [this, trigger](bool checked) { trigger(*this, checked); });
        }
    }
    // The toolbar's tooltips name the keys.
    for (const Entry &entry : kEntries) {
        // A second pass, because keyOf may name a window key such as keyFind, which the loop above
        // has only just made.
        if (entry.kind != Kind::Button || !entry.keyOf)
            continue;
        auto *button = m_area->findChild<QToolButton *>(QLatin1String(entry.name));
        // shortcut() gives the first of the action's keys, in the platform's own spelling: cmdAdd
        // asks mnuAddQQ and its tooltip becomes "添加客户 (Ctrl+N)".
        const QString key = action(entry.keyOf)->shortcut().toString(QKeySequence::NativeText);
        button->setToolTip(QStringLiteral("%1 (%2)").arg(button->toolTip(), key));
    }
}

QAction *MainActions::action(const char *name) const
{
    // Searches all descendants of the window, so items within submenus are found too. An unknown
    // name gives null, which the callers here do not check: a name changed in the table must be
    // changed in them as well.
    return m_window.findChild<QAction *>(QLatin1String(name));
}

void MainActions::popUp(const QPoint &globalPos)
{
    // Returns at once, without waiting for a choice; the chosen item runs its trigger later. The
    // position is in screen coordinates.
    m_popup->popup(globalPos);
}

// Sets each of the three buttons, not just the one for `view`, since a click may have toggled any
// of them. A view without a button here leaves all three up.
void MainActions::showView(View view)
{
    const std::pair<const char *, View> buttons[]
        = {{"cmdhome", View::All}, {"cmdfind", View::Found}, {"cmdTodo", View::Todo}};
    for (const auto &[name, shown] : buttons)
        m_area->findChild<QToolButton *>(QLatin1String(name))->setChecked(view == shown);
}

// Keeps the texts and enabled state of the undo and redo items in step with `undo`. The lambda
// holds the stack by reference; the connection ends when the stack or this object is destroyed, so
// it is not called with a stack that is gone.
void MainActions::followUndo(const history::UndoStack &undo)
{
    auto show = [this, &undo]() {
        auto name = [this](const char *action, const QString &verb, bool can, QString what) {
            // `this->` is needed, as the parameter hides the method of the same name.
            QAction *item = this->action(action);
            // A disabled action ignores its shortcut too, so Ctrl+Z does nothing while there is
            // nothing to undo.
            item->setEnabled(can);
            // A single & in a menu text marks the next letter as its access key and is not shown,
            // so "A&B" is passed as "A&&B" to read "撤销 A&B". With nothing to undo or redo the verb
            // stands alone. `what` is a copy because replace() changes it in place.
            item->setText(can ? verb + QLatin1Char(' ') + what.replace(u'&', QStringLiteral("&&")) : verb);
        };
        name("mnuUndo", tr("撤销"), undo.canUndo(), undo.undoText());
        name("mnuRedo", tr("重做"), undo.canRedo(), undo.redoText());
    };
    connect(&undo, &history::UndoStack::stateChanged, this, show);
    // The signal tells only of later changes; the state at the start has to be shown here.
    show();
}

} // namespace mainwin
