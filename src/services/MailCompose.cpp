// QQ Mail addresses.
#include "services/MailCompose.h"

namespace services {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

/// The session id as it stood in the page address, escapes and all, so that the
/// service reads back the id it gave. Only what would end the parameter or the
/// address ('&', '#'), a '%' that starts no escape, and what no address may hold
/// are escaped.
QByteArray sessionIdInQuery(const QString &sessionId)
{
    static const QByteArray unsafe = QByteArrayLiteral("&#\"<>\\^`{|} ");
    const QByteArray bytes = sessionId.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const bool startsEscape = i + 2 < bytes.size() && isHexDigit(bytes.at(i + 1)) && isHexDigit(bytes.at(i + 2));
        const bool keep = c == '%' ? startsEscape : c > ' ' && c < 0x7f && !unsafe.contains(c);
        out += keep ? QByteArray(1, c) : QByteArray(1, c).toPercentEncoding();
    }
    return out;
}

QUrl readTemplate(const QString &host, const QString &sessionId, const char *tail)
{
    QString base = host;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl::fromEncoded(base.toUtf8() + "/cgi-bin/readtemplate?sid=" + sessionIdInQuery(sessionId) + tail,
                             QUrl::StrictMode);
}

} // namespace

QUrl mailStartAddress(const QString &host, const QString &sessionId)
{
    return readTemplate(host, sessionId, "&t=compose&s=cnew&s=left&loc=frame_html,,,21#stattime=1393674657060");
}

QUrl mailComposeAddress(const QString &host, const QString &sessionId)
{
    return readTemplate(host, sessionId, "&t=compose&s=cnew&s=left&loc=frame_html,,,21#");
}

QString mailSessionId(const QString &address)
{
    static const QString marker = QStringLiteral("cgi-bin/frame_html?sid=");
    const qsizetype at = address.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype start = at + marker.size();
    const qsizetype end = address.indexOf(QLatin1String("&r="), start);
    return address.mid(start, end < 0 ? -1 : end - start);
}

} // namespace services
