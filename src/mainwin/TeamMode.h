// The main window's part in team mode: the server's state, conflicts, duplicates.
#pragma once

#include "mainwin/ConflictDialog.h"
#include "team/ServerKeeper.h"

#include <QObject>
#include <QPointer>

class QLabel;

namespace store {
class ChangeKeeper;
}

namespace mainwin {

class MainWindow;

/**
 * Shows the team server's state in a red panel of the status bar while the
 * server is away ("团队数据库已断开，正在重连…"), does not answer for a few
 * seconds ("团队数据库没有响应…"), or only the local copy is open; says
 * "正在保存到团队数据库…" while a change waits a moment for its answer;
 * tells why a change was not kept; lets the user choose between the two versions
 * of customers a colleague changed meanwhile; and names a QQ number a colleague
 * added a moment earlier. Made by the window when its keeper is not the data file.
 */
class TeamMode final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TeamMode)

public:
    TeamMode(MainWindow &window, store::ChangeKeeper &keeper);

    /// The server's keeper; null when the list is the local copy, read-only.
    team::ServerKeeper *server() const { return m_server; }
    /// The red panel; visible while the list cannot be changed for want of the server.
    QLabel *statePanel() const { return m_state; }
    /// The warning shown while the connection goes over the network unencrypted.
    QLabel *plainTextPanel() const { return m_plainText; }
    /// The open choice between two versions, if any.
    ConflictDialog *conflictDialog() const { return m_conflict; }
    /// "正在保存到团队数据库…", visible while a change waits for the server.
    QLabel *savingPanel() const { return m_saving; }

    /// At exit: waits for the server to answer every change sent, behind a box
    /// ("正在把修改保存到团队数据库…", frmTeamSaving) that offers 不等了，退出 after
    /// `giveUpMs`, for at most `boundMs`. What is still unanswered then is set
    /// aside (ServerKeeper::setAside) and the user told which customers.
    void finish();
    void setExitWait(int giveUpMs, int boundMs);

private:
    void showEncryption();
    void showSaving();
    void connectionLost();
    void reconnected();
    void stalled(bool stalled);
    void othersChanged();
    void keepFailed(const QString &text);
    void conflictFound();
    void duplicateRefused();
    void resolved(bool keepMine);

    MainWindow &m_window;
    team::ServerKeeper *m_server = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_saving = nullptr;
    QLabel *m_plainText = nullptr;
    QPointer<ConflictDialog> m_conflict;
    bool m_waiting = false; // a step has waited a moment for its answer
    bool m_setAside = false; // at exit, what the server did not answer
    int m_giveUpMs = 3000;
    int m_exitBoundMs = 60000;
};

} // namespace mainwin
