// frmTeamConnect: where the team's server is, tested before it is kept.
#include "mainwin/TeamConnectDialog.h"

#include "store/Threads.h"
#include "team/PasswordFile.h"
#include "team/PgConnection.h"
#include "team/ServerErrors.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mainwin {

namespace {

// The object name goes through QLatin1String, so it has to be plain Latin-1. The parent owns the
// edit, so the caller only keeps the pointer.
QLineEdit *lineEdit(QWidget *parent, const char *name, const QString &text, const QString &placeholder)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

TeamConnectDialog::TeamConnectDialog(QString settingsPath, QWidget *parent)
    : QDialog(parent)
    , m_settingsPath(std::move(settingsPath))
{
    setObjectName(QStringLiteral("frmTeamConnect"));
    setWindowTitle(tr("连接团队数据库"));
    // The saved settings fill the form in, except for the password: its field starts empty,
    // because the settings do not hold it.
    const team::ServerSettings now = team::ServerSettings::load(m_settingsPath);
    auto *form = new QFormLayout;
    m_host = lineEdit(this, "txtHost", now.host, tr("服务器的名称或地址，如 192.168.1.10"));
    m_port = lineEdit(this, "txtPort", now.port, QStringLiteral("5432"));
    m_database = lineEdit(this, "txtDatabase", now.database, QStringLiteral("qqcustomers"));
    m_user = lineEdit(this, "txtUser", now.user, tr("管理员给你的用户名"));
    m_sslmode = new QComboBox(this);
    m_sslmode->setObjectName(QStringLiteral("cboSslMode"));
    // libpq's own names; verify-full checks the server's certificate and name. The
    // first (kept as no sslmode at all) is decided at each connection: encrypted
    // always, and the certificate checked once its root certificate is there.
    const QString automatic = team::ServerSettings::defaultSslMode() == u"verify-full"
        ? tr("自动：加密并验证证书和名称（已有 ~/.postgresql/root.crt）")
        : tr("自动：必须加密（有了 ~/.postgresql/root.crt 就验证证书）");
    // The first of each pair is the value fields() reads back and saves; the second is only the
    // caption, so captions can be reworded without touching saved settings.
    const std::pair<const char *, QString> modes[] = {
        {"", automatic},
        {"require", tr("require（必须加密，不验证证书）")},
        {"verify-ca", tr("verify-ca（加密并验证证书）")},
        {"verify-full", tr("verify-full（加密并验证证书和名称）")},
        {"prefer", tr("prefer（能加密就加密，否则不加密）")},
        {"disable", tr("disable（不加密，仅限本机或可信的网络）")},
    };
    for (const auto &[mode, caption] : modes)
        m_sslmode->addItem(caption, QString::fromLatin1(mode));
    // findData() gives -1 for a mode the list does not offer, such as libpq's "allow"; max() turns
    // that into 0, the automatic entry, so the box is never left without a choice.
    m_sslmode->setCurrentIndex(std::max(0, m_sslmode->findData(now.sslmode)));
    m_password = lineEdit(this, "txtPassword", QString(), tr("留空则使用密码文件中已有的密码"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("服务器(&H)："), m_host);
    form->addRow(tr("端口(&P)："), m_port);
    form->addRow(tr("数据库(&D)："), m_database);
    form->addRow(tr("用户(&U)："), m_user);
    form->addRow(tr("加密(&T)："), m_sslmode);
    form->addRow(tr("密码(&W)："), m_password);

    auto *note = new QLabel(tr("密码保存在你自己的 %1 文件中（只有你能读取），不会写入 settings.ini。")
                                .arg(QDir::toNativeSeparators(team::passwordFilePath())),
                            this);
    note->setWordWrap(true);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("lblResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // libpq's and the server's own words, for whoever helps the user.
    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("lblDetails"));
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->setStyleSheet(QStringLiteral("color: #606060;"));
    m_details->hide();

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *test = buttons->addButton(tr("测试连接"), QDialogButtonBox::ActionRole);
    test->setObjectName(QStringLiteral("cmdTest"));
    QPushButton *ok = buttons->addButton(tr("连接"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdConnect"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(test, &QPushButton::clicked, this, &TeamConnectDialog::testConnection);
    // The dialog closes only when everything was kept. After a failure it stays open, with the
    // reason in the result label and the fields as they were typed.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (connectAndKeep())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(m_result);
    layout->addWidget(m_details);
    layout->addWidget(buttons);
}

// Both the test and the save read the form through here, so what is kept is what was tried. The
// password is left out and travels separately; enabled is always true, so saving these settings
// also switches team mode on.
team::ServerSettings TeamConnectDialog::fields() const
{
    team::ServerSettings s;
    s.enabled = true;
    s.host = m_host->text().trimmed();
    s.port = m_port->text().trimmed();
    s.database = m_database->text().trimmed();
    s.user = m_user->text().trimmed();
    s.sslmode = m_sslmode->currentData().toString();
    return s;
}

QString TeamConnectDialog::resultText() const
{
    return m_result->text();
}

// `ok` picks the colour only: the notice that a connection is being made is shown as green, and a
// connection that works but is unencrypted as red. Empty details hide their label, so those of an
// earlier failure do not linger.
void TeamConnectDialog::showResult(bool ok, const QString &text, const QString &details)
{
    m_result->setStyleSheet(ok ? QStringLiteral("color: #006000;") : QStringLiteral("color: #c00000;"));
    m_result->setText(text);
    m_details->setText(details.isEmpty() ? QString() : tr("详细信息：%1").arg(details));
    m_details->setVisible(!details.isEmpty());
}

bool TeamConnectDialog::testConnection()
{
    // Emptied before the attempt, so that a failed test does not leave the values of an earlier
    // server behind.
    m_connected.clear();
    team::PgConnection db;
    QString error;
    // The connection is made on a thread of its own, for as long as connect_timeout
    // allows: the window keeps painting, and the dialog takes no input meanwhile.
    const auto params = fields().connectionParams(m_password->text().toUtf8());
    // The worker writes `ok` and `error` by reference, so neither may be read here until wait()
    // has returned.
    bool ok = false;
    showResult(true, tr("正在连接…"));
    // Disabled, the dialog lets go of the keyboard: it is given back after.
    const QPointer<QWidget> focus = focusWidget();
    setEnabled(false);
    // Makes reject() do nothing while the nested loop below runs; otherwise the dialog could close
    // while this function still uses it.
    m_testing = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop waiting;
    store::WorkThread worker([&] { ok = db.open(params, &error); });
    // Connected before the worker starts, so that its end cannot go unheard and leave the loop
    // waiting.
    connect(&worker, &store::WorkThread::done, &waiting, &QEventLoop::quit);
    worker.startOrRunHere();
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop's end only says that the work is done. The thread itself must have finished before
    // the locals it refers to go out of scope.
    worker.wait();
    QGuiApplication::restoreOverrideCursor();
    m_testing = false;
    setEnabled(true);
    // Null when nothing had the focus, or when that widget was destroyed while the loop ran.
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    if (!ok) {
        const team::ServerError why = team::describeServerError(error);
        showResult(false, tr("连接失败。%1").arg(why.text), why.details);
        return false;
    }
    // The order matters: connectAndKeep() takes host, port, database and user by index, 0 to 3.
    // They come from the connection, not the fields, so a port left blank is the one libpq really
    // used.
    m_connected = {db.host(), db.port(), db.database(), db.user()};
    const QString where = tr("连接成功：%1 上的数据库 %2，用户 %3。").arg(db.host(), db.database(), db.user());
    // A host beginning with a slash, such as /var/run/postgresql, is the directory of a Unix
    // socket: nothing crosses a network, so no warning is due even without SSL. The unencrypted
    // case below still returns true; it warns but does not stop the settings from being kept.
    if (db.sslInUse() || db.host().startsWith(u'/'))
        showResult(true, where + (db.sslInUse() ? tr("连接已加密。") : QString()));
    else // connected, but what goes over the network can be read on the way
        showResult(false, where + tr("但连接没有加密：客户资料在网络上传送时可能被人看到。"));
    return true;
}

// Cancel, Escape and the window's close button all end up here.
void TeamConnectDialog::reject()
{
    if (!m_testing) // ignored while it connects, a few seconds at most
        QDialog::reject();
}

// The password is stored before the settings, so when the password file cannot be written,
// settings.ini stays as it was and the dialog remains open.
bool TeamConnectDialog::connectAndKeep()
{
    if (!testConnection())
        return false;
    // A blank field leaves the password file untouched, so a password already there goes on being
    // used.
    if (!m_password->text().isEmpty()) {
        // The entry is made from what the test connected to, so that fields left blank still give
        // it a definite host, port, database and user.
        const team::PasswordEntry entry {m_connected[0], m_connected[1], m_connected[2], m_connected[3],
                                         m_password->text()};
        QString error;
        if (!team::storePassword(team::passwordFilePath(), entry, &error)) {
            showResult(false, error);
            return false;
        }
    }
    // Fields left blank are saved blank, not with the values found by the test, so libpq's
    // defaults are looked up afresh at each connection.
    fields().save(m_settingsPath);
    return true;
}

} // namespace mainwin
