// Opening a web or mail address, and telling the user when the desktop cannot.
#pragma once

#include <QUrl>

class QWidget;

namespace platform {

struct Platform;

/**
 * Hands `address` to the desktop (the browser, or the mail program for a
 * "mailto:" address). Where no program takes it, a message box over `parent`
 * names the address, so that the user can copy it and open it by hand. Returns
 * whether a program took it.
 */
bool openAddress(Platform &platform, QWidget *parent, const QUrl &address);

} // namespace platform
