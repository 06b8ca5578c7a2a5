// The recipient text for a mail to QQ numbers.
#pragma once

#include <QString>
#include <QStringList>

namespace services {

/// "number@domain" for each number, joined by commas, and one blank after the
/// last; a single blank when there is no number.
QString mailRecipients(const QStringList &qqNumbers, const QString &domain);

} // namespace services
