// take_state_pictures: pictures of the windows, boxes and status-bar notices that
// show when the world changes under the program, to look at as a user would.
//
//   take_state_pictures SAMPLE_DATA_FILE OUTPUT_DIR
//
// Each state is brought about the way a user meets it (another program writes
// data.xls, a customer changes while its editor is open, a data file in UTF-8,
// a directory that cannot be written, a paste too long for a box), and every
// window and box that comes up is saved as a PNG with its frame, as it is on the
// screen. Boxes are the program's real ones (platform::QtMessageBoxes), answered
// with the button named here, else their default. With PGPORT set (a throwaway
// cluster: scripts/state-pictures.sh), team mode's windows and notices too.
//
// What it sees is written to OUTPUT_DIR/findings.txt: for every picture, where
// the window lies against the screen's room, its default button and the order
// Tab takes, and any text whose label or button is too small for it.
#include "app/Startup.h"
#include "app/TeamStart.h"
#include "mainwin/CustomerWorkspace.h"
#include "mainwin/MainWindow.h"
#include "mainwin/OutsideChangeDialog.h"
#include "mainwin/TeamConnectDialog.h"
#include "mainwin/TeamMode.h"
#include "mainwin/WindowHub.h"
#include "platform/Platform.h"
#include "reportlist/ReportList.h"
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DataKeeper.h"
#include "store/Settings.h"
#include "store/UserStep.h"
#include "team/PasswordFile.h"
#include "team/PgConnection.h"
#include "team/ServerKeeper.h"
#include "team/ServerSettings.h"
#include "team/StallingProxy.h" // the tests' relay that holds traffic

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Set once in main, before the first scene; the paths of all pictures and of findings.txt are
// built from it.
QDir g_out;
// Lines are kept here until main writes them out after the last scene, so a run that breaks off
// leaves them on stderr only.
QStringList g_findings;

// Goes to stderr alone: trouble of the tool itself, such as a window that did not come up, does
// not reach findings.txt. What belongs there goes through note.
void say(const QString &text)
{
    std::fprintf(stderr, "take_state_pictures: %s\n", qPrintable(text));
}

void note(const QString &text)
{
    g_findings << text;
    say(text);
}

// QRect(10, 20, 300, 200) gives "10,20 300x200".
QString rect(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Falls back to the class name where a widget has no object name. Line breaks become spaces to
// keep a finding on one line, and both values go into a single arg call, so a "%1" within a
// button's text is not taken for a placeholder.
QString nameOf(const QWidget *w)
{
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    else if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text().left(20);
    return QStringLiteral("%1(%2)").arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                                  : w->objectName(),
                                        text.replace(u'\n', u' '));
}

/// What a user would see wrong at a glance: the window off its screen's room,
/// a text larger than its label or button.
void inspect(QWidget *window, const QString &name)
{
    // The available geometry leaves out panels and task bars, and contains() asks for the whole
    // frame, so a window lying partly under a panel counts as off the screen too.
    const QRect room = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    note(QStringLiteral("%1: frame %2 in room %3%4")
             .arg(name, rect(frame), rect(room), room.contains(frame) ? QString() : QStringLiteral("  OFF SCREEN")));
    for (QLabel *label : window->findChildren<QLabel *>()) {
        // findChildren also goes into dialogs that are children of this window. Their labels
        // belong to another window() and are judged when that dialog has its own picture.
        if (!label->isVisible() || label->window() != window || label->text().isEmpty())
            continue;
        if (label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            continue; // the status bar's panels, which show what fits by design
        // A wrapped label has its width given, so its height is the question; an unwrapped one is
        // judged by width. One pixel is forgiven: at 40 high, a label that needs 41 passes and one
        // that needs 42 is reported.
        const bool cut = label->wordWrap() ? label->heightForWidth(label->width()) > label->height() + 1
                                           : label->sizeHint().width() > label->width() + 1;
        if (cut)
            note(QStringLiteral("  CUT label %1: %2x%3, wants %4 (%5)")
                     .arg(nameOf(label))
                     .arg(label->width())
                     .arg(label->height())
                     .arg(label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().width())
                     .arg(label->wordWrap() ? QStringLiteral("height") : QStringLiteral("width")));
    }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || button->window() != window || button->text().isEmpty())
            continue;
        if (button->sizeHint().width() > button->width() + 1)
            note(QStringLiteral("  CUT button %1: %2 wide, wants %3")
                     .arg(nameOf(button))
                     .arg(button->width())
                     .arg(button->sizeHint().width()));
    }
    for (QComboBox *box : window->findChildren<QComboBox *>())
        if (box->isVisible() && box->window() == window && box->sizeHint().width() > box->width() + 1)
            note(QStringLiteral("  NARROW combo %1: %2 wide, its longest item wants %3")
                     .arg(box->objectName())
                     .arg(box->width())
                     .arg(box->sizeHint().width()));
    // The keys: where the keyboard is, what Enter presses, the order of Tab.
    QStringList order;
    // The window's own focus widget, which it has even while another window is the active one.
    if (QWidget *focus = window->focusWidget()) {
        QWidget *w = focus;
        // The focus chain is a ring, so the walk ends when it is back at its start. Hidden,
        // disabled and click-only widgets are passed over without being listed; the limit of 30
        // counts listed names and keeps the line readable.
        do {
            if (w->window() == window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                order << nameOf(w);
            w = w->nextInFocusChain();
        } while (w && w != focus && order.size() < 30);
        note(QStringLiteral("  keyboard on %1; Tab: %2").arg(nameOf(focus), order.join(QStringLiteral(" → "))));
    } else {
        note(QStringLiteral("  keyboard on nothing"));
    }
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->isDefault() && b->window() == window)
            note(QStringLiteral("  Enter presses %1").arg(nameOf(b)));
}

/// `window` as it is on the screen, frame included, saved as NAME.png.
void picture(QWidget *window, const QString &name)
{
    // A window that is not exposed in time is only reported; the grab and the inspection go on, so
    // the scene still runs to its end.
    if (!QTest::qWaitForWindowExposed(window, 5000))
        say(QStringLiteral("%1 was not shown").arg(name));
    QTest::qWait(400); // the window manager's frame, the layout, the painting
    QScreen *screen = window->screen();
    // Only what lies on the screen can be grabbed, so a window hanging over the edge gives a
    // cropped picture, and inspect says OFF SCREEN for it.
    const QRect frame = window->frameGeometry().intersected(screen->geometry());
    // frameGeometry counts from the desktop's origin, grabWindow from the screen's. On a screen
    // that starts at 1920,0 a frame at 2000,50 is grabbed from 80,50. Window 0 is the screen
    // itself: that brings the frame in, but also anything lying over the window.
    const QPixmap shot = screen->grabWindow(0, frame.x() - screen->geometry().x(), frame.y() - screen->geometry().y(),
                                            frame.width(), frame.height());
    const QString path = g_out.filePath(name + QStringLiteral(".png"));
    if (shot.isNull() || !shot.save(path, "PNG"))
        say(QStringLiteral("could not save %1").arg(path));
    // Done after the wait above, when the layout has settled; sizes read earlier could report cuts
    // that are gone a moment later.
    inspect(window, name);
}

/// The whole screen, for where a window lies.
void screenPicture(const QString &name)
{
    // Unlike picture, this also takes in popups, which are windows of their own and may reach
    // beyond the frame of the window they belong to.
    QScreen *screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(g_out.filePath(name + QStringLiteral(".png")), "PNG");
}

/// Runs `act` on the first visible top-level widget that `match` takes, once it
/// is up (polled from the event loop, so also while a modal box waits). The
/// flag returned is set once it has run, or once it is given up.
std::shared_ptr<bool> whenUp(const std::function<bool(QWidget *)> &match, const std::function<void(QWidget *)> &act)
{
    // Has no parent and outlives this call; both ways out of the handler stop it and hand it to
    // deleteLater, as a timer must not be deleted within its own signal.
    auto *poll = new QTimer;
    poll->setInterval(50);
    // Shared with the handler, which runs after this function has returned.
    auto tries = std::make_shared<int>(0);
    auto done = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, [poll, match, act, tries, done]() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && match(w)) {
                // Stopped before `act`, not after: picture runs the event loop, and a timer still
                // going would find the same window again and start `act` a second time inside the
                // first.
                poll->stop();
                poll->deleteLater();
                // `done` follows only after this returns, so a caller in waitFor goes on when the
                // pictures are taken and the window is answered, not as soon as it is seen.
                act(w);
                *done = true;
                return;
            }
        }
        // 400 misses at 50 ms are about 20 seconds, less than the 30 that waitFor allows. Giving
        // up sets `done` as well, so the flag does not tell whether `act` ran.
        if (++*tries > 400) {
            say(QStringLiteral("a window waited for did not come up"));
            poll->stop();
            poll->deleteLater();
            *done = true;
        }
    });
    poll->start();
    return done;
}

/// Lets the event loop run until `done`.
void waitFor(const std::shared_ptr<bool> &done)
{
    (void)QTest::qWaitFor([&done]() { return *done; }, 30000);
}

bool named(QWidget *w, const char *name)
{
    return w->objectName() == QLatin1String(name);
}

/// The program's own boxes, each pictured (its details opened too, where it has
/// them) and answered as planned, else with its default button.
class PictureBoxes final : public platform::MessageBoxes
{
public:
    // Plans are used up in the order they were added, one for each box, so they must be added
    // before the call that raises the box and in the order the boxes come. A plan whose box does
    // not appear stays in the queue and is taken by the next one.
    void expect(const QString &name, QMessageBox::StandardButton answer = QMessageBox::NoButton)
    {
        m_plans.append({name, answer});
    }

    QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override
    {
        // The poll has to be running before the real box is shown, since that call comes back only
        // with the answer, and the answer is given by the poll.
        arm();
        return m_qt.show(parent, icon, title, text, buttons, defaultButton);
    }
    QMessageBox::StandardButton choose(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                       const QString &text, const Captions &buttons,
                                       QMessageBox::StandardButton defaultButton) override
    {
        arm();
        return m_qt.choose(parent, icon, title, text, buttons, defaultButton);
    }
    QMessageBox::StandardButton chooseWithDetails(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                  const QString &text, const QString &details, const Captions &buttons,
                                                  QMessageBox::StandardButton defaultButton) override
    {
        arm();
        return m_qt.chooseWithDetails(parent, icon, title, text, details, buttons, defaultButton);
    }

private:
    struct Plan {
        QString name;
        QMessageBox::StandardButton answer;
    };

    // Takes the plan at once, when the program asks for the box, and hands the poll a copy. A box
    // raised while another is open thus gets the next plan, whichever of the two is pictured
    // first.
    void arm()
    {
        // A box nobody planned is still pictured, as box-unexpected-1, box-unexpected-2 and so on,
        // and gets its default button, so that it does not hold up the run.
        const Plan plan = m_plans.isEmpty() ? Plan {QStringLiteral("box-unexpected-%1").arg(++m_unexpected), {}}
                                            : m_plans.takeFirst();
        // The box this call shows, not one already up under it.
        whenUp([](QWidget *w) { return qobject_cast<QMessageBox *>(w) && !w->property("pictured").toBool(); },
               [plan](QWidget *w) {
                   auto *box = static_cast<QMessageBox *>(w);
                   // Marked before the picture, since picture runs the event loop: a poll armed
                   // for a second box must already pass over this one.
                   box->setProperty("pictured", true);
                   picture(box, plan.name);
                   for (QAbstractButton *b : box->buttons()) {
                       // QMessageBox gives its details button the action role. Pressing it unfolds
                       // the text and leaves the box open, so the second picture is of the same
                       // box, grown.
                       if (box->buttonRole(b) == QMessageBox::ActionRole && !box->detailedText().isEmpty()) {
                           b->click();
                           picture(box, plan.name + QStringLiteral("-details"));
                       }
                   }
                   // Null if the box lacks the planned button, or has no default when none was
                   // planned. It is then rejected, as the program's call would otherwise go on
                   // waiting.
                   QAbstractButton *answer
                       = plan.answer != QMessageBox::NoButton ? box->button(plan.answer) : box->defaultButton();
                   if (answer)
                       answer->click();
                   else
                       box->reject();
               });
    }

    platform::QtMessageBoxes m_qt;
    QList<Plan> m_plans;
    // Counts on over the life of this object only; each scene that makes its own boxes starts
    // again at 1.
    int m_unexpected = 0;
};

// Reports success without opening anything, so no browser or other program comes up over the
// windows being pictured.
class NoShell final : public platform::Shell
{
public:
    bool openUrl(const QUrl &) override { return true; }
    bool startProgram(const QString &, const QStringList &) override { return true; }
};

class Silence final : public platform::Sound
{
public:
    void play(const QString &) override { }
};

// The time stands still, so times taken from this clock are the same in every run. The line
// outsideChange appends is dated 9:20 on the same day, a little before it. Waits in the scenes use
// real time and are not affected.
class FixedClock final : public platform::Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2025, 3, 6), QTime(9, 29, 50)); }
};

// An empty name is what a cancelled file dialog gives. A scene that needs a file passes its path
// directly, as importEncoding does.
class NoFileDialogs final : public platform::FileDialogs
{
public:
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
};

struct Adapters {
    PictureBoxes boxes;
    NoShell shell;
    Silence sound;
    FixedClock clock;
    platform::SystemClipboard clipboard;
    NoFileDialogs fileDialogs;
    // Has to stay last: members are initialized in the order they are declared, and this one is
    // built from the six above it.
    platform::Platform platform {boxes, shell, sound, clock, clipboard, fileDialogs};
};

// Gives the same empty result for an unreadable file and an empty one; main refuses to start on
// either.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content, which lets a scene put a changed or removed data file back as it
// was. A failure is reported and the scene goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        say(QStringLiteral("cannot write %1").arg(path));
}

// For bytes as another program would write them into a GB18030 data file. This encoding is not
// built into Qt's converters, so it takes a Qt with ICU.
QByteArray gb(const QString &text)
{
    return QStringEncoder("GB18030").encode(text);
}

/// A main window on a data directory of its own holding `dataFile`.
struct Copy {
    // The order matters: the data file is written before the keeper is given its path, and a
    // read-only reason must be set before the keeper is moved into the window, after which
    // `keeper` is null.
    explicit Copy(const QByteArray &dataFile, const QString &readOnly = {})
    {
        writeFile(dataPath(), dataFile);
        auto keeper
            = std::make_unique<store::DataKeeper>(table, dataPath(), store::DataFormat(store::kDefaultEncoding));
        if (!readOnly.isEmpty())
            keeper->setReadOnly(readOnly);
        window = std::make_unique<mainwin::MainWindow>(table, std::move(keeper), store::AppSettings(), dir.path(),
                                                       adapters.platform);
    }
    QString dataPath() const { return dir.filePath(QLatin1String(store::kDataFileName)); }
    // Makes `row` the current row and the only selected one, so that commands triggered next have
    // exactly one customer to work on. The row is counted in the visible list's model and must
    // exist there.
    void show(int row = 0)
    {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get(), 5000))
            say(QStringLiteral("the main window was not shown"));
        reportlist::ReportList *list = window->workspace().visibleList();
        list->makeCurrent(row);
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The action must exist under this object name, as the lookup is not checked.
    void trigger(const char *action) { window->findChild<QAction *>(QLatin1String(action))->trigger(); }

    // Members are destroyed from the last to the first: the window goes before the adapters and
    // the table it was given, and the directory is removed when nothing works in it any more.
    QTemporaryDir dir;
    store::CustomerTable table;
    Adapters adapters;
    std::unique_ptr<mainwin::MainWindow> window;
};

void outsideChange(const QByteArray &sample)
{
    Copy c(sample);
    c.show();
    // One command is triggered before the other program's line is appended and one after it. Only
    // then is the autosave run, from which the dialog is expected.
    c.trigger("mnu2star");
    QFile f(c.dataPath());
    if (f.open(QIODevice::Append))
        f.write(gb(QStringLiteral("\t外部添加的客户\t3345678901\t别的程序加的\t\t\t\t\t\t\t2025-3-6 9:20\r\n")));
    // Closing flushes QFile's buffer. Without it the new line might not be in the file yet when
    // the autosave looks at it.
    f.close();
    c.trigger("mnu3star");
    c.window->runAutosave();
    // Waits for the autosave to end; the event loop then gets 100 ms for what follows from it,
    // before the dialog is looked up.
    c.window->waitForAutosave();
    QTest::qWait(100);
    mainwin::OutsideChangeDialog *dialog
        = c.window->findChild<mainwin::OutsideChangeDialog *>(QStringLiteral("frmOutsideChange"));
    if (!dialog) {
        say(QStringLiteral("no frmOutsideChange"));
        return;
    }
    picture(dialog, QStringLiteral("outside-dialog"));
    // Out of the way, so that the main window is seen with its notice and not covered by the
    // dialog.
    dialog->hide();
    picture(c.window.get(), QStringLiteral("outside-main"));
    // The file gone meanwhile: only 保留我的 and 稍后再说.
    QFile::remove(c.dataPath());
    // The notice's button brings up the dialog already found above, which is why `dialog` can be
    // pictured again.
    c.window->findChild<QToolButton *>(QStringLiteral("outsideState"))->click();
    picture(dialog, QStringLiteral("outside-dialog-deleted"));
    // At exit the same dialog, modal; 稍后再说 sets this run's list aside.
    dialog->hide();
    // The file is there again, with the sample's bytes and without the appended line.
    writeFile(c.dataPath(), sample);
    // Set before close(), which does not return while the modal dialog is up. The dialog was
    // hidden first because whenUp takes any visible window that matches and would have answered it
    // too early.
    whenUp([](QWidget *w) { return named(w, "frmOutsideChange"); },
           [](QWidget *w) {
               picture(w, QStringLiteral("outside-dialog-at-exit"));
               w->findChild<QPushButton *>(QStringLiteral("cmdLater"))->click();
           });
    // Setting the list aside raises a box of its own, still within close(), so its plan is queued
    // here.
    c.adapters.boxes.expect(QStringLiteral("outside-set-aside-at-exit"));
    c.window->close();
}

void encodings(const QByteArray &sample)
{
    // The sample is taken to be GB18030. The scene needs the same customers in other encodings, so
    // the text is decoded once and encoded anew for each.
    const QString text = QStringDecoder("GB18030").decode(sample);
    // Each file starts with the byte order mark of its encoding, EF BB BF for UTF-8 and FF FE for
    // little-endian UTF-16. The encoder is not asked to write a mark, so the one put in front
    // stays the only one.
    const std::pair<const char *, QByteArray> files[] = {
        {"utf8-bom", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf16", "\xFF\xFE" + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(text))},
    };
    for (const auto &[name, bytes] : files) {
        Copy c(bytes);
        c.show();
        picture(c.window.get(), QStringLiteral("encoding-%1-main").arg(QLatin1String(name)));
        // Planned before the click, which raises the question. The answer is No, where without a
        // plan it would be the default.
        c.adapters.boxes.expect(QStringLiteral("encoding-%1-question").arg(QLatin1String(name)), QMessageBox::No);
        c.window->findChild<QToolButton *>(QStringLiteral("encodingNotice"))->click();
        c.window->close();
    }
}

void heldBack(const QByteArray &sample)
{
    Copy c(sample);
    // Row 1 in the list and row 1 in the table below have to be the same customer, or the editor
    // and the change would not meet.
    c.show(1);
    entry::FieldEditor *editor = c.window->hub().openFieldEditor(entry::FieldEditor::Field::Remark);
    if (!editor)
        return;
    {
        // Another window's command changes the customer while the editor is open.
        store::UserStep step(c.table, QStringLiteral("编辑"));
        // The step lasts to the closing brace, so the other change is complete before the editor's
        // text is touched.
        c.table.setCell(1, store::Column::Remark, QStringLiteral("已经把报价单发过去了，等回复"));
    }
    // Differs from the remark just set in the table; the two texts are what the conflict dialog
    // has to show side by side.
    editor->findChild<QPlainTextEdit *>(QStringLiteral("Text1"))
        ->setPlainText(QStringLiteral("问批发价，报价单明天发"));
    // Set before the editor is confirmed, so the dialog is met whether it comes up within the
    // click or after it.
    const auto pictured = whenUp([](QWidget *w) { return named(w, "frmTeamConflict"); },
                                 [](QWidget *w) {
                                     picture(w, QStringLiteral("conflict-held-back"));
                                     w->findChild<QPushButton *>(QStringLiteral("cmdTakeTheirs"))->click();
                                 });
    // Confirms the editor as Enter would, through whichever button is its default, so no button
    // name is needed.
    for (QPushButton *b : editor->findChildren<QPushButton *>())
        if (b->isDefault())
            b->click();
    // Keeps the main window open until the conflict has been pictured and answered.
    waitFor(pictured);
    c.window->close();
}

// Does by hand what Copy does in its constructor, because there the window is made before a caller
// has any chance to queue a plan for the box.
void readOnly(const QByteArray &sample)
{
    // The box comes while the window is made: its plan is set before.
    QTemporaryDir dir;
    store::CustomerTable table;
    Adapters adapters;
    writeFile(dir.filePath(QStringLiteral("data.xls")), sample);
    adapters.boxes.expect(QStringLiteral("readonly-start-box"));
    auto keeper = std::make_unique<store::DataKeeper>(table, dir.filePath(QStringLiteral("data.xls")),
                                                      store::DataFormat(store::kDefaultEncoding));
    // The directory itself stays writable; the state comes from this call alone. So the scene does
    // not depend on file permissions, which a run as root would pass over.
    keeper->setReadOnly(QStringLiteral("不能在数据目录 %1 中写入：磁盘或文件夹是只读的").arg(dir.path()));
    mainwin::MainWindow window(table, std::move(keeper), store::AppSettings(), dir.path(), adapters.platform);
    window.show();
    picture(&window, QStringLiteral("readonly-main"));
    adapters.boxes.expect(QStringLiteral("readonly-refused"));
    // Adding a customer is what a read-only program has to refuse, and the refusal is the second
    // box planned.
    window.hub().openAddDialog();
    window.close();
}

void longTexts(const QByteArray &sample)
{
    Copy c(sample);
    c.show();
    QStringList names;
    // The names run from 客户1（100000） to 客户400（114763）, one to a line below, to make a message far
    // taller than a screen.
    for (int i = 0; i < 400; ++i)
        names << QStringLiteral("客户%1（%2）").arg(i + 1).arg(100000 + i * 37);
    c.adapters.boxes.expect(QStringLiteral("long-message"));
    c.adapters.platform.messageBoxes.warning(
        c.window.get(), mainwin::MainWindow::title(),
        QStringLiteral("团队数据库没有响应，以下客户的修改没有得到服务器的确认，可能没有保存到服务器：\n%1\n\n"
                       "下次连接团队数据库后，请核对这些客户。")
            .arg(names.join(u'\n')));
    // A paste longer than a one-line box holds.
    auto *filter = c.window->findChild<QLineEdit *>(QStringLiteral("txtFilter"));
    filter->setFocus();
    // Put on the clipboard, not into the field, because the text has to come in by Ctrl+V, the way
    // a user pastes it.
    c.adapters.clipboard.setText(QString(100001, u'长'));
    c.adapters.boxes.expect(QStringLiteral("text-too-long"));
    QTest::keyClick(filter, Qt::Key_V, Qt::ControlModifier);
    // Runs the event loop, so that a box raised only after the key event has returned is still
    // pictured and answered before the window closes.
    QTest::qWait(1000);
    c.window->close();
}

void importEncoding(const QByteArray &sample)
{
    Copy c(sample);
    c.show();
    const QString csv = c.dir.filePath(QStringLiteral("客户名单.csv"));
    // Big5 text carries no byte order mark, so nothing in the file itself names its encoding. The
    // header and the two rows hold traditional characters.
    writeFile(csv,
              QStringEncoder("Big5").encode(
                  QStringLiteral("暱稱,QQ號碼,備註\r\n小明,123456789,老客戶\r\n阿華,987654321,問價格\r\n")));
    // The path is passed in because NoFileDialogs would answer a file dialog with an empty name.
    mainwin::ImportWindow *window = c.window->hub().openImport(csv);
    if (!window)
        return;
    picture(window, QStringLiteral("import-encoding"));
    auto *encoding = window->findChild<QComboBox *>(QStringLiteral("cboEncoding"));
    // The open list is a popup window of its own, hence the picture of the whole screen; it gets
    // 300 ms to be painted and is closed again before the window is.
    encoding->showPopup();
    QTest::qWait(300);
    screenPicture(QStringLiteral("import-encoding-open"));
    encoding->hidePopup();
    window->reject();
    c.window->close();
}

// Works with and without a server. The dialog opens without blocking, is filled in step by step
// and pictured after each test. The steps from PGPORT on need the database "looks" and its user
// alice, so makeShop comes first in main.
void connectDialog(const QByteArray &sample)
{
    Copy c(sample);
    c.show();
    c.window->connectTeam();
    mainwin::TeamConnectDialog *dialog
        = c.window->findChild<mainwin::TeamConnectDialog *>(QStringLiteral("frmTeamConnect"));
    if (!dialog)
        return;
    picture(dialog, QStringLiteral("connect"));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtHost"))->setText(QStringLiteral("127.0.0.1"));
    // Nothing normally listens on port 1, so the connection is refused at once and needs no
    // timeout.
    dialog->findChild<QLineEdit *>(QStringLiteral("txtPort"))->setText(QStringLiteral("1"));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUser"))->setText(QStringLiteral("alice"));
    dialog->testConnection();
    picture(dialog, QStringLiteral("connect-refused"));
    const QByteArray port = qgetenv("PGPORT");
    if (!port.isEmpty()) {
        dialog->findChild<QLineEdit *>(QStringLiteral("txtPort"))->setText(QString::fromLatin1(port));
        dialog->findChild<QLineEdit *>(QStringLiteral("txtDatabase"))->setText(QStringLiteral("looks"));
        auto *mode = dialog->findChild<QComboBox *>(QStringLiteral("cboSslMode"));
        // Looked up by the value stored with the item, not by the text shown, so the choice does
        // not depend on how the caption is worded.
        mode->setCurrentIndex(mode->findData(QStringLiteral("disable")));
        dialog->testConnection();
        picture(dialog, QStringLiteral("connect-plain-text"));
        // Everything else stays as in the test before; only the password differs. The server turns
        // it down only if its access rules ask alice for one.
        dialog->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("不对的密码"));
        dialog->testConnection();
        picture(dialog, QStringLiteral("connect-wrong-password"));
    }
    dialog->reject();
    c.window->close();
}

/// The start in team mode when the server cannot be had: the box with the
/// reason, libpq's words behind 显示详细信息.
void teamStartFailure()
{
    QTemporaryDir dir;
    team::ServerSettings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = QStringLiteral("1");
    s.database = QStringLiteral("looks");
    s.user = QStringLiteral("alice");
    // Saved before chooseKeeper is called: that gets nothing but the directory and has to find the
    // server's settings there.
    s.save(dir.filePath(QStringLiteral("settings.ini")));
    store::CustomerTable table;
    PictureBoxes boxes;
    boxes.expect(QStringLiteral("team-start-refused"), QMessageBox::Close);
    app::chooseKeeper(table, dir.path(), store::AppSettings(), boxes);
}

// ---- team mode, against the throwaway cluster -----------------------------

int runTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Untranslated messages and UTF-8 text from the programs started, whatever language LANG names
    // for the person running this.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, arguments);
    // -1 stands for a program that did not start, crashed or was not done after 120 seconds;
    // otherwise the result is its exit code. Callers need only compare with 0.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

/// The shop "looks" with alice and bob, its customers the sample's.
bool makeShop(const QByteArray &sample, const QString &home)
{
    // Runs first, while PGPASSWORD is still set for the script to inherit, and because the roles
    // altered below have to exist by then.
    if (runTool(QStringLiteral("bash"),
                {QStringLiteral(QQC_SOURCE_DIR "/scripts/team-server.sh"), QStringLiteral("--database"),
                 QStringLiteral("looks"), QStringLiteral("alice"), QStringLiteral("bob")})
        != 0)
        return false;
    const QByteArray superPassword = qgetenv("PGPASSWORD");
    // libpq prefers PGPASSWORD to the password file. Left set, it would send the superuser's
    // password for alice, bob and qqc_admin too. From here on it is gone for the whole process, so
    // the value is kept for the one connection below.
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", QDir(home).filePath(QStringLiteral("pgpass")).toUtf8());
    team::PgConnection super;
    QString error;
    // No host, port or user is given, so libpq takes them from its PG* variables or its defaults.
    if (!super.open({{"dbname", "postgres"}, {"password", superPassword}}, &error)) {
        say(error);
        return false;
    }
    for (const char *user : {"qqc_admin", "alice", "bob"}) {
        // Put together as text because PostgreSQL takes no bound parameters in ALTER ROLE; the
        // names are the literals of this loop.
        super.exec(QByteArray(QByteArray("ALTER ROLE ") + user + " PASSWORD 'pw-" + user + "'").constData());
        // Host and port are wildcards, so one entry serves both the server's own port and the port
        // of the relay in teamWindows. The database is named, so the entry does not apply to the
        // superuser's connection to "postgres".
        team::storePassword(team::passwordFilePath(),
                            {QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("looks"), QLatin1String(user),
                             QStringLiteral("pw-") + QLatin1String(user)},
                            &error);
    }
    // Two tables: the sample is read into `rows` by the program's own file keeper, while the
    // server keeper gets an empty one of its own and uploads from `rows`.
    store::CustomerTable rows;
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("data.xls")), sample);
    store::DataKeeper file(rows, dir.filePath(QStringLiteral("data.xls")), store::DataFormat(store::kDefaultEncoding));
    file.open(QDateTime::currentDateTime());
    store::CustomerTable table;
    team::ServerKeeper admin(table, {{"user", "qqc_admin"}, {"dbname", "looks"}});
    // The upload is tried only after a successful open, so `error` tells of the first thing that
    // failed.
    if (!admin.open(&error) || !admin.uploadFrom(rows, &error)) {
        say(error);
        return false;
    }
    return true;
}

// Unlike Copy, it makes the window in begin() and not in the constructor, so a scene can queue
// plans and polls for the start itself, as the last one in teamWindows does.
struct TeamCopy {
    TeamCopy(int port, const char *sslmode)
    {
        team::ServerSettings s;
        s.enabled = true;
        s.host = QStringLiteral("127.0.0.1");
        s.port = QString::number(port);
        s.database = QStringLiteral("looks");
        s.user = QStringLiteral("bob");
        s.sslmode = QLatin1String(sslmode);
        s.save(dir.filePath(QStringLiteral("settings.ini")));
    }
    bool begin()
    {
        app::TeamStart start = app::chooseKeeper(table, dir.path(), store::AppSettings(), adapters.boxes);
        // No keeper means the start was given up. `window` is then still null, so callers must
        // look at the result before using it.
        if (!start.keeper)
            return false;
        window = std::make_unique<mainwin::MainWindow>(table, std::move(start.keeper), store::AppSettings(), dir.path(),
                                                       adapters.platform);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get(), 5000))
            say(QStringLiteral("the main window was not shown"));
        return true;
    }
    // Changes the table directly, with no editor in between. The step ends when this returns, so
    // each call is one finished user step.
    void edit(int row, const QString &remark)
    {
        store::UserStep step(table, QStringLiteral("编辑"));
        table.setCell(row, store::Column::Remark, remark);
    }

    QTemporaryDir dir;
    store::CustomerTable table;
    Adapters adapters;
    std::unique_ptr<mainwin::MainWindow> window;
};

void teamWindows(int serverPort)
{
    // Outlives the three blocks below, of which the first and the last go through it. Each block
    // has its own TeamCopy, closed and destroyed before the next begins.
    testing::StallingProxy proxy(serverPort);
    {
        // Through a proxy that can hold the traffic, in plain text.
        TeamCopy bob(proxy.port(), "disable");
        // Leaves the whole function: if this start fails, the later blocks are not tried either.
        if (!bob.begin())
            return;
        team::ServerKeeper *server = bob.window->teamMode()->server();
        picture(bob.window.get(), QStringLiteral("team-plain-text"));
        server->setAnswerDelays(100, 3000);
        proxy.setDelay(1500);
        bob.edit(0, QStringLiteral("慢一点的网络"));
        QTest::qWait(600);
        // Taken about 1000 ms after the edit, 600 waited here and 400 in picture. That is before
        // the relay's delay of 1500 has passed, so the change is still without an answer.
        picture(bob.window.get(), QStringLiteral("team-saving"));
        (void)QTest::qWaitFor([server]() { return !server->hasUnanswered(); }, 10000);
        // The slow change has been waited for by now, so the stall begins with nothing outstanding
        // but the next edit.
        proxy.setDelay(0);
        proxy.hold(true);
        bob.edit(1, QStringLiteral("服务器没有响应时改的"));
        (void)QTest::qWaitFor([server]() { return server->isStalled(); }, 10000);
        QTest::qWait(200);
        picture(bob.window.get(), QStringLiteral("team-stalled"));
        // At exit, the change still unanswered.
        bob.window->teamMode()->setExitWait(800, 60000);
        whenUp([](QWidget *w) { return named(w, "frmTeamSaving"); },
               [](QWidget *box) {
                   // Looked up anew at each use: the button may not be there when the box first
                   // comes up, and may be gone again once the picture is taken.
                   const auto stop
                       = [box]() { return box->findChild<QPushButton *>(QStringLiteral("cmdStopWaiting")); };
                   if (!QTest::qWaitFor([&stop]() { return stop() && stop()->isVisible(); }, 5000))
                       say(QStringLiteral("frmTeamSaving offers no 不等了"));
                   picture(box, QStringLiteral("team-saving-at-exit"));
                   if (stop())
                       stop()->click();
               });
        bob.adapters.boxes.expect(QStringLiteral("team-set-aside-at-exit"));
        bob.window->close();
        // Only after the window has closed; let go earlier, the answer could arrive and the change
        // would no longer be unanswered at exit.
        proxy.hold(false);
    }
    {
        // A colleague's change the server has and this copy has not read yet.
        TeamCopy bob(serverPort, "");
        if (!bob.begin())
            return;
        picture(bob.window.get(), QStringLiteral("team-encrypted"));
        team::PgConnection alice;
        QString error;
        // Gives no password and no port: libpq takes them from the password file and PGPORT.
        if (!alice.open({{"host", "127.0.0.1"}, {"user", "alice"}, {"dbname", "looks"}}, &error))
            say(error);
        // Read from bob's own copy, so that alice's update hits the same customer bob edits next.
        const QString qq = bob.table.cell(1, store::Column::Qq).toString();
        alice.exec("UPDATE customers SET remark = $1 WHERE qq = $2",
                   {QByteArray("批发价已报，等对方确认"), qq.toUtf8()});
        // Follows the update with no wait in between, so that bob's copy does not read the new
        // remark first; the edit would then meet no conflict.
        bob.edit(1, QStringLiteral("报价单明天发"));
        const auto pictured = whenUp([](QWidget *w) { return named(w, "frmTeamConflict"); },
                                     [](QWidget *dialog) {
                                         picture(dialog, QStringLiteral("team-conflict"));
                                         dialog->findChild<QPushButton *>(QStringLiteral("cmdTakeTheirs"))->click();
                                     });
        waitFor(pictured);
        bob.window->close();
    }
    {
        // A start on a server that does not answer: the progress box, then 取消.
        proxy.hold(true);
        TeamCopy bob(proxy.port(), "disable");
        // The poll and the plan below both come before begin(), which does not return until the
        // start has been cancelled.
        whenUp([](QWidget *w) { return named(w, "frmTeamOpening"); },
               [](QWidget *w) {
                   picture(w, QStringLiteral("team-opening"));
                   // Asks for no name: it presses the first push button found in the progress box.
                   w->findChild<QPushButton *>()->click();
               });
        bob.adapters.boxes.expect(QStringLiteral("team-start-cancelled"), QMessageBox::Close);
        bob.begin();
        proxy.hold(false);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt requires this attribute to be set before the application object is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app::setUpApplication(app);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        say(QStringLiteral("usage: take_state_pictures SAMPLE_DATA_FILE OUTPUT_DIR [SCENE,...]"));
        return 2;
    }
    const QByteArray sample = fileBytes(args.at(1));
    g_out = QDir(args.at(2));
    if (sample.isEmpty() || !QDir().mkpath(g_out.path())) {
        say(QStringLiteral("cannot read %1 or make %2").arg(args.at(1), args.at(2)));
        return 1;
    }
    // Lives until main returns, since both the connect and the team scenes log in with the
    // passwords kept there.
    QTemporaryDir home; // the password file of the team's logins
    // Set even without a server, before any connection is tried, so that libpq does not turn to
    // the user's own password file.
    qputenv("PGPASSFILE", QDir(home.path()).filePath(QStringLiteral("pgpass")).toUtf8());

    // A third argument names the scenes to take, comma-separated; else all.
    const QStringList only = args.value(3).split(u',', Qt::SkipEmptyParts);
    // "outside,long" takes just those two. A name that fits no scene is passed over without a
    // message, and with no third argument the list is empty, which means all.
    const auto take = [&only](const char *scene) { return only.isEmpty() || only.contains(QLatin1String(scene)); };
    // Run in this order. The scenes "connect" and "team" are not in the table, as the shop has to
    // be made before them. The lambda only drops the sample, which teamStartFailure does not take.
    const std::pair<const char *, void (*)(const QByteArray &)> scenes[] = {
        {"outside", outsideChange},
        {"encoding", encodings},
        {"heldback", heldBack},
        {"readonly", readOnly},
        {"long", longTexts},
        {"import", importEncoding},
        {"teamstart", [](const QByteArray &) { teamStartFailure(); }},
    };
    for (const auto &[scene, run] : scenes)
        if (take(scene))
            run(sample);
    // Gives 0 when PGPORT is unset or not a number, which leaves out the shop and the team
    // windows.
    const int port = qEnvironmentVariableIntValue("PGPORT");
    // makeShop stands last in the condition, so the database is only set up when a scene asked for
    // needs it. It comes before connectDialog, which logs in to that shop.
    const bool server = port > 0 && (take("connect") || take("team")) && makeShop(sample, home.path());
    if (take("connect"))
        connectDialog(sample);
    if (server && take("team"))
        teamWindows(port);

    // Written once, at the very end, when all scenes have added their lines. The exit code is 0
    // whatever was found, so the findings have to be read.
    QFile findings(g_out.filePath(QStringLiteral("findings.txt")));
    if (findings.open(QIODevice::WriteOnly))
        findings.write(g_findings.join(u'\n').toUtf8() + '\n');
    return 0;
}
