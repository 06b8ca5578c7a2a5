// The QQ Mail addresses and the log-in session found in a page address.
#pragma once

#include <QString>
#include <QUrl>

namespace services {

/// The address the mail window starts at, with the session-id text it holds.
QUrl mailStartAddress(const QString &host, const QString &sessionId);
/// The compose page for a logged-in session.
QUrl mailComposeAddress(const QString &host, const QString &sessionId);
/// The session id in a page address after log-in: the text after the first
/// "cgi-bin/frame_html?sid=" up to the first "&r=" after it (or the end); empty
/// when the address has no such marker.
QString mailSessionId(const QString &address);

} // namespace services
