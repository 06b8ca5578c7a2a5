// frmTeamConnect: where the team's server is, tested before it is kept.
#pragma once

#include "team/ServerSettings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace mainwin {

/**
 * Host, port, database, user, TLS mode and password of the team's server. 测试连接
 * (cmdTest) connects once and says how it went; 连接 (cmdConnect) tests too and,
 * when the server answers, keeps the settings in settings.ini's [team] (with
 * enabled=true) and the password in the user's ~/.pgpass, never in settings.ini,
 * then accepts. Empty fields are left to libpq's environment and ~/.pgpass.
 */
class TeamConnectDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TeamConnectDialog)

public:
    TeamConnectDialog(QString settingsPath, QWidget *parent = nullptr);

    /// Connects with what the fields say; the result shows in the dialog.
    bool testConnection();
    /// 连接: tests, then keeps the settings and the password.
    bool connectAndKeep();
    QString resultText() const;
    void reject() override;

private:
    team::ServerSettings fields() const;
    void showResult(bool ok, const QString &text, const QString &details = {});

    QString m_settingsPath;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_port = nullptr;
    QLineEdit *m_database = nullptr;
    QLineEdit *m_user = nullptr;
    QComboBox *m_sslmode = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_result = nullptr;
    QLabel *m_details = nullptr;
    // What the last successful test connected to, libpq's defaults filled in.
    QStringList m_connected;
    bool m_testing = false; // a connection is being tried
};

} // namespace mainwin
