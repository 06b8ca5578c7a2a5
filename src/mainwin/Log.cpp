// The mainwin library's logging category, qqc.mainwin.
#include "mainwin/Log.h"

namespace mainwin {
Q_LOGGING_CATEGORY(lcMainwin, "qqc.mainwin")
}
