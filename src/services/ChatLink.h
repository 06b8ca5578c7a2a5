// The address that opens a QQ chat with a number.
#pragma once

#include <QString>
#include <QUrl>

namespace services {

/// host + "/msgrd?v=3&uin=" + number + "&site=qq&menu=yes". The number is
/// percent-encoded: digits come out as they are, and no text typed as a number
/// can change the address's query.
QUrl chatLink(const QString &host, const QString &qq);

} // namespace services
