// Small pieces of look that several windows share.
#pragma once

#include <QFont>

#include <array>

class QLabel;
class QStatusBar;

namespace platform {

/// 宋体 at `points`, or the nearest CJK serif face where 宋体 is missing.
QFont songFont(double points);

/// Four sunken text panels in `bar`, sharing its width by `stretch` (a panel of
/// stretch 0 keeps its own width); named Panel1 to Panel4.
std::array<QLabel *, 4> addStatusPanels(QStatusBar *bar, const std::array<int, 4> &stretch);

} // namespace platform
