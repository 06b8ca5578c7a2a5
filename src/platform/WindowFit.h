// Every window on its screen: fitted into the room the desktop leaves, frame
// included, whatever the screen's size and scale.
#pragma once

#include <QByteArray>
#include <QMargins>
#include <QRect>

class QWidget;

namespace platform {

/// The room `window` may take: the available geometry (the desktop's panels and
/// docks left out) of the screen its frame's centre lies on, else of the screen
/// it belongs to, else of the primary screen.
QRect roomFor(const QWidget *window);

/// The frame the window manager draws around `window`, in the window's own
/// pixels: the window's own once it is shown and known; before that, the last
/// one seen around any window of the program; before any, a usual one.
QMargins frameOf(const QWidget *window);

/**
 * Makes `window` (a top-level one), frame included, fit the room of its screen:
 * one too big is made as big as the room, its minimum size lowered where even
 * that is too big (a fixed size is freed), and one that sticks out is moved in.
 * One that fits stays exactly where and as it is; a maximised, full-screen or
 * minimised one is left to the window manager.
 */
void fitOnScreen(QWidget *window);

/// Centres `window` on its screen, fitted first (see fitOnScreen()).
void centreOnScreen(QWidget *window);

/**
 * Restores `geometry` (as QWidget::saveGeometry() wrote it) on `window`, which
 * is not shown yet: exactly, with its maximised state, where it fits the room of
 * a screen of this desktop; fitted into the room otherwise (a layout saved on a
 * larger screen, or on one that is gone), still maximised if it was. False, with
 * the window as it was, when `geometry` is not one, or is of a full screen (no
 * layout a window of this program is left in).
 * (Qt's own restoreGeometry() keeps a size larger than the screen, and drops
 * the whole layout when the screen's width changed by a quarter.)
 */
bool restoreFitted(QWidget *window, const QByteArray &geometry);

/**
 * Keeps every top-level window of the program on its screen, its own and Qt's
 * (message boxes, file and progress dialogs): each is fitted as it is shown, and
 * once more when the window manager's frame around it becomes known. A window
 * the user moves afterwards is theirs. Installed on the application once.
 */
void keepWindowsOnScreen();

} // namespace platform
