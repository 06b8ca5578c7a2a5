// Fitting windows into the room their screen leaves them.
#include "platform/WindowFit.h"

#include <QApplication>
#include <QDataStream>
#include <QEvent>
#include <QGuiApplication>
#include <QIODevice>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {

namespace {

/// The last frame seen around a window of the program: the window manager draws
/// the same around the next one, which is to be fitted before it has any.
std::optional<QMargins> g_lastFrame;

/// The frame around `window` as the window system tells it, once it is shown
/// and the window manager has framed it; nothing before.
std::optional<QMargins> shownFrame(const QWidget *window)
{
    if (!window->isVisible())
        return std::nullopt;
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    if (frame == client)
        return std::nullopt;
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

/// A frame in a plausible range: a layout file or a window system can say anything.
bool plausible(const QMargins &m)
{
    const auto ok = [](int side) { return side >= 0 && side <= 200; };
    return ok(m.left()) && ok(m.top()) && ok(m.right()) && ok(m.bottom());
}

/// Windows the user arranges: not menus, tooltips, splash screens or the like.
bool isArranged(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return window->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

/// What QWidget::saveGeometry() wrote, as far as the restore needs it.
struct SavedGeometry {
    QRect frame;
    QRect normal;
    qint32 screen = 0;
    bool maximized = false;
};

std::optional<SavedGeometry> parse(const QByteArray &blob)
{
    QDataStream stream(blob);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    SavedGeometry saved;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    stream >> magic >> major >> minor >> saved.frame >> saved.normal >> screen >> maximized >> fullScreen;
    // Full screen is no layout a window of this program is ever left in.
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || major < 1 || major > 3 || saved.normal.isEmpty()
        || fullScreen)
        return std::nullopt;
    saved.screen = screen;
    saved.maximized = maximized != 0;
    return saved;
}

/// `saved` as QWidget::saveGeometry() writes it (version 3), for `screen`.
QByteArray written(const SavedGeometry &saved, const QScreen &screen)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << saved.frame << saved.normal
           << qint32(std::max<qsizetype>(0, QGuiApplication::screens().indexOf(const_cast<QScreen *>(&screen))))
           << quint8(saved.maximized) << quint8(0) << qint32(screen.geometry().width()) << saved.normal;
    return blob;
}

/// Lowers `window`'s minimum size to `most` where it is larger (and frees a size
/// its layout fixes): a screen smaller than the window was made for leaves it
/// crowded, but all of it on the screen, every control within reach.
void allowAtMost(QWidget *window, const QSize &most)
{
    if (window->minimumWidth() <= most.width() && window->minimumHeight() <= most.height())
        return;
    if (QLayout *layout = window->layout(); layout && layout->sizeConstraint() == QLayout::SetFixedSize)
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    window->setMinimumSize(window->minimumSize().boundedTo(most));
}

/// Fits each window as it is shown, once more when it has finished showing (a
/// message box sizes itself to its text then), and once more when the window
/// manager's frame around it is known, which no event tells: it is looked for a
/// few times a second for a while.
class ScreenKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && qobject_cast<QMessageBox *>(watched)
            && static_cast<QWidget *>(watched)->isVisible()) {
            // A box sizes itself to what it shows: its details opened, it grows
            // downwards from where it was centred, and is moved in again.
            auto *box = static_cast<QWidget *>(watched);
            QMetaObject::invokeMethod(
                box, [box]() { fitOnScreen(box); }, Qt::QueuedConnection);
            return false;
        }
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!isArranged(window))
            return false;
        fitOnScreen(window);
        QMetaObject::invokeMethod(
            window, [window]() { fitOnScreen(window); }, Qt::QueuedConnection);
        watchForFrame(window);
        return false;
    }

private:
    static void watchForFrame(QWidget *window)
    {
        static const QString kName = QStringLiteral("frameWatch");
        auto *watch = window->findChild<QTimer *>(kName, Qt::FindDirectChildrenOnly);
        if (!watch) {
            watch = new QTimer(window);
            watch->setObjectName(kName);
            watch->setInterval(kFrameLookMs);
            QObject::connect(watch, &QTimer::timeout, window, [window, watch]() {
                const int looks = watch->property("looks").toInt() + 1;
                watch->setProperty("looks", looks);
                // A window maximised or restored meanwhile is sized by the window
                // manager, which may not have done so yet: it is not fitted.
                if (int(window->windowState()) != watch->property("state").toInt()) {
                    watch->stop();
                } else if (shownFrame(window) || looks >= kFrameLooks) {
                    // Fitted against the real frame once; where the user moves
                    // it later is theirs.
                    watch->stop();
                    fitOnScreen(window);
                }
            });
        }
        watch->setProperty("looks", 0);
        watch->setProperty("state", int(window->windowState()));
        watch->start();
    }

    static constexpr int kFrameLookMs = 25;
    static constexpr int kFrameLooks = 120; // three seconds
};

} // namespace

QRect roomFor(const QWidget *window)
{
    const QScreen *screen = QGuiApplication::screenAt(window->frameGeometry().center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameOf(const QWidget *window)
{
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    if (const std::optional<QMargins> own = shownFrame(window); own && plausible(*own)) {
        g_lastFrame = *own;
        return *own;
    }
    if (g_lastFrame)
        return *g_lastFrame;
    // A usual title bar and border, in the screen's pixels.
    const qreal ratio = std::max<qreal>(1, window->devicePixelRatioF());
    const auto pixels = [ratio](int device) { return int(std::ceil(device / ratio)); };
    return QMargins(pixels(4), pixels(32), pixels(4), pixels(4));
}

void fitOnScreen(QWidget *window)
{
    if (!window || !window->isWindow()
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QRect room = roomFor(window);
    if (room.isEmpty())
        return;
    const QMargins frame = frameOf(window);
    const QSize most(std::max(1, room.width() - frame.left() - frame.right()),
                     std::max(1, room.height() - frame.top() - frame.bottom()));
    if (window->width() > most.width() || window->height() > most.height()) {
        allowAtMost(window, most);
        window->resize(window->size().boundedTo(most));
    }
    // Before it is shown the window has no frame: its place is where its frame's
    // corner goes (move() places the frame).
    const std::optional<QMargins> shown = shownFrame(window);
    const QRect outer = shown ? window->frameGeometry() : QRect(window->pos(), window->size().grownBy(frame));
    const int x = std::clamp(outer.left(), room.left(), std::max(room.left(), room.x() + room.width() - outer.width()));
    const int y = std::clamp(outer.top(), room.top(), std::max(room.top(), room.y() + room.height() - outer.height()));
    if (x != outer.left() || y != outer.top())
        window->move(x, y);
}

void centreOnScreen(QWidget *window)
{
    fitOnScreen(window);
    const QRect room = roomFor(window);
    if (room.isEmpty())
        return;
    QRect outer(window->pos(), window->size().grownBy(frameOf(window)));
    if (const std::optional<QMargins> shown = shownFrame(window))
        outer = window->frameGeometry();
    outer.moveCenter(room.center());
    window->move(outer.topLeft());
    fitOnScreen(window);
}

bool restoreFitted(QWidget *window, const QByteArray &geometry)
{
    std::optional<SavedGeometry> saved = parse(geometry);
    if (!saved)
        return false;
    const QScreen *screen = QGuiApplication::screenAt(saved->frame.center());
    if (!screen)
        screen = QGuiApplication::screens().value(saved->screen, QGuiApplication::primaryScreen());
    if (!screen)
        return false;
    // The frame it had then is the best guess at the frame it will have.
    QMargins frame(saved->normal.left() - saved->frame.left(), saved->normal.top() - saved->frame.top(),
                   saved->frame.right() - saved->normal.right(), saved->frame.bottom() - saved->normal.bottom());
    if (!plausible(frame))
        frame = frameOf(window);
    else if (!g_lastFrame && !frame.isNull())
        g_lastFrame = frame;

    // The normal geometry (which un-maximising gives back) made to fit: as big as
    // the room at most, and moved in where it sticks out.
    const QRect room = screen->availableGeometry();
    QSize most(std::max(1, room.width() - frame.left() - frame.right()),
               std::max(1, room.height() - frame.top() - frame.bottom()));
    // Un-maximised, a window manager may put the normal window back lower than
    // it was (openbox by up to a title bar at a scale of 2 or 3): one that had to
    // be made smaller is made a tenth smaller again and centred, keeping room
    // around it.
    const bool shrunkMaximised = saved->maximized && !room.contains(saved->frame);
    if (shrunkMaximised)
        most = most * 9 / 10;
    allowAtMost(window, most);
    const QSize size = saved->normal.size().boundedTo(most).expandedTo(window->minimumSize());
    QRect outer(saved->frame.topLeft(), size.grownBy(frame));
    if (shrunkMaximised)
        outer.moveCenter(room.center());
    outer.moveLeft(
        std::clamp(outer.left(), room.left(), std::max(room.left(), room.x() + room.width() - outer.width())));
    outer.moveTop(std::clamp(outer.top(), room.top(), std::max(room.top(), room.y() + room.height() - outer.height())));
    saved->frame = outer;
    saved->normal = outer.marginsRemoved(frame);
    // Qt restores it, maximised state and all, once it is told the screen it is
    // for: its own check drops any layout of a screen of another width.
    if (!window->restoreGeometry(written(*saved, *screen)))
        return false;
    fitOnScreen(window);
    return true;
}

void keepWindowsOnScreen()
{
    static ScreenKeeper *keeper = nullptr;
    if (keeper || !qApp)
        return;
    keeper = new ScreenKeeper(qApp);
    qApp->installEventFilter(keeper);
}

} // namespace platform
