// The QQ chat link.
#include "services/ChatLink.h"

namespace services {

// Builds the chat address after taking trailing slashes off the host, so that "h" and "h//" give
// the same result.
QUrl chatLink(const QString &host, const QString &qq)
{
    QString base = host;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QByteArray address = base.toUtf8() + "/msgrd?v=3&uin=" + QUrl::toPercentEncoding(qq) + "&site=qq&menu=yes";
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

} // namespace services
