// The adapters a window needs, handed to it at construction.
#pragma once

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/Sound.h"

namespace platform {

struct Platform {
    MessageBoxes &messageBoxes;
    Shell &shell;
    Sound &sound;
    Clock &clock;
    Clipboard &clipboard;
    FileDialogs &fileDialogs;
};

} // namespace platform
