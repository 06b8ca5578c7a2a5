// The embedded browser on Qt WebEngine.
#include "platform/WebBrowser.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace platform {

namespace {

/// A page that opens no dialog boxes: alerts, confirmations and prompts are
/// answered "no" without showing anything.
class SilentPage final : public QWebEnginePage
{
public:
    explicit SilentPage(QObject *parent)
        : QWebEnginePage(parent)
    {
        connect(this, &QWebEnginePage::certificateError, this,
                [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    }

protected:
    void javaScriptAlert(const QUrl &, const QString &) override { }
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
};

QString jsString(const QString &text)
{
    // A JSON string is a valid JavaScript string literal, quotes and all.
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList {text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

} // namespace

WebBrowser::WebBrowser(QWidget *parent)
    : QWidget(parent)
    , m_view(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("WebBrowser1"));
    m_view->setPage(new SilentPage(m_view));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &QWebEngineView::loadStarted, this, &WebBrowser::downloadBegin);
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool) {
        m_hasPage = true;
        Q_EMIT downloadComplete();
        Q_EMIT documentComplete(m_view->url());
    });
}

void WebBrowser::navigate(const QUrl &address)
{
    m_view->load(address);
}

QUrl WebBrowser::address() const
{
    return m_view->url();
}

void WebBrowser::evaluate(const QString &script, std::function<void(const QVariant &)> done)
{
    m_view->page()->runJavaScript(script, [done = std::move(done)](const QVariant &result) { done(result); });
}

void WebBrowser::pageText(std::function<void(const std::optional<QString> &)> done)
{
    if (!m_hasPage) {
        done(std::nullopt);
        return;
    }
    // A page without a document answers null, which arrives as no value at all.
    evaluate(QStringLiteral("document.documentElement ? document.documentElement.innerText : null"),
             [done = std::move(done)](const QVariant &result) {
                 if (result.typeId() == QMetaType::QString)
                     done(result.toString());
                 else
                     done(std::nullopt);
             });
}

void WebBrowser::clickElement(const QString &id)
{
    evaluate(QStringLiteral("(function(){var e=document.getElementById(%1); if (e) e.click();})()").arg(jsString(id)),
             [](const QVariant &) {});
}

void WebBrowser::pasteText(const QString &text)
{
    // The page's own insertion, as a paste does; where the page does not take it
    // (a window without the keyboard focus), the text goes into the focused field.
    static const QString script
        = QStringLiteral("(function(t){var e=document.activeElement;"
                         "if(!e||e===document.body)return false;"
                         "if(document.execCommand('insertText',false,t))return true;"
                         "if(!('value' in e))return false;"
                         "var s=e.selectionStart==null?e.value.length:e.selectionStart;"
                         "var n=e.selectionEnd==null?e.value.length:e.selectionEnd;"
                         "e.value=e.value.slice(0,s)+t+e.value.slice(n);"
                         "e.dispatchEvent(new Event('input',{bubbles:true}));return true;})(%1)");
    evaluate(script.arg(jsString(text)), [](const QVariant &) {});
}

} // namespace platform
