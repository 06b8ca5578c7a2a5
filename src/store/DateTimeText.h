// The two text forms in which the program stores moments in cells.
#pragma once

#include <QDateTime>
#include <QString>

namespace store {

struct DateTimeFormat {
    QString date = QStringLiteral("yyyy-M-d");
    QString time = QStringLiteral("H:mm:ss");
};

/// The date, one blank and the time with seconds, e.g. "2014-3-1 9:05:07";
/// the date alone at exactly midnight.
QString generalDateTimeText(const QDateTime &moment, const DateTimeFormat &format = {});

/// The general text without its seconds (its last three characters), e.g.
/// "2014-3-1 9:05"; the date alone, whole, at exactly midnight.
QString minuteStamp(const QDateTime &moment, const DateTimeFormat &format = {});

} // namespace store
