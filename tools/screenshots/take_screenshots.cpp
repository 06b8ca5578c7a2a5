// take_screenshots: the pictures of the user guide, taken of the program's real
// windows on a sample data file.
//
//   take_screenshots SAMPLE_DATA_FILE OUTPUT_DIR
//
// The sample is copied into a temporary data directory, so the program's own files
// (qqhao.ini, the saved data.xls) never reach the source tree. The windows are
// opened the way a user opens them, with the toolbar buttons and the reminder
// timer; the clock is injected, so the reminders come due at once and the
// pictures are the same on every run. Nothing plays a sound or opens a browser, and
// a message box, which would wait for an answer nobody gives, fails the run.
// Needs a window system: scripts/screenshots.sh runs it under Xvfb.
#include "app/Startup.h"
#include "entry/AddDialog.h"
#include "mainwin/CustomerWorkspace.h"
#include "mainwin/MainWindow.h"
#include "mainwin/WindowHub.h"
#include "platform/Platform.h"
#include "remind/ReminderWindow.h"
#include "reportlist/ReportList.h"
#include "stats/StatsWindow.h"
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DateTimeText.h"
#include "store/Settings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

namespace {

// The moment the pictures are taken; the sample's reminders are set around it.
const QDateTime kNow(QDate(2025, 3, 6), QTime(9, 29, 50));
const QDateTime kReminderDue(QDate(2025, 3, 6), QTime(9, 30, 0));

// The QQ numbers last confirmed in the add dialog, most recent first.
const char *const kHistory[] = {"2871063594", "2476810359", "1864209735", "572046193", "2740019386"};

void say(const QString &text)
{
    std::fprintf(stderr, "take_screenshots: %s\n", qPrintable(text));
}

/// A message box would wait for an answer: it is printed instead, and fails the run.
class NoMessageBoxes final : public platform::MessageBoxes
{
public:
    QMessageBox::StandardButton show(QWidget *, QMessageBox::Icon, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton) override
    {
        say(QStringLiteral("unexpected message box \"%1\": %2").arg(title, text));
        failed = true;
        return defaultButton;
    }
    bool failed = false;
};

/// Nothing is opened: the pictures are of the program's own windows.
class NoShell final : public platform::Shell
{
public:
    bool openUrl(const QUrl &url) override
    {
        say(QStringLiteral("not opening %1").arg(url.toString()));
        return true;
    }
    bool startProgram(const QString &program, const QStringList &) override
    {
        say(QStringLiteral("not starting %1").arg(program));
        return true;
    }
};

class Silence final : public platform::Sound
{
public:
    void play(const QString &) override { }
};

/// The present moment as the tool sets it.
class SetClock final : public platform::Clock
{
public:
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &moment) { m_now = moment; }

private:
    QDateTime m_now = kNow;
};

/// Lets `window` show and paint.
bool settle(QWidget *window)
{
    const bool exposed = QTest::qWaitForWindowExposed(window, 5000);
    QTest::qWait(400);
    return exposed;
}

/// The window as it is on the screen, without the frame the window manager adds.
bool save(QWidget *window, const QDir &outDir, const QString &name)
{
    QPixmap picture;
    if (QScreen *screen = window->screen())
        picture = screen->grabWindow(window->winId());
    if (picture.isNull() || picture.size() != window->size() * window->devicePixelRatio())
        picture = window->grab();
    const QString path = outDir.filePath(name);
    if (picture.isNull() || !picture.save(path, "PNG")) {
        say(QStringLiteral("could not save %1").arg(path));
        return false;
    }
    say(QStringLiteral("%1 (%2 x %3)").arg(path).arg(picture.width()).arg(picture.height()));
    return true;
}

bool writeHistory(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const char *number : kHistory)
        file.write(QByteArray(number) + "\r\n");
    return true;
}

/// Types `text` into `widget` key by key, as a keyboard or an input method would
/// (QTest's own typing knows ASCII only).
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        const int key = c >= u'0' && c <= u'9' ? Qt::Key_0 + (c.unicode() - u'0') : Qt::Key_unknown;
        for (const QEvent::Type kind : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(kind, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &event);
        }
    }
}

template<typename T> T *child(QWidget *parent, const char *name)
{
    T *widget = parent->findChild<T *>(QLatin1String(name));
    if (!widget)
        say(QStringLiteral("no %1 in %2").arg(QLatin1String(name), parent->objectName()));
    return widget;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program starts: the same attributes, names, translations and font.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app::setUpApplication(app);

    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        say(QStringLiteral("usage: take_screenshots SAMPLE_DATA_FILE OUTPUT_DIR"));
        return 2;
    }
    const QString sample = args.at(1);
    const QDir outDir(args.at(2));
    if (!QDir().mkpath(outDir.path())) {
        say(QStringLiteral("cannot make %1").arg(outDir.path()));
        return 1;
    }

    QTemporaryDir dataDir;
    const QString dataFile = QDir(dataDir.path()).filePath(QLatin1String(store::kDataFileName));
    if (!dataDir.isValid() || !QFile::copy(sample, dataFile)
        || !writeHistory(QDir(dataDir.path()).filePath(QStringLiteral("qqhao.ini")))) {
        say(QStringLiteral("cannot fill a temporary data directory from %1").arg(sample));
        return 1;
    }
    QFile::setPermissions(dataFile, QFile::ReadOwner | QFile::WriteOwner);

    NoMessageBoxes messageBoxes;
    NoShell shell;
    Silence sound;
    SetClock clock;
    platform::SystemClipboard clipboard;
    platform::QtFileDialogs fileDialogs;
    platform::Platform platform {messageBoxes, shell, sound, clock, clipboard, fileDialogs};

    const store::AppSettings settings
        = store::AppSettings::load(QDir(dataDir.path()).filePath(QLatin1String(store::kSettingsFileName)));
    store::CustomerTable table;
    mainwin::MainWindow window(table, settings, dataDir.path(), platform);
    window.show();
    bool ok = settle(&window);

    // The main window, a customer clicked so that all four status panels speak.
    reportlist::ReportList *list = window.workspace().visibleList();
    const QModelIndex row = list->model()->index(3, 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    QTest::qWait(200);
    ok = save(&window, outDir, QStringLiteral("main-window.png")) && ok;

    // 统计 from the 管理 menu, over every customer.
    if (auto *action = window.findChild<QAction *>(QStringLiteral("mnuStats")))
        action->trigger();
    if (auto *stats = window.findChild<stats::StatsWindow *>(QStringLiteral("frmStats"))) {
        stats->resize(1040, 780);
        ok = settle(stats) && QTest::qWaitFor([stats]() { return !stats->computing(); }, 5000) && ok;
        QTest::qWait(200);
        ok = save(stats, outDir, QStringLiteral("stats-window.png")) && ok;
        stats->close();
    } else {
        say(QStringLiteral("no statistics window came up"));
        ok = false;
    }

    // The add dialog from its toolbar button: a new customer half entered, the QQ
    // number completed from the history (the completed tail selected).
    if (auto *button = child<QToolButton>(&window, "cmdAdd"))
        button->click();
    QDialog *add = window.findChild<entry::AddDialog *>(QStringLiteral("frmAddItem"));
    ok = add && settle(add) && ok;
    if (add) {
        if (!QTest::qWaitForWindowActive(add, 3000))
            say(QStringLiteral("the add dialog did not become active"));
        const std::pair<const char *, QString> fields[] = {
            {"TextNicheng", QStringLiteral("海棠")},
            {"TextBeizhu", QStringLiteral("朋友圈看到新品，想要图册")},
        };
        for (const auto &[name, text] : fields)
            if (auto *edit = child<QLineEdit>(add, name))
                type(edit, text);
        if (auto *group = child<QComboBox>(add, "CBoxFenzu"))
            type(group, QStringLiteral("潜在客户"));
        if (auto *qq = child<QComboBox>(add, "CBoxqqhao")) {
            qq->setFocus(Qt::TabFocusReason);
            type(qq, QStringLiteral("287"));
        }
        QTest::qWait(300);
        ok = save(add, outDir, QStringLiteral("add-dialog.png")) && ok;
        if (auto *cancel = child<QPushButton>(add, "cmdcancle"))
            cancel->click();
    }

    // The reminder window, opened by the main window's per-second check once the
    // clock reaches the sample's reminders.
    clock.set(kReminderDue);
    const bool reminded = QTest::qWaitFor(
        [&window]() {
            return window.findChild<remind::ReminderWindow *>(QStringLiteral("frmRemind"))
                && window.findChild<remind::ReminderWindow *>(QStringLiteral("frmRemind"))->isVisible();
        },
        5000);
    if (reminded) {
        remind::ReminderWindow *remind = window.findChild<remind::ReminderWindow *>(QStringLiteral("frmRemind"));
        ok = settle(remind) && ok;
        // As designed, its columns are wider than the window and the time column is
        // narrower than a time with seconds: the picture shows them as a user sees
        // them after widening that column and the window.
        reportlist::ReportList *remindList = remind->list();
        remindList->resizeColumnToContents(4);
        const int columnsWidth = remindList->horizontalHeader()->length() + 2 * remindList->frameWidth();
        if (remind->width() < columnsWidth) {
            remind->resize(columnsWidth, remind->height());
            QTest::qWait(400);
        }
        ok = save(remind, outDir, QStringLiteral("remind-window.png")) && ok;
    } else {
        say(QStringLiteral("no reminder window came up at %1").arg(store::generalDateTimeText(kReminderDue)));
        ok = false;
    }

    window.close(); // saves into the temporary directory, which then goes
    return ok && !messageBoxes.failed ? 0 : 1;
}
