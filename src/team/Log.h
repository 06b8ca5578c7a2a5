// The team library's logging category, qqc.team: QT_LOGGING_RULES quiets or raises it.
#pragma once

#include <QLoggingCategory>

namespace team {
Q_DECLARE_LOGGING_CATEGORY(lcTeam)
}
