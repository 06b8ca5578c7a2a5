// QQ Mail addresses.
#include "services/MailCompose.h"

namespace services {

namespace {

QUrl readTemplate(const QString &host, const QString &sessionId, const char *tail)
{
    QString base = host;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The id comes from a page address: encoded, it can only ever be the id.
    return QUrl::fromEncoded(base.toUtf8() + "/cgi-bin/readtemplate?sid=" + QUrl::toPercentEncoding(sessionId) + tail,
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
