// Mail recipients.
#include "services/MailRecipients.h"

namespace services {

// Joins one address for each list entry, in list order with duplicates kept; entries go in exactly
// as given.
QString mailRecipients(const QStringList &qqNumbers, const QString &domain)
{
    QStringList addresses;
    for (const QString &qq : qqNumbers)
        addresses << qq + QLatin1Char('@') + domain;
    return addresses.join(QLatin1Char(',')) + QLatin1Char(' ');
}

} // namespace services
