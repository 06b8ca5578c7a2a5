// frmSendMail.
#include "services/SendMailWindow.h"

#include "platform/Modeless.h"
#include "services/MailCompose.h"
#include "webbrowser/WebBrowser.h"

#include <QCloseEvent>
#include <QIcon>
#include <QVBoxLayout>

namespace services {

SendMailWindow::SendMailWindow(QString mailHost, const QString &recipients, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_mailHost(std::move(mailHost))
{
    setObjectName(QStringLiteral("frmSendMail"));
    setWindowTitle(tr("发送邮件"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    m_browser = new platform::WebBrowser(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    if (parent)
        resize(parent->size());
    platform::centreOnScreen(this);

    setRecipients(recipients); // before the first page starts
    connect(m_browser, &platform::WebBrowser::documentComplete, this, &SendMailWindow::documentComplete);
    m_browser->navigate(mailStartAddress(m_mailHost, m_sessionId));
}

void SendMailWindow::setRecipients(const QString &recipients)
{
    // The text built here, never what the clipboard holds by the time a page
    // loads, and only into the mail service's own pages.
    m_browser->insertOnFocus(recipients, m_mailHost);
}

void SendMailWindow::documentComplete(const QUrl &address)
{
    const QString id = mailSessionId(address.toString(QUrl::FullyEncoded));
    if (id.isEmpty())
        return;
    m_sessionId = id;
    m_browser->navigate(mailComposeAddress(m_mailHost, m_sessionId));
}

void SendMailWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    deleteLater();
}

} // namespace services
