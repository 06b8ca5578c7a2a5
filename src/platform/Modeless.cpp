// Placing modeless windows.
#include "platform/Modeless.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

// Centres the window's frame, not just its contents, in the area that panels leave free; with no
// screen at all the window stays put.
void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace platform
