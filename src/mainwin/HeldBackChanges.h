// The customers a command held back because they changed while the user looked: the user chooses.
#pragma once

#include "mainwin/ConflictDialog.h"
#include "store/CustomerTable.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <vector>

namespace mainwin {

class MainWindow;

/**
 * When a command holds back customers whose cells changed after it read them
 * (store::ReadCheck: a colleague's change, another window's), shows them in
 * 与同事的修改冲突 once the command is through. 保留我的 writes the command's
 * cells as a step of their own, "保留我的修改" (which the keeper keeps or sends
 * as any step; undo takes it back), checked against what the dialog showed, so
 * that a change made while the user chose is asked about in turn; 采用他们的
 * leaves the customers as they are. Held-back rows that come while a choice is
 * open wait for it. Made by the window, in either mode.
 */
class HeldBackChanges final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeldBackChanges)

public:
    explicit HeldBackChanges(MainWindow &window);

    /// The open choice, if any.
    ConflictDialog *dialog() const { return m_dialog; }

private:
    void heldBack(const std::vector<store::HeldBackRow> &rows);
    void showNext();
    void resolved(bool keepMine);
    void keepMine(const std::vector<store::HeldBackRow> &rows);

    MainWindow &m_window;
    std::deque<std::vector<store::HeldBackRow>> m_waiting;
    std::vector<store::HeldBackRow> m_shown;
    QPointer<ConflictDialog> m_dialog;
};

} // namespace mainwin
