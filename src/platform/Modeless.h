// Opening a modeless window: made once, then only brought to the front.
#pragma once

#include "platform/WindowFit.h"

#include <QPointer>
#include <QWidget>

namespace platform {

/// Shows the window that `slot` holds, making it with `make` when there is none;
/// an open window is raised and activated as it is, without being loaded again.
/// A window that is closed but not yet deleted (windows delete themselves once
/// closed) counts as none.
template<typename Window, typename Make> Window *openModeless(QPointer<Window> &slot, Make &&make)
{
    if (!slot || !slot->isVisible())
        slot = make();
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot;
}

} // namespace platform
