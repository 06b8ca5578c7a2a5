// The main window's part in team mode: the server's state, conflicts, duplicates.
#include "mainwin/TeamMode.h"

#include "mainwin/ConflictDialog.h"
#include "mainwin/CustomerWorkspace.h"
#include "mainwin/MainWindow.h"
#include "mainwin/StatusPanels.h"
#include "platform/Platform.h"
#include "platform/Widgets.h"
#include "remind/ReminderService.h"
#include "team/ServerErrors.h"

#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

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
    m_saving = new QLabel(tr("正在保存到团队数据库…"), window.statusBar());
    m_saving->setObjectName(QStringLiteral("teamSaving"));
    m_saving->hide();
    window.statusBar()->addPermanentWidget(m_saving);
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
    // A quick answer shows nothing; one that takes a moment shows that the change
    // is on its way, and one that takes seconds turns the panel red, which then
    // says it alone (the status bar has no room for both on a small screen).
    connect(m_server, &team::ServerKeeper::saving, this, [this](bool waiting) {
        m_waiting = waiting;
        showSaving();
    });
    connect(m_server, &team::ServerKeeper::stalled, this, &TeamMode::stalled);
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

void TeamMode::showSaving()
{
    m_saving->setVisible(m_waiting && !m_server->isStalled());
}

void TeamMode::connectionLost()
{
    m_state->setText(tr("团队数据库已断开，正在重连…"));
    m_state->show();
    showEncryption(); // no connection to warn of until the next
    // The step it was about is taken back: there is nothing left to choose.
    if (m_conflict)
        m_conflict->deleteLater();
}

void TeamMode::stalled(bool stalled)
{
    if (!m_server->isConnected())
        return; // the disconnect's panel says it
    m_state->setText(tr("团队数据库没有响应，正在等待…"));
    m_state->setVisible(stalled);
    showSaving();
    if (!stalled)
        othersChanged();
}

void TeamMode::reconnected()
{
    m_state->setVisible(m_server->isStalled());
    showEncryption(); // the new connection may be made otherwise
    m_window.statusBar()->showMessage(tr("已重新连接团队数据库，列表已按服务器上的内容更新"), 5000);
    othersChanged();
}

void TeamMode::othersChanged()
{
    m_window.statusPanels().note(StatusPanels::Event::OthersChanged, -1,
                                 m_window.workspace().visibleView() == View::All);
}

void TeamMode::keepFailed(const QString &text)
{
    if (m_setAside)
        return; // at exit, the box that names what was set aside says it
    // The reason in Chinese; the server's own words behind the box's details.
    const team::ServerError reason = team::ServerError::split(text);
    m_window.platform().messageBoxes.chooseWithDetails(&m_window, QMessageBox::Warning, MainWindow::title(),
                                                       reason.text, reason.details, {{QMessageBox::Ok, tr("确定")}},
                                                       QMessageBox::Ok);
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

void TeamMode::setExitWait(int giveUpMs, int boundMs)
{
    m_giveUpMs = giveUpMs;
    m_exitBoundMs = boundMs;
}

void TeamMode::finish()
{
    if (!m_server || !m_server->hasUnanswered())
        return;
    QProgressDialog box(tr("正在把修改保存到团队数据库…"), QString(), 0, 0, &m_window);
    box.setObjectName(QStringLiteral("frmTeamSaving"));
    box.setWindowTitle(MainWindow::title());
    box.setMinimumWidth(platform::kProgressBoxWidth);
    box.setWindowModality(Qt::WindowModal);
    box.setMinimumDuration(300);
    QEventLoop loop;
    connect(m_server, &team::ServerKeeper::allAnswered, &loop, &QEventLoop::quit);
    connect(&box, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, &box, [&box] {
        box.show();
        box.setCancelButtonText(tr("不等了，退出"));
        if (auto *button = box.findChild<QPushButton *>())
            button->setObjectName(QStringLiteral("cmdStopWaiting"));
    });
    giveUp.start(m_giveUpMs);
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(m_exitBoundMs);
    // A step held for the choice between two versions waits for the user, not the
    // server: it goes aside at once.
    if (m_server->hasUnanswered() && m_server->conflicts().empty())
        loop.exec();
    box.close();
    if (!m_server->hasUnanswered())
        return;
    // Nothing unconfirmed is dropped: it is written aside, and named.
    m_setAside = true;
    const team::SetAside aside = m_server->setAside(m_window.platform().clock.now());
    QStringList names = aside.customers.mid(0, 10);
    if (aside.customers.size() > names.size())
        names << tr("等共 %1 位客户").arg(aside.customers.size());
    QString text = tr("团队数据库没有响应，以下客户的修改没有得到服务器的确认，可能没有保存到服务器：\n%1\n\n")
                       .arg(names.join(QLatin1Char('\n')));
    if (!aside.path.isEmpty())
        text += tr("这些客户现在的资料已另存为：\n%1\n").arg(QDir::toNativeSeparators(aside.path));
    else if (!aside.error.isEmpty())
        text += tr("无法另存这些客户的资料：%1\n").arg(aside.error);
    if (aside.cacheError.isEmpty())
        text += tr("本机的副本 team-cache.xls 也保存了退出时的列表。\n");
    else
        text += tr("本机的副本 team-cache.xls 也无法写入：%1\n").arg(aside.cacheError);
    text += tr("下次连接团队数据库后，请核对这些客户；需要时可以用“导入…”把另存的文件重新加入。");
    m_window.platform().messageBoxes.warning(&m_window, MainWindow::title(), text);
}

void TeamMode::duplicateRefused()
{
    m_window.platform().messageBoxes.message(&m_window, tr("提示"), tr("此QQ已经添加！请不要重复添加。"));
    othersChanged();
}

} // namespace mainwin
