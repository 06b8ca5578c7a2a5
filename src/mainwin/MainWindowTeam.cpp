// frmMain's commands of team mode and the data file's export.
#include "mainwin/MainWindow.h"

#include "mainwin/WindowHub.h"
#include "platform/Platform.h"
#include "store/ChangeKeeper.h"
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DataFile.h"
#include "store/DataKeeper.h"
#include "team/ServerSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QStatusBar>

namespace mainwin {

// Guards edits of the list, exports it to a file of the user's choice, and switches between the
// team server and the local data file. The switch goes through the settings file alone: connecting
// and disconnecting both write it and end in askToRestart, while the list in memory stays as it
// is. Refusals and failures are shown in a message box before false is returned.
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
    // The system can name a documents folder that doesn't exist, so it is used only when it is a
    // real directory; otherwise the dialog starts in the data directory.
    const QString directory = !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : m_dataDirectory;
    const QString path = m_platform.fileDialogs.saveFileName(
        this, tr("导出为 data.xls"), QDir(directory).filePath(QLatin1String(store::kDataFileName)),
        tr("客户数据文件 (*.xls);;所有文件 (*)"));
    // The path is empty when the user cancels, so false comes without a message here.
    if (path.isEmpty())
        return false;
    // The data file this copy keeps is written by its keeper only, one save at a time.
    if (m_dataKeeper && QFileInfo(path) == QFileInfo(dataFilePath()))
        return saveWithRetry();
    QString error;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = store::SaveDataFile(m_table, path, store::DataFormat(m_settings.encoding), &error);
    // The normal cursor is back before either outcome is shown, so the warning box doesn't open
    // under a wait cursor.
    QGuiApplication::restoreOverrideCursor();
    if (!saved) {
        // Both values go into one arg() call, so a "%2" inside the path is not taken for the place
        // of the reason.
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
    // The settings are loaded whole and one flag is changed, so host, port, database and user stay
    // in the file and fill the connect dialog next time.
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
    // Set before quit(), so the flag already holds while the program is closing. Declining leaves
    // it untouched, and the saved settings wait for the next start.
    m_restartRequested = true;
    quit();
    return true;
}

} // namespace mainwin
