// The embedded web browser of the mail and backup windows.
#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QWebEngineView;

namespace platform {

/**
 * A QWebEngineView that the program drives a little. It is always silent: pages
 * open no dialog boxes, and a page whose certificate is not valid is refused, never
 * accepted quietly. Events arrive in the order the windows rely on: downloadBegin
 * when a page starts loading, then downloadComplete and documentComplete when the
 * top-level page has finished (or failed).
 */
class WebBrowser final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebBrowser)

public:
    explicit WebBrowser(QWidget *parent = nullptr);

    void navigate(const QUrl &address);
    QUrl address() const;
    /// The visible text of the whole page, handed to `done` once read (an empty
    /// text for a page without any); no text at all when it cannot be read, as
    /// before the first page has loaded.
    void pageText(std::function<void(const std::optional<QString> &)> done);
    /// Clicks the element with `id`, as the user would; nothing when there is none.
    void clickElement(const QString &id);
    /**
     * From the next page load on, inserts `text` once per load into the editable
     * element (text box, text area, editable text) that first takes the keyboard
     * focus, as a paste in this browser would: never a keystroke sent to whatever
     * window is active. The focus may come late, or inside a frame. Only pages
     * whose origin (scheme, host and port) is that of the address `site`, and only
     * their frames of the same origin, receive it; when nothing editable takes the
     * focus within a few seconds of the page's load, nothing is inserted. A later
     * call replaces the text for the loads after it.
     */
    void insertOnFocus(const QString &text, const QString &site);
    /// Runs `script` in the page and hands its result to `done` (for tests).
    void evaluate(const QString &script, std::function<void(const QVariant &)> done);

Q_SIGNALS:
    void downloadBegin();
    void downloadComplete();
    void documentComplete(const QUrl &address);

private:
    QWebEngineView *m_view = nullptr;
    bool m_hasPage = false; // a page has finished loading
};

} // namespace platform
