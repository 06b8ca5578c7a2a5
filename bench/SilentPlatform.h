// The platform a benchmark runs its windows on: no box is shown, no sound
// played, nothing opened.
#pragma once

#include "platform/Platform.h"

namespace bench {

// Stands in for the desktop services: every call returns at once with a fixed answer, so code
// under test runs through its prompts without waiting for a person. The clock is the exception, as
// the caller passes it in and so controls the time.
struct SilentPlatform {
    explicit SilentPlatform(platform::Clock &clock)
        : platform {boxes, shell, sound, clock, clipboard, files}
    { }

    struct : platform::MessageBoxes {
        QMessageBox::StandardButton show(QWidget *, QMessageBox::Icon, const QString &, const QString &,
                                         QMessageBox::StandardButtons buttons, QMessageBox::StandardButton d) override
        {
            // Without a Yes button the caller's default comes back: Ok and Cancel with Cancel as
            // default gives Cancel.
            return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : d; // every question answered yes
        }
    } boxes;
    struct : platform::Shell {
        bool openUrl(const QUrl &) override { return true; }
        bool startProgram(const QString &, const QStringList &) override { return true; }
    } shell;
    struct : platform::Sound {
        void play(const QString &) override { }
    } sound;
    struct : platform::Clipboard {
        QString text() const override { return {}; }
        void setText(const QString &) override { }
        void setImage(const QImage &) override { }
    } clipboard;
    struct : platform::FileDialogs {
        QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
        QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return saveTo; }
        QString saveTo; // where an export goes
    } files;
    // Declared last because members are initialised in declaration order, and this one is built
    // from the services above it.
    platform::Platform platform;
};

} // namespace bench
