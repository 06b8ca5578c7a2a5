// What the program sets up before its first window.
#pragma once

#include <QApplication>

#include <functional>

class QString;

namespace app {

/**
 * The program's application object: an allocation that fails in an event
 * handler (memory used up: ulimit -v, a full machine) reaches outOfMemory()
 * instead of ending the program where it stood, with nothing said.
 */
class Application final : public QApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Application)

public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool notify(QObject *receiver, QEvent *event) override;
    /// What to do once memory ran out; called once, after the handler has unwound.
    void setOutOfMemory(std::function<void()> handler) { m_outOfMemory = std::move(handler); }
    /// Whether memory ran out in an event handler.
    bool ranOut() const { return m_ranOut; }

private:
    std::function<void()> m_outOfMemory;
    bool m_ranOut = false;
};

/// What the program says, in Chinese, when memory ran out.
QString outOfMemoryText();

/// Called first in main(), before any thread is made: the process reserves less
/// address space per thread, so that a limit on it (ulimit -v) leaves room for
/// the customers. See Startup.cpp.
void reserveLessAddressSpace();

/**
 * Makes the threads of Qt's own that Qt waits for without end should they not
 * come, and keeps them for the program's life: those of its pool, to which the
 * window's painting hands work (large fills, scaled images), and D-Bus's, on
 * which every D-Bus connection is made (the desktop notifications; on X11, the
 * accessibility bridge as the first widget is made). Made first, before
 * anything else takes the room, none is needed later, however little memory is
 * left then. False when they could not be made.
 */
bool keepQtThreads();

/// What the program says, in Chinese, when the system gives it no thread at all.
QString noThreadText();

/// The program's names and version, the desktop entry it belongs to, the
/// process's signal handling, then the translations and the font below: what
/// every start of the windows needs.
void setUpApplication(QApplication &application);

/// Chinese as the default locale, and Qt's own Chinese translations, so that Qt's
/// buttons and dialogs read "确定", "取消", "是", "否".
void installChineseTranslations(QApplication &application);

/// A CJK sans font for the window text where the desktop has one.
void chooseFont(QApplication &application);

} // namespace app
