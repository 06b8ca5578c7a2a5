// frmAddItem: adding one customer after checking the QQ number.
#pragma once

#include "entry/AddingDialog.h"
#include "entry/QqHistory.h"
#include "store/Settings.h"

class QComboBox;
class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace platform {
struct Platform;
}
namespace store {
class CustomerTable;
}

namespace entry {

class AddedNote;

/// Whether a problem with "qqhao.ini" has been reported yet: the user hears of it
/// once a run, not at every opening of the dialog.
struct HistoryFileProblems {
    bool reported = false;
};

/**
 * Modeless. The QQ-number history is read when the dialog is made and written
 * when it is closed (cancel, close box, Esc); it is not written when the program
 * ends with the dialog open. The dialog deletes itself once closed.
 *
 * The QQ box completes from the history when a typed character has changed its
 * text: at the release of that key, or right after an input method's commit.
 * Modifier, navigation and shortcut keys (paste, cut, undo among them), Backspace
 * and Delete never complete.
 */
class AddDialog final : public AddingDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddDialog)

public:
    AddDialog(store::CustomerTable &table, platform::Platform &platform, const store::AppSettings &settings,
              QString historyPath, HistoryFileProblems &problems, QWidget *parent = nullptr);

    const QqHistory &history() const { return m_history; }

    /// "确定": the checks, then the new row.
    void confirm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void showHistory(const QString &current);
    void complete();
    void noteKeyPress(const QKeyEvent &event);
    void completeAfterInputMethod(const QInputMethodEvent &event);
    void tell(const QString &text);
    void tellFigures();
    void reportHistoryProblem(const QString &what, const QString &error);

    store::CustomerTable &m_table;
    platform::Platform &m_platform;
    store::AppSettings m_settings;
    QString m_historyPath;
    HistoryFileProblems &m_problems;
    QqHistory m_history;

    QComboBox *m_qq = nullptr;
    QLineEdit *m_nickname = nullptr;
    QLineEdit *m_remark = nullptr;
    QComboBox *m_group = nullptr;
    QComboBox *m_revenue = nullptr;
    AddedNote *m_added = nullptr; // "已添加：…" until the next confirm

    // Completion follows typing: the key pressed last typed a character, and the
    // QQ box's text before it.
    bool m_typed = false;
    QString m_textBeforeKey;
};

} // namespace entry
