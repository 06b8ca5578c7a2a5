// The main window's commands: one table from which its toolbar, menus, context menu and keys are made.
#pragma once

#include <QObject>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace history {
class UndoStack;
}

namespace mainwin {

class MainWindow;
enum class View;

/**
 * Every command of the main window as one entry of a table: its objectName,
 * caption, icon, keys and what it triggers. The toolbar's buttons, the menu
 * bar's menus, the context menu (mnuPop) and the window's own keys are all made
 * from it; a command reached several ways is one QAction where it is a menu
 * item, and tests trigger it by its name.
 */
class MainActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainActions)

public:
    /// The toolbar's buttons in `toolbarArea`, the menus of `window`'s menu bar
    /// and its context menu.
    MainActions(MainWindow &window, QWidget *toolbarArea);

    /// The keys: the menu items', the lists' own (the window's workspace is
    /// there by now) and the window's, named in the toolbar's tooltips.
    void buildKeys();

    MainWindow &window() const { return m_window; }
    /// The action named `name`, of a menu or of the window's keys.
    QAction *action(const char *name) const;
    void popUp(const QPoint &globalPos);
    /// 主页, 查找 and 待办 show which list is visible.
    void showView(View view);
    /// 撤销 and 重做 name the step they would take back or do again, and are
    /// enabled only while there is one.
    void followUndo(const history::UndoStack &undo);

private:
    MainWindow &m_window;
    QWidget *m_area;
    QMenu *m_popup = nullptr;
};

} // namespace mainwin
