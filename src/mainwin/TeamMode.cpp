// The main window's part in team mode: the server's state, conflicts, duplicates.
#include "mainwin/TeamMode.h"

#include "mainwin/ConflictDialog.h"
#include "mainwin/MainWindow.h"
#include "platform/Platform.h"

#include <QLabel>

#include <QStatusBar>
#include <algorithm>

namespace mainwin {

TeamMode::TeamMode(MainWindow &window, store::ChangeKeeper &keeper)
    : QObject(&window)
    , m_window(window)
    , m_server(qobject_cast<team::ServerKeeper *>(&keeper))
{
    m_state = new QLabel(window.statusBar());
    m_state->setObjectName(QStringLiteral("teamState"));
    m_state->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: #c00000; padding: 0 6px; }"));
    m_state->hide();
    window.statusBar()->addPermanentWidget(m_state);
    m_plainText = new QLabel(tr("连接未加密"), window.statusBar());
    m_plainText->setObjectName(QStringLiteral("teamPlainText"));
    m_plainText->setStyleSheet(QStringLiteral("QLabel { color: #c00000; padding: 0 6px; }"));
    m_plainText->setToolTip(tr("与团队数据库的连接没有加密：客户资料在网络上传送时可能被人看到。\n"
                               "请管理员在服务器上打开 SSL，并在“连接团队数据库”中选择加密。"));
    m_plainText->hide();
    window.statusBar()->addPermanentWidget(m_plainText);
    if (!m_server) {
        m_state->setText(tr("本地副本（只读）：无法连接团队数据库"));
        m_state->show();
        return;
    }
    // A reminder rings on the copy of whoever set it.
    team::ServerKeeper *server = m_server;
    window.reminders().setRingsHere([server](store::RowId row) { return server->remindsHere(row); });
    connect(m_server, &team::ServerKeeper::connectionLost, this, &TeamMode::connectionLost);
    connect(m_server, &team::ServerKeeper::reconnected, this, &TeamMode::reconnected);
    connect(m_server, &team::ServerKeeper::othersChanged, this, &TeamMode::othersChanged);
    showEncryption();
    // Told once the command that met them has ended: no box opens in the middle of
    // a change of the table.
    connect(m_server, &team::ServerKeeper::keepFailed, this, &TeamMode::keepFailed, Qt::QueuedConnection);
    connect(m_server, &team::ServerKeeper::conflictFound, this, &TeamMode::conflictFound, Qt::QueuedConnection);
    connect(m_server, &team::ServerKeeper::duplicateRefused, this, &TeamMode::duplicateRefused, Qt::QueuedConnection);
    if (m_server->isReadOnly()) {
        m_state->setText(tr("只读：这个用户只能查看团队数据库"));
        m_state->setStyleSheet(QStringLiteral("QLabel { color: #c00000; padding: 0 6px; }"));
        m_state->show();
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_window.platform().messageBoxes.information(
                    &m_window, MainWindow::title(),
                    tr("你的用户（%1）只能查看团队数据库中的客户资料，不能修改。\n"
                       "如需修改，请管理员用 team-server.sh 给这个用户修改权限。")
                        .arg(m_server->userName()));
            },
            Qt::QueuedConnection);
    }
}

void TeamMode::showEncryption()
{
    m_plainText->setVisible(m_server->isConnected() && m_server->isPlainText());
}

void TeamMode::connectionLost()
{
    m_state->setText(tr("团队数据库已断开，正在重连…"));
    m_state->show();
    showEncryption(); // no connection to warn of until the next
}

void TeamMode::reconnected()
{
    m_state->hide();
    showEncryption(); // the new connection may be made otherwise
    m_window.statusBar()->showMessage(tr("已重新连接团队数据库，列表已按服务器上的内容更新"), 5000);
    othersChanged();
}

void TeamMode::othersChanged()
{
    m_window.ShowCustomerCount();
    m_window.ShowHandledCounts();
    if (m_window.visibleView() == MainWindow::View::All)
        m_window.ShowTotalRevenue();
}

void TeamMode::keepFailed(const QString &text)
{
    m_window.platform().messageBoxes.warning(&m_window, MainWindow::title(), text);
    othersChanged();
}

void TeamMode::conflictFound()
{
    const std::vector<team::Conflict> &conflicts = m_server->conflicts();
    if (conflicts.empty())
        return; // resolved meanwhile
    // Both wrote the same texts (two copies marking a reminder "已提醒" at its
    // second): nothing to choose between.
    if (std::all_of(conflicts.begin(), conflicts.end(), [](const team::Conflict &c) { return c.mine == c.theirs; })) {
        resolved(false);
        return;
    }
    if (m_conflict)
        m_conflict->close();
    m_conflict = new ConflictDialog(m_server->conflicts(), &m_window);
    m_conflict->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_conflict, &ConflictDialog::chosen, this, &TeamMode::resolved);
    m_conflict->open();
}

void TeamMode::resolved(bool keepMine)
{
    // A failure is told by keepFailed(), a new conflict by conflictFound().
    if (keepMine)
        m_server->keepMine();
    else
        m_server->takeTheirs();
    othersChanged();
}

void TeamMode::duplicateRefused()
{
    m_window.platform().messageBoxes.message(&m_window, tr("提示"), tr("此QQ已经添加！请不要重复添加。"));
    othersChanged();
}

} // namespace mainwin
