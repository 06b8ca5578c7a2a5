// The main window's status bar: its four panels, which event writes which, and the red notices.
#pragma once

#include <QObject>
#include <QString>

#include <array>

class QLabel;
class QStatusBar;

namespace history {
class UndoStack;
}
namespace store {
class CustomerTable;
}

namespace mainwin {

/**
 * Panel 1 "所选记录", 2 "总客户数", 3 the handled and pending counts (or, after
 * a delete from the toolbar, nothing), 4 the total revenue or "查找到记录".
 * A panel is written only at the events that write it, as note() lists them;
 * between them it keeps what it shows, even when the table has changed since.
 */
class StatusPanels final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusPanels)

public:
    enum class Event {
        FiguresChanged, ///< the table loaded, replaced, merged into, imported into
        CustomerAdded, ///< frmAddItem added one
        StatusesChanged, ///< quick add, 已处理, 未处理
        OthersChanged, ///< team mode: a colleague's changes came in
        HeldBackKept, ///< 保留我的修改 over changes made meanwhile
        DeletedFromMenu,
        DeletedFromToolbar,
        AllShown, ///< 主页
        TodoShown, ///< 待办
        Found, ///< the find results shown; `number` is how many
        AllRowChosen, ///< a click or a key in the all-customers list; `number` is the row
        RowChosen, ///< a click or a key in the to-do list; `number` is the row
    };

    /// The panels and notices go into `bar`, whose window owns them.
    StatusPanels(const store::CustomerTable &table, QStatusBar *bar, QObject *parent = nullptr);

    /// Writes the panels `event` writes. `allShown` says whether the
    /// all-customers list is the one shown (some events write the revenue there only).
    void note(Event event, qsizetype number = -1, bool allShown = true);

    QLabel *panel(int number) const { return m_panels[std::size_t(number - 1)]; } // 1 to 4

    /// An undo step takes back the panels as they were before it, and a redo
    /// brings them back as it left them.
    void followSteps(history::UndoStack &undo);

    /// "自动保存失败：…", shown while `shown`.
    void noteAutosave(const QString &error, bool shown);
    void hideAutosaveFailure();
    /// "历史版本未能保存：…"; an empty failure hides it.
    void noteVersionKept(const QString &failure);
    /// "只读：数据目录不能写入", for as long as the data file is open, with `reason` as its tooltip.
    void noteReadOnly(const QString &reason);

private:
    void writeCount();
    void writeHandled();
    void writeRevenue();
    void writeSelected(qsizetype row);

    const store::CustomerTable &m_table;
    std::array<QLabel *, 4> m_panels {};
    std::array<QString, 4> m_before; // the panels as the step being made found them
    QLabel *m_autosaveState = nullptr;
    QLabel *m_versionState = nullptr;
    QStatusBar *m_bar;
};

} // namespace mainwin
