// The team library's logging category, qqc.team.
#include "team/Log.h"

namespace team {
Q_LOGGING_CATEGORY(lcTeam, "qqc.team")
}
