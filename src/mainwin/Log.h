// The mainwin library's logging category, qqc.mainwin: QT_LOGGING_RULES quiets or raises it.
#pragma once

#include <QLoggingCategory>

namespace mainwin {
Q_DECLARE_LOGGING_CATEGORY(lcMainwin)
}
