// The embedded browser on Qt WebEngine.
#include "webbrowser/WebBrowser.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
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

const QString kInsertionScriptName = QStringLiteral("insertOnFocus");

// Waits for the first editable element to take the keyboard focus in this page or
// in one of its frames of the same site, and inserts the text there once, as a
// paste would: a paste event the page may take itself, then the editing command
// that fires the page's input events. %1: the text; %2: the site's address.
const QString kInsertionScript = QStringLiteral(R"js(
(function (text, site) {
  'use strict';
  var WAIT_AFTER_LOAD = 5000, WAIT_AT_MOST = 30000, POLL = 100;
  var allowed;
  try { allowed = new URL(site).origin; } catch (e) { return; }
  if (allowed === 'null' || window.origin !== allowed) return;

  function isTextControl(el) {
    return el.tagName === 'TEXTAREA' ||
      (el.tagName === 'INPUT' && ['text', 'search', 'email', 'url', 'tel'].indexOf(el.type) >= 0);
  }
  function editable(el, doc) {
    if (el.disabled || el.readOnly) return false;
    return isTextControl(el) || el.isContentEditable || doc.designMode === 'on';
  }
  // The focused element, followed into frames of the same site only.
  function focusedField() {
    var doc = document, el = doc.activeElement;
    while (el && (el.tagName === 'IFRAME' || el.tagName === 'FRAME')) {
      var inner = null;
      try { inner = el.contentDocument; } catch (e) { inner = null; }
      if (!inner || !inner.defaultView || inner.defaultView.origin !== allowed) return null;
      doc = inner;
      el = doc.activeElement;
    }
    return el && editable(el, doc) ? { el: el, doc: doc } : null;
  }
  function contentOf(el) { return isTextControl(el) ? el.value : el.textContent; }
  function putInPlace(el, doc) {
    if (isTextControl(el)) {
      var start = el.selectionStart, end = el.selectionEnd;
      if (start === null) el.value += text; else el.setRangeText(text, start, end, 'end');
      return;
    }
    var node = doc.createTextNode(text), selection = doc.getSelection();
    if (selection && selection.rangeCount && el.contains(selection.getRangeAt(0).commonAncestorContainer)) {
      var range = selection.getRangeAt(0);
      range.deleteContents();
      range.insertNode(node);
      range.setStartAfter(node);
      range.collapse(true);
      selection.removeAllRanges();
      selection.addRange(range);
    } else {
      el.appendChild(node);
    }
  }
  // The paste event first: a page that handles pasting itself cancels it.
  function pageTookPaste(el) {
    try {
      var data = new DataTransfer();
      data.setData('text/plain', text);
      return !el.dispatchEvent(new ClipboardEvent('paste',
        { clipboardData: data, bubbles: true, cancelable: true, composed: true }));
    } catch (e) { return false; }
  }
  function insert(field) {
    if (pageTookPaste(field.el)) return;
    var before = contentOf(field.el);
    try { field.doc.execCommand('insertText', false, text); } catch (e) { }
    if (contentOf(field.el) !== before) return;
    // A window without the keyboard focus may refuse the command: the text goes
    // in place directly, and the page hears it as input all the same.
    putInPlace(field.el, field.doc);
    field.el.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromPaste', data: text }));
  }

  var started = Date.now(), loadedAt = 0;
  (function poll() {
    var now = Date.now();
    if (!loadedAt && document.readyState === 'complete') loadedAt = now;
    var field = focusedField();
    if (field) {
      try { insert(field); } catch (e) { }
      return;
    }
    if ((loadedAt && now - loadedAt > WAIT_AFTER_LOAD) || now - started > WAIT_AT_MOST) return;
    setTimeout(poll, POLL);
  })();
})(%1, %2);
)js");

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

void WebBrowser::insertOnFocus(const QString &text, const QString &site)
{
    QWebEngineScriptCollection &scripts = m_view->page()->scripts();
    for (const QWebEngineScript &old : scripts.find(kInsertionScriptName))
        scripts.remove(old);
    QWebEngineScript script;
    script.setName(kInsertionScriptName);
    // From the start of every page, so that a focus the page sets early or late
    // is met; in a world of its own, where the page's scripts neither see the text
    // nor change the functions the insertion uses.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false); // the top page looks into its frames itself
    script.setSourceCode(kInsertionScript.arg(jsString(text), jsString(site)));
    scripts.insert(script);
}

} // namespace platform
