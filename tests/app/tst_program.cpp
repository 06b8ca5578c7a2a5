// The real program, started as a user starts it and driven through its window on
// a real X server with xdotool: the signals that end a program keep the
// customers as the end of the desktop session does, and a start under a memory
// limit ends with the window working or a message, never in a hang.
#include "store/CustomerTable.h"
#include "store/DataFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDeadline = 60000; // ms: the longest any step may take on a busy machine

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

/// `rows` customers as the program writes them: eleven cells, CR LF, GB18030.
QByteArray customers(int rows)
{
    QString text;
    text.reserve(qsizetype(rows) * 64);
    for (int i = 0; i < rows; ++i)
        text
            += QStringLiteral("√\t客户%1\t%2\t老客户，要发票\t上海\t%3元\t☆☆\t⊙\t\t2024-5-1 9:30:00\t2024-5-1 9:30\r\n")
                   .arg(i)
                   .arg(100000 + i)
                   .arg(i % 1000);
    return QStringEncoder("GB18030").encode(text);
}

/// The program on a data directory of its own, with a home of its own (its
/// window.ini, runtime directory), under an optional address-space limit.
class Program final
{
public:
    explicit Program(const QString &home)
        : m_home(home)
    {
        QDir().mkpath(m_home + QStringLiteral("/run"));
        QFile::setPermissions(m_home + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/run"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("QT_QTESTLIB_RUNNING")); // the program is not under Qt Test
        m_process.setProcessEnvironment(env);
    }
    /// Runs the program as an ordinary user (root may write anywhere), its home
    /// that user's.
    void asOrdinaryUser()
    {
        if (geteuid() != 0)
            return;
        for (const QString &sub : {QString(), QStringLiteral("/run")})
            QVERIFY(::chown(QFile::encodeName(m_home + sub).constData(), kNobody, kNobody) == 0);
        m_process.setChildProcessModifier([]() {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(99);
        });
    }
    static constexpr uid_t kNobody = 65534;

    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kDeadline);
        }
    }

    /// Starts the program on `dataDir`; `kilobytes` limits its address space
    /// (ulimit -v), or with `limit` "-f" the size of the files it writes.
    void start(const QString &dataDir, qint64 kilobytes = 0, const QString &limit = QStringLiteral("-v"))
    {
        const QStringList arguments {QStringLiteral("--data-dir"), dataDir};
        if (kilobytes > 0)
            m_process.start(QStringLiteral("bash"),
                            QStringList {QStringLiteral("-c"),
                                         QStringLiteral("ulimit %1 %2 && exec \"$0\" \"$@\"").arg(limit).arg(kilobytes),
                                         QStringLiteral(QQC_PROGRAM)}
                                + arguments);
        else
            m_process.start(QStringLiteral(QQC_PROGRAM), arguments);
        QVERIFY(m_process.waitForStarted(kDeadline));
        m_pid = m_process.processId();
    }

    qint64 pid() const { return m_pid; }
    /// What the program wrote to its standard error so far, for a failure's message.
    QByteArray errors() { return m_errors += m_process.readAllStandardError(); }
    QProcess &process() { return m_process; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    /// The program's shown window titled `title`, waited for; empty when none came.
    QString waitForWindow(const QString &title, int ms = kDeadline)
    {
        QString found;
        (void)QTest::qWaitFor([&]() { return !(found = shownWindow(title)).isEmpty() || !running(); }, ms);
        return found;
    }
    /// The first of the program's shown windows titled `title`, now. The titles are
    /// compared here: xdotool's own patterns do not match Chinese reliably.
    QString shownWindow(const QString &title) const
    {
        const QString shown
            = xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--pid"), QString::number(pid())});
        for (const QString &window : shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (xdotool({QStringLiteral("getwindowname"), window}).trimmed() == title)
                return window;
        }
        return {};
    }
    /// Brings the window forward and gives it the keyboard, as a click would.
    void activate(const QString &window) const
    {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    }
    /// Keys to the window that has the keyboard, as a user presses them.
    void keys(const QStringList &keys) const
    {
        xdotool(QStringList {QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys);
    }
    void type(const QString &text) const
    {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text});
    }

    /// Adds a customer through 快捷添加 by keys, as a user does; says what went
    /// wrong, or nothing once the dialog has taken the line and gone.
    QByteArray quickAdd(const QString &window, const QString &line)
    {
        activate(window);
        keys({QStringLiteral("ctrl+shift+n")});
        if (waitForWindow(QStringLiteral("快捷添加")).isEmpty())
            return "快捷添加 did not open";
        type(line);
        keys({QStringLiteral("Return"), QStringLiteral("Escape")});
        // Keys are taken in order: once the dialog has gone, the customer was added.
        if (!QTest::qWaitFor([&]() { return shownWindow(QStringLiteral("快捷添加")).isEmpty(); }, kDeadline))
            return "快捷添加 did not go";
        return {};
    }

    void signal(int number) { ::kill(pid_t(pid()), number); }
    /// Waits for the program to end by itself; false when it did not within the deadline.
    bool waitForEnd(int ms = kDeadline) { return m_process.waitForFinished(ms) || !running(); }

private:
    static QString xdotool(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(kDeadline)) {
            tool.kill();
            tool.waitForFinished();
        }
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    QString m_home;
    QProcess m_process;
    qint64 m_pid = 0;
    QByteArray m_errors;
};

const QString kMainTitle = QStringLiteral("澜栖QQ客户管理系统");

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void endSignal_keepsAChangeAutosaveHasNotSaved_data();
    void endSignal_keepsAChangeAutosaveHasNotSaved();
    void endSignal_duringTheLoad_endsCleanly_data();
    void endSignal_duringTheLoad_endsCleanly();
    void memoryLimit_windowWorksOrSaysSo_data();
    void memoryLimit_windowWorksOrSaysSo();
    void readOnlyDirectory_opensReadOnly_data();
    void readOnlyDirectory_opensReadOnly();
    void fileSizeLimit_startsAndSaves();

private:
    QTemporaryDir m_dir;
};

namespace {

/// The window is driven as a user drives it: keys that reach it through the X
/// server, which offscreen has none of.
bool canDriveTheWindow()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

void TestProgram::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // An ordinary user's program reaches its directories through this one.
    QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
    if (canDriveTheWindow())
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is missing: scripts/install-deps.sh installs it");
}

void TestProgram::endSignal_keepsAChangeAutosaveHasNotSaved_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("when");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QString();
    QTest::newRow("SIGHUP") << int(SIGHUP) << QString();
    QTest::newRow("SIGINT") << int(SIGINT) << QString();
    // A second signal while the first one's save runs must not cut it.
    QTest::newRow("SIGTERM twice") << int(SIGTERM) << QStringLiteral("twice");
    // A box waiting for an answer nobody gives: the customers are kept, and the
    // question (delete?) is answered no.
    QTest::newRow("SIGHUP, a box up") << int(SIGHUP) << QStringLiteral("box");
}

void TestProgram::endSignal_keepsAChangeAutosaveHasNotSaved()
{
    QFETCH(int, signal);
    QFETCH(QString, when);
    if (!canDriveTheWindow())
        QSKIP("the change is made through the window on a real X server (tst_program_x11)");
    const QString dataDir = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(dataDir));
    const QString data = dataDir + QStringLiteral("/data.xls");
    writeAll(data, customers(3));
    // Autosave off: the change lives only in the running program.
    writeAll(dataDir + QStringLiteral("/settings.ini"), "[data]\nautosave=false\n");

    Program program(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral("-home")));
    program.start(dataDir);
    const QString window = program.waitForWindow(kMainTitle);
    QVERIFY2(!window.isEmpty(), QByteArray("the main window did not come: " + program.errors()).constData());
    const QByteArray added = program.quickAdd(window, QStringLiteral("abc 87654321"));
    QVERIFY2(added.isEmpty(), added.constData());
    QVERIFY2(!readAll(data).contains("87654321"), "autosave is off: the file must not hold the change yet");

    if (when == QLatin1String("box")) {
        program.activate(window);
        program.keys({QStringLiteral("Delete")}); // the new customer is the selected one
        QVERIFY2(!program.waitForWindow(QStringLiteral("提示")).isEmpty(), "the question to delete did not come");
    }
    program.signal(signal);
    if (when == QLatin1String("twice"))
        program.signal(signal);
    QVERIFY2(program.waitForEnd(), "the program did not end");
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);

    const QString text = QStringDecoder("GB18030").decode(readAll(data));
    QVERIFY2(text.contains(QStringLiteral("\tabc\t87654321\t")), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("\r\n")), 4); // the three customers and the new one
    QVERIFY2(!QFile::exists(data + QStringLiteral(".lock")), "the lock file was left behind");
}

void TestProgram::endSignal_duringTheLoad_endsCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestProgram::endSignal_duringTheLoad_endsCleanly()
{
    // The load of a large file is under way (the lock is taken before it), and no
    // event loop runs yet: the program ends once it can, the file as it was.
    QFETCH(int, signal);
    const QString dataDir = m_dir.filePath(QStringLiteral("load-") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(dataDir));
    const QString data = dataDir + QStringLiteral("/data.xls");
    const QByteArray bytes = customers(300000);
    writeAll(data, bytes);
    Program program(dataDir + QStringLiteral("-home"));
    program.start(dataDir);
    QVERIFY(QTest::qWaitFor([&]() { return QFile::exists(data + QStringLiteral(".lock")) || !program.running(); },
                            kDeadline));
    program.signal(signal);
    QVERIFY2(program.waitForEnd(), "the program did not end");
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    QVERIFY(readAll(data) == bytes);
    QVERIFY(!QFile::exists(data + QStringLiteral(".lock")));
}

void TestProgram::memoryLimit_windowWorksOrSaysSo_data()
{
    QTest::addColumn<qint64>("kilobytes");
    // 800 MB once hung for ever: a thread of Qt's painting could not be made and
    // the window waited for it. Less leaves no room for the list or the browser's
    // OpenGL (an empty list, said so), more leaves the threads the room a start takes.
    QTest::newRow("450 MB") << qint64(450000);
    QTest::newRow("800 MB") << qint64(800000);
    QTest::newRow("1 GB") << qint64(1000000);
}

void TestProgram::memoryLimit_windowWorksOrSaysSo()
{
    QFETCH(qint64, kilobytes);
    if (!canDriveTheWindow())
        QSKIP("the window is looked for on a real X server (tst_program_x11)");
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves terabytes of address space: no such limit leaves it room to start");
#endif
    const QString dataDir = m_dir.filePath(QStringLiteral("limit-") + QString::number(kilobytes));
    QVERIFY(QDir().mkpath(dataDir));
    const QString data = dataDir + QStringLiteral("/data.xls");
    const QByteArray bytes = customers(300000);
    writeAll(data, bytes);

    Program program(dataDir + QStringLiteral("-home"));
    program.start(dataDir, kilobytes);
    // Either a window of the program's (the main window, or a box telling what
    // could not be read) or the program's end, with the reason.
    const bool shown = !program.waitForWindow(kMainTitle).isEmpty();
    if (!program.running()) {
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QVERIFY2(QString::fromUtf8(program.errors()).contains(QStringLiteral("内存不足")),
                 program.errors().constData());
    } else {
        QVERIFY2(shown, QByteArray("neither a window nor an end: " + program.errors()).constData());
        // A window whose painting waits for ever takes no signal either: this one
        // must end, as the end of the session ends it.
        program.signal(SIGTERM);
        QVERIFY2(program.waitForEnd(), QByteArray("the program hangs: " + program.errors()).constData());
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
    }
    QVERIFY(readAll(data) == bytes);
    QVERIFY(!QFile::exists(data + QStringLiteral(".lock")));
}

void TestProgram::readOnlyDirectory_opensReadOnly_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QByteArray>("leftoverLock");
    QTest::newRow("a folder the user may not write in") << 0644 << QByteArray();
    QTest::newRow("data.xls itself writable") << 0666 << QByteArray();
    QTest::newRow("a garbage lock left there") << 0644 << QByteArray("\x00\xff garbage\n", 11);
}

void TestProgram::readOnlyDirectory_opensReadOnly()
{
    // The program once refused to start here. Now it shows the list, says once
    // why it cannot change it, and ends without a question or a file written.
    QFETCH(int, fileMode);
    QFETCH(QByteArray, leftoverLock);
    if (!canDriveTheWindow())
        QSKIP("the window is driven on a real X server (tst_program_x11)");
    const QString dataDir = m_dir.filePath(QStringLiteral("ro-") + QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(dataDir));
    const QString data = dataDir + QStringLiteral("/data.xls");
    const QByteArray bytes = customers(3);
    writeAll(data, bytes);
    QVERIFY(::chmod(QFile::encodeName(data).constData(), mode_t(fileMode)) == 0);
    if (!leftoverLock.isNull())
        writeAll(data + QStringLiteral(".lock"), leftoverLock);
    QVERIFY(::chmod(QFile::encodeName(dataDir).constData(), 0555) == 0);
    const QStringList files = QDir(dataDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    Program program(dataDir + QStringLiteral("-home"));
    program.asOrdinaryUser();
    program.start(dataDir);
    const QString told = program.waitForWindow(kMainTitle); // the box at start
    QVERIFY2(!told.isEmpty() && program.running(), program.errors().constData());
    program.activate(told);
    program.keys({QStringLiteral("Return")});
    QString window;
    QVERIFY2(QTest::qWaitFor(
                 [&]() {
                     window = program.shownWindow(kMainTitle);
                     return (!window.isEmpty() && window != told) || !program.running();
                 },
                 kDeadline),
             "the main window did not come");
    QVERIFY2(program.running(), QByteArray("the program ended: " + program.errors()).constData());
    program.activate(window);
    program.keys({QStringLiteral("ctrl+q")}); // 保存并退出: nothing to keep, nobody asked
    QVERIFY2(program.waitForEnd(), "the program did not end");
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    QCOMPARE(QDir(dataDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), files);
    QVERIFY(readAll(data) == bytes);
    QVERIFY(::chmod(QFile::encodeName(dataDir).constData(), 0755) == 0);
}

void TestProgram::fileSizeLimit_startsAndSaves()
{
    // Under ulimit -f the program once ended at start without a word: the OpenGL
    // driver made its shader cache (over a megabyte) in a fresh home while the
    // window system was set up, before the program ignored SIGXFSZ, and the signal
    // ended it. A save that does not fit fails with a reason; this one fits.
    if (!canDriveTheWindow())
        QSKIP("the window is driven on a real X server (tst_program_x11)");
    const QString dataDir = m_dir.filePath(QStringLiteral("fsize"));
    QVERIFY(QDir().mkpath(dataDir));
    const QString data = dataDir + QStringLiteral("/data.xls");
    writeAll(data, customers(3));
    writeAll(dataDir + QStringLiteral("/settings.ini"), "[data]\nautosave=false\n");
    Program program(dataDir + QStringLiteral("-home"));
    program.start(dataDir, 64, QStringLiteral("-f"));
    const QString window = program.waitForWindow(kMainTitle);
    QVERIFY2(!window.isEmpty(), QByteArray("the main window did not come: " + program.errors()).constData());
    const QByteArray added = program.quickAdd(window, QStringLiteral("abc 87654321"));
    QVERIFY2(added.isEmpty(), added.constData());
    program.signal(SIGTERM);
    QVERIFY2(program.waitForEnd(), "the program did not end");
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    const QString text = QStringDecoder("GB18030").decode(readAll(data));
    QVERIFY2(text.contains(QStringLiteral("\tabc\t87654321\t")), qPrintable(text));
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
