// frmSendMail.
#include "services/SendMailWindow.h"

#include "platform/Modeless.h"
#include "platform/Platform.h"
#include "platform/WebBrowser.h"
#include "services/MailCompose.h"

#include <QCloseEvent>
#include <QIcon>
#include <QVBoxLayout>

namespace services {

SendMailWindow::SendMailWindow(platform::Platform &platform, QString mailHost, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_platform(platform)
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

    connect(m_browser, &platform::WebBrowser::downloadComplete, this,
            [this]() { m_browser->pasteText(m_platform.clipboard.text()); });
    connect(m_browser, &platform::WebBrowser::documentComplete, this, &SendMailWindow::documentComplete);
    m_browser->navigate(mailStartAddress(m_mailHost, m_sessionId));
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
