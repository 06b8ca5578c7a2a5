// frmSendMail: QQ Mail in an embedded browser, the recipients pasted for the user.
#pragma once

#include <QWidget>

namespace platform {
class WebBrowser;
} // namespace platform

namespace services {

/**
 * Opens the mail start page; once the user has logged in (a page address with the
 * session marker) it opens the compose page. On every page of the mail host it
 * inserts the recipient text it was given where the page puts its focus, in this
 * browser only. The session id lives in memory only, for as long as the window.
 * Deletes itself once closed.
 */
class SendMailWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendMailWindow)

public:
    SendMailWindow(QString mailHost, const QString &recipients, QWidget *parent = nullptr);

    /// The recipient text for the pages loaded from now on.
    void setRecipients(const QString &recipients);

    platform::WebBrowser *browser() const { return m_browser; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void documentComplete(const QUrl &address);

    QString m_mailHost;
    QString m_sessionId = QStringLiteral("Text1");
    platform::WebBrowser *m_browser = nullptr;
};

} // namespace services
