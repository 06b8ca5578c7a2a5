// Team mode against a real PostgreSQL server (run inside pg_virtualenv, see
// scripts/bench-team.sh): a million customers loaded beside psql's \copy of the
// same rows; five staff changing the same few rows at once, each in a process of
// its own, their conflicts counted and every confirmed change found in the
// server's history; and how long the window's thread is held while it saves over
// a fast link, a slow one, a stalled one, a stopped server and a row locked elsewhere.
#include "BenchSupport.h"
#include "Heartbeat.h"
#include "StallingProxy.h"

#include "store/CustomerRow.h"
#include "store/CustomerTable.h"
#include "store/DataFile.h"
#include "store/UserStep.h"
#include "team/PgConnection.h"
#include "team/ServerKeeper.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <set>
#include <string>

using store::Column;
using store::CustomerTable;
using team::PgConnection;
using team::ServerKeeper;

namespace {

constexpr int kStaff = 5;
// Per staff member, so 5 × 400 = 2000 changes fall on the 5 hot rows, about 400 on each. A change
// that met a conflict is repeated until it is settled and still counts as one of the 400.
constexpr int kChanges = 400;
constexpr int kHotRows = 5; // the rows everybody works on at once: conflicts happen
const QByteArray kDatabase = "qqc_bench";

// Nanoseconds of the steady clock. One staff process writes this value into a remark and another
// subtracts it from its own reading, which works because on Linux that clock is common to the
// processes of one machine.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The password is built from the user's name by the same rule that prepareServer applies with
// ALTER ROLE, so the two must change together. No host or port is set here; linkFigures appends
// those of its relay.
PgConnection::Params login(const QByteArray &user)
{
    return {{"user", user}, {"password", "pw-" + user}, {"dbname", kDatabase}};
}

// Waits for the tool without a time limit. Its standard output is thrown away and its error output
// appears among this program's own.
int runTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    // Starts from this process's own environment, so the server settings exported to it reach the
    // scripts and psql too.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    p.waitForFinished(-1);
    return p.exitCode();
}

/// The rows as "id<TAB>cells" lines in id order: what the server holds or a copy shows.
QByteArray dumpServer(PgConnection &db)
{
    QByteArray out;
    QByteArray field;
    QString error;
    // fiveStaff compares this text byte for byte with dumpCopy's, so the column list must keep the
    // order of the cells in rowText, and the rows must come by id.
    db.copyOut(
        "COPY (SELECT id, status, nickname, qq, remark, grp, revenue, stars, potential, remind_at,"
        " handled_at, modified_at FROM customers ORDER BY id) TO STDOUT",
        [&](const char *line, int size) {
            field.clear();
            team::unescapeCopyField(line, size, field);
            out.append(field).append('\n');
        },
        &error);
    return out;
}

QByteArray dumpCopy(const CustomerTable &table, const ServerKeeper &keeper)
{
    // The table's row order need not be the server's, so each row is paired with its server id and
    // the pairs are sorted. Id, tab, cells and newline then match the form of dumpServer.
    std::vector<std::pair<qint64, qsizetype>> order;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        order.emplace_back(keeper.serverRef(table.rowId(r)).id, r);
    std::sort(order.begin(), order.end());
    QByteArray out;
    for (const auto &[id, r] : order)
        out.append(QByteArray::number(id)).append('\t').append(table.rowText(r).toUtf8()).append('\n');
    return out;
}

// Runs an event loop instead of sleeping, so that sockets and timers of this thread are still
// served during the pause.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Waits, taking others' changes meanwhile, for a line on standard input.
void waitForLine()
{
    QEventLoop loop;
    // Descriptor 0 is watched so that the blocking getline runs once there is something to read.
    // What the line says does not matter. The parent sends its second line after it has read
    // "done", so two lines never wait here together.
    QSocketNotifier in(0, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, &loop, [&] {
        std::string line;
        std::getline(std::cin, line);
        loop.quit();
    });
    loop.exec();
}

/// Runs the event loop until `done()` holds, for at most `ms`.
template<typename F> bool waitUntil(F done, int ms = 600000)
{
    // The condition is polled every millisecond, so a measured answer can come out about that much
    // late. `done` is called many times, and once more for the result, so any side effect in it
    // must bear repeating.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(ms);
    // A condition that already holds returns at once, without waiting for the first tick.
    if (!done())
        loop.exec();
    // Asked afresh, because the loop also ends when the time runs out; false then means the
    // condition is still unmet.
    return done();
}

/// One staff member: changes kChanges times one of the kHotRows rows that every
/// other staff member changes too, as fast as the server answers (revenue + 1, a
/// stamped remark). A change refused because a colleague's came first takes the
/// colleague's row and is made again on top of it. Notes when others' stamps
/// arrive, and every stamp the server confirmed.
int staffMain(int k, const QString &outDir)
{
    CustomerTable table;
    ServerKeeper keeper(table, login("staff" + QByteArray::number(k)));
    QString error;
    if (!keeper.open(&error)) {
        std::fprintf(stderr, "staff %d: %s\n", k, qPrintable(error));
        return 1;
    }
    std::vector<qint64> latencies;
    // Stamps look like s3-17.0@123456: staff member 3, change 17, first attempt, and after the @
    // the time it was made. The prefix tells a process its own stamps from the others'.
    const QString mine = QStringLiteral("s%1-").arg(k);
    QObject::connect(&table, &CustomerTable::changed, [&](const store::TableChange &c) {
        if (c.kind != store::TableChange::Kind::Cells || c.byUser)
            return;
        // Read once for the whole notification, so that rows arriving together share one arrival
        // time.
        const qint64 now = nowNs();
        // The record holds each changed row's line; the remark says who and when.
        for (qsizetype i = 0; i < c.after.size(); ++i) {
            const QStringView remark = store::CustomerRow::cellOfLine(c.after.at(i), Column::Remark);
            const qsizetype at = remark.indexOf(u'@');
            if (at > 0 && !remark.startsWith(mine))
                latencies.push_back(now - remark.mid(at + 1).toLongLong());
        }
    });
    // Counts refusals other than version conflicts. The loop below compares it before and after a
    // step to decide whether that step's stamp may be listed as confirmed.
    int refused = 0;
    QObject::connect(&keeper, &ServerKeeper::keepFailed, [&refused](const QString &why) {
        ++refused;
        std::fprintf(stderr, "refused: %s\n", qPrintable(why));
    });
    std::printf("ready\n");
    // Standard output is a pipe here and so is buffered; without the flush the parent would wait
    // in waitAll for a line that never left this process.
    std::fflush(stdout);
    waitForLine();

    // A fixed seed for each staff member: the members pick different sequences of rows, and each
    // repeats its own in the next run.
    QRandomGenerator rng(quint32(k * 7919));
    int conflicts = 0;
    QStringList confirmed;
    const qint64 began = nowNs();
    // A conflict ends the wait as well as an answer does, because it is settled only by the
    // takeTheirs call further down.
    const auto answered = [&keeper] { return !keeper.hasUnanswered() || !keeper.conflicts().empty(); };
    for (int n = 0; n < kChanges; ++n) {
        const qsizetype row = qsizetype(rng.bounded(quint32(kHotRows)));
        // There is no limit on attempts: the loop ends when a step comes back without a conflict.
        // The attempt number and the time keep the stamp of a refused attempt distinct from that
        // of the one finally kept.
        for (int attempt = 0;; ++attempt) {
            const int refusedBefore = refused;
            const QString stamp
                = mine + QString::number(n) + u'.' + QString::number(attempt) + u'@' + QString::number(nowNs());
            {
                // Both cells belong to one user step, which the end of this block closes before
                // the answer is waited for.
                store::UserStep step(table, QStringLiteral("编辑"));
                // Read anew on every attempt. If this copy read 7 and wrote 8 while a colleague's
                // 8 came first, taking theirs leaves 8 in the cell and the next attempt writes 9,
                // so neither increment is lost.
                const long revenue = table.cell(row, Column::Revenue).toLong();
                table.setCell(row, Column::Revenue, QString::number(revenue + 1));
                table.setCell(row, Column::Remark, stamp);
            }
            waitUntil(answered);
            if (keeper.conflicts().empty()) {
                // A step refused for another reason is not made again, and its stamp stays out of
                // the list that is checked against the server's history.
                if (refused == refusedBefore)
                    confirmed << stamp;
                break;
            }
            ++conflicts;
            keeper.takeTheirs(); // the other's count, then this one's + 1 again
            // The colleague's row must be settled in the table before the next attempt reads the
            // revenue from it.
            waitUntil([&keeper] { return !keeper.hasUnanswered(); });
        }
    }
    // waitAll reads the two numbers in this order: conflicts first, then refusals.
    std::printf("done %d %d\n", conflicts, refused);
    // The times come from the clock the processes share, so the spans of the five can be laid side
    // by side to see that they overlapped.
    std::fprintf(stderr, "staff %d: from %lld to %lld ms\n", k, static_cast<long long>(began / 1000000),
                 static_cast<long long>(nowNs() / 1000000));
    std::fflush(stdout);
    waitForLine(); // everybody is done
    // Let the last notifications arrive; the server is quiet now.
    QElapsedTimer settle;
    settle.start();
    PgConnection own;
    own.open(login("staff" + QByteArray::number(k)), &error);
    // The sum of all row versions serves as a mark of how far the copy has come: once its own sum
    // equals the server's, the last changes have arrived. This needs a server nobody is writing
    // to, hence the wait for the parent's line before it.
    const qint64 serverSum = own.exec("SELECT sum(version) FROM customers").number(0, 0);
    for (;;) {
        qint64 sum = 0;
        for (qsizetype r = 0; r < table.rowCount(); ++r)
            sum += keeper.serverRef(table.rowId(r)).version;
        // After 5 seconds the copy is written out as it stands, and a missing change then shows as
        // a difference in fiveStaff.
        if (sum == serverSum || settle.elapsed() > 5000)
            break;
        waitMs(5);
    }
    QFile dump(outDir + QStringLiteral("/copy%1.txt").arg(k));
    dump.open(QIODevice::WriteOnly);
    dump.write(dumpCopy(table, keeper));
    QFile lat(outDir + QStringLiteral("/latency%1.txt").arg(k));
    lat.open(QIODevice::WriteOnly);
    for (const qint64 l : latencies)
        lat.write(QByteArray::number(l) + '\n');
    QFile stamps(outDir + QStringLiteral("/confirmed%1.txt").arg(k));
    stamps.open(QIODevice::WriteOnly);
    stamps.write(confirmed.join(u'\n').toUtf8());
    return 0;
}

// Takes nanoseconds and gives milliseconds. The vector is a copy, so sorting leaves the caller's
// order alone. With 20 values and p = 0.5 the index is 10, the eleventh smallest; the index is
// capped at the last value, and an empty list gives 0.
double percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, std::size_t(p * double(v.size())))]) / 1e6;
}

bool prepareServer(const QString &dataFile, PgConnection &super)
{
    QStringList staff;
    for (int k = 1; k <= kStaff; ++k)
        staff << QStringLiteral("staff%1").arg(k);
    if (runTool(QStringLiteral("bash"),
                QStringList {QStringLiteral(QQC_SOURCE_DIR "/scripts/team-server.sh"), QStringLiteral("--database"),
                             QString::fromLatin1(kDatabase)}
                    + staff)
        != 0)
        return false;
    // `arg` fills both places marked %1, so one name supplies the role and its password in the
    // form that login() uses.
    for (const QString &user : staff + QStringList {QStringLiteral("qqc_admin")})
        super.exec(QStringLiteral("ALTER ROLE %1 PASSWORD 'pw-%1'").arg(user).toUtf8().constData());
    CustomerTable table;
    ServerKeeper admin(table, login("qqc_admin"));
    QString error;
    // Opening fills the table from the server, as benchLoad relies on, so the data file is read
    // after it and the upload then sends the file's customers.
    if (!admin.open(&error) || !store::LoadDataFile(table, dataFile, store::DataFormat()).ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    const double up = bench::seconds([&] { admin.upload(&error); });
    bench::line("first upload of data.xls (COPY in)", up, "s");
    // The rows everybody works on count from 0.
    PgConnection own;
    own.open(login("qqc_admin"), &error);
    // The hot rows are found from the lowest id, since ids need not begin at 1. The staff address
    // the same customers as table rows 0 to 4.
    own.exec(QByteArray("UPDATE customers SET revenue = '0' WHERE id < (SELECT min(id) FROM customers) + ")
                 .append(QByteArray::number(kHotRows))
                 .constData());
    return true;
}

void benchLoad(qsizetype rows, const char *when)
{
    const QString sql = QStringLiteral("\\copy (SELECT id, version, status, nickname, qq, remark, grp, revenue, stars,"
                                       " potential, remind_at, handled_at, modified_at FROM customers)"
                                       " TO '/dev/null'");
    // Includes starting psql and logging in, as the load below includes opening its connection.
    // The rows go to the null device, so no disk writing is counted.
    const double psql = bench::seconds(
        [&] {
            runTool(QStringLiteral("psql"),
                    {QStringLiteral("-X"), QStringLiteral("-d"), QString::fromLatin1(kDatabase), QStringLiteral("-c"),
                     sql});
        },
        3);
    long rss = 0;
    const double load = bench::seconds(
        [&] {
            // Table and keeper are made inside the measured work, so each run starts from an empty
            // table, and their destruction counts towards the time.
            CustomerTable table;
            ServerKeeper keeper(table, login("staff1"));
            bench::resetPeak();
            QString error;
            if (!keeper.open(&error) || table.rowCount() != rows)
                std::fprintf(stderr, "load failed: %s\n", qPrintable(error));
            // Read while the table still exists. It is the memory of the whole process, and the
            // last run's value is the one printed.
            rss = bench::statusKb("VmRSS");
        },
        3);
    std::printf("%lld customers on the server, %s\n", static_cast<long long>(rows), when);
    bench::line("load from the server into the table", load, "s", "psql \\copy of the same rows", psql);
    bench::line("resident after the load", double(rss) / 1024, "MB");
}

int fiveStaff(PgConnection &super)
{
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> staff;
    for (int k = 1; k <= kStaff; ++k) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // This same program is started again with --staff, which main passes to staffMain, so
        // every member has a table, a connection and an event loop of its own.
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--staff"), QString::number(k), dir.path()});
        staff.push_back(std::move(p));
    }
    int refused = 0;
    // Reads one line from each process in turn; a line that came early waits in its pipe. "done 37
    // 0" yields 37 conflicts, which are returned, and 0 refusals, which are added to `refused`.
    // "ready" carries no numbers and counts as zeros.
    const auto waitAll = [&](const char *word) {
        int conflicts = 0;
        for (auto &p : staff) {
            while (!p->canReadLine())
                if (!p->waitForReadyRead(600000))
                    break;
            const QByteArray line = p->readLine();
            if (!line.startsWith(word))
                std::fprintf(stderr, "staff said: %s\n", line.constData());
            const QList<QByteArray> numbers = line.mid(qsizetype(strlen(word))).trimmed().split(' ');
            conflicts += numbers.value(0).toInt();
            refused += numbers.value(1).toInt();
        }
        return conflicts;
    };
    waitAll("ready");
    QElapsedTimer t;
    // Started once everybody is ready, so that logging in and loading stay out of the time.
    t.start();
    // Each "go" goes out now: written only when its process is next waited on, the
    // staff would start one after the other and never meet.
    for (auto &p : staff)
        p->write("go\n");
    for (auto &p : staff)
        p->waitForBytesWritten(10000);
    const int conflicts = waitAll("done");
    const double seconds = t.nsecsElapsed() / 1e9;
    // Sent after every "done" was waited for, so the staff compare their versions with a server
    // that has gone quiet.
    for (auto &p : staff) {
        p->write("finish\n");
        p->waitForBytesWritten(10000);
    }
    // The result files are complete only when the processes have ended.
    for (auto &p : staff)
        p->waitForFinished(-1);
    PgConnection db;
    QString error;
    db.open(login("qqc_admin"), &error);
    const QByteArray server = dumpServer(db);
    int equal = 0;
    std::vector<qint64> latencies;
    QStringList confirmed;
    for (int k = 1; k <= kStaff; ++k) {
        QFile copy(dir.filePath(QStringLiteral("copy%1.txt").arg(k)));
        copy.open(QIODevice::ReadOnly);
        equal += int(copy.readAll() == server);
        QFile lat(dir.filePath(QStringLiteral("latency%1.txt").arg(k)));
        lat.open(QIODevice::ReadOnly);
        for (const QByteArray &l : lat.readAll().split('\n'))
            if (!l.isEmpty())
                latencies.push_back(l.toLongLong());
        QFile stamps(dir.filePath(QStringLiteral("confirmed%1.txt").arg(k)));
        stamps.open(QIODevice::ReadOnly);
        confirmed += QString::fromUtf8(stamps.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Every change a copy was told the server kept is in the server's history
    // (each stamp is written once, by one change).
    std::set<QString> recorded;
    // Array elements count from 1 in PostgreSQL, and the fourth cell is the remark. The line is
    // used without unescaping because a stamp consists of letters, digits and signs that COPY
    // leaves as they are.
    db.copyOut(
        "COPY (SELECT new_cells[4] FROM customer_history WHERE action = 'U') TO STDOUT",
        [&](const char *line, int size) { recorded.insert(QString::fromUtf8(line, size)); }, &error);
    const qsizetype lost = std::count_if(confirmed.begin(), confirmed.end(),
                                         [&recorded](const QString &stamp) { return !recorded.contains(stamp); });
    // The hot rows began at 0 and each kept change adds 1. Had two staff both read 7 and both been
    // allowed to write 8, this sum would be one short of the confirmed stamps.
    const qint64 total
        = db.exec(QByteArray("SELECT sum(revenue::bigint) FROM customers WHERE id < (SELECT min(id) FROM customers) + ")
                      .append(QByteArray::number(kHotRows))
                      .constData())
              .number(0, 0);
    std::printf("%d staff, %d changes each to the same %d rows (revenue + 1 and a remark), as fast as answered\n",
                kStaff, kChanges, kHotRows);
    bench::line("all changes made in", seconds, "s");
    bench::line("refused by the version check (a colleague's came first), then redone", conflicts, "");
    bench::line("refused for another reason", refused, "");
    bench::line("changes the copies were told were kept", double(confirmed.size()), "");
    bench::line("of them missing from the server's history (want 0)", double(lost), "");
    bench::line("copies equal to the server's table (of 5)", equal, "");
    bench::line("revenue counted on the server (want the kept changes)", double(total), "");
    bench::line("changes seen by others (samples)", double(latencies.size()), "");
    bench::line("seen by others, median (target 50 ms)", percentile(latencies, 0.5), "ms");
    bench::line("seen by others, 99th percentile (target 250)", percentile(latencies, 0.99), "ms");
    Q_UNUSED(super);
    // A run without a single conflict fails too, because it would not have put the version check
    // to the test.
    return equal == kStaff && lost == 0 && total == confirmed.size() && conflicts > 0 ? 0 : 1;
}

/// The pids of the cluster's server processes: the postmaster and its children.
QList<pid_t> serverPids(PgConnection &super)
{
    // The first line of postmaster.pid holds the postmaster's process id. If the file cannot be
    // opened, the list is empty.
    QFile pidFile(super.exec("SHOW data_directory").text(0, 0) + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return {};
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toLong());
    QList<pid_t> pids {postmaster};
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (entry.toLong() > 0 && stat.open(QIODevice::ReadOnly)) {
            const QByteArray s = stat.readAll();
            // The command name in parentheses may itself hold spaces or brackets, so the fields
            // are counted from after the last one. "812 (postgres) S 790 …" becomes "S 790 …", and
            // field 1 is the parent, 790.
            const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLong() == postmaster)
                pids << pid_t(entry.toLong());
        }
    }
    return pids;
}

/// How long the window's thread is held while a copy saves: the event loop's
/// longest gap (a 10 ms heartbeat) over steps sent through a relay that passes,
/// slows, or holds the traffic, to a stopped server, and onto a row locked by
/// another session; beside it, the same statement sent the way the window used
/// to, waiting for its answer.
void linkFigures(PgConnection &super)
{
    testing::StallingProxy proxy(qEnvironmentVariableIntValue("PGPORT"));
    // The added host and port lead to the relay, so the keeper's traffic can be slowed or held
    // while `super` keeps its direct connection.
    PgConnection::Params through = login("staff1");
    through.emplace_back("host", "127.0.0.1");
    through.emplace_back("port", QByteArray::number(proxy.port()));
    CustomerTable table;
    ServerKeeper keeper(table, through);
    QString error;
    if (!keeper.open(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return;
    }
    keeper.setAnswerDelays(400, 3000);
    bool stalledSeen = false;
    QElapsedTimer sinceStep;
    double stalledAfter = 0;
    // Notes just the first stall after a step; `figure` clears the flag before each of its cases.
    QObject::connect(&keeper, &ServerKeeper::stalled, [&](bool on) {
        if (on && !stalledSeen) {
            stalledSeen = true;
            stalledAfter = sinceStep.nsecsElapsed() / 1e9;
        }
    });
    QString refusedWhy;
    QObject::connect(&keeper, &ServerKeeper::keepFailed, [&refusedWhy](const QString &why) { refusedWhy = why; });
    int n = 0;
    const auto step = [&](qsizetype row) {
        // Started before the change itself, so that time spent on this thread in making the step
        // is counted in the answer.
        sinceStep.start();
        store::UserStep s(table, QStringLiteral("编辑"));
        table.setCell(row, Column::Remark, QStringLiteral("link-%1").arg(++n));
    };
    const auto answered = [&keeper] {
        if (!keeper.conflicts().empty())
            keeper.takeTheirs(); // none is made here; should one come, the figure goes on
        return !keeper.hasUnanswered();
    };
    std::printf("the window's thread while saving, one customer's remark a step\n");
    for (const int delay : {0, 200}) {
        proxy.setDelay(delay);
        // Lets a full round trip pass at the new delay, 450 ms for 200 ms each way, before the
        // heartbeat starts.
        waitMs(2 * delay + 50);
        testing::Heartbeat beat;
        std::vector<qint64> answers;
        for (int i = 0; i < 20; ++i) {
            step(i % kHotRows);
            waitUntil(answered);
            answers.push_back(sinceStep.nsecsElapsed());
        }
        // Read before the direct statements below, which hold this thread on purpose and would
        // otherwise count as the keeper's gap.
        const double block = double(beat.longestGapMs());
        // The way the window used to send it: the statement waited for on this thread.
        PgConnection direct;
        direct.open(through, &error);
        qint64 longest = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            // Three statements are each waited for in turn, so with 200 ms each way a step holds
            // the thread for at least 3 × 400 = 1200 ms.
            t.start();
            direct.exec("BEGIN");
            direct.exec("UPDATE customers SET remark = $1 WHERE id = (SELECT min(id) + 100 FROM customers)",
                        {QByteArray("sync-") + QByteArray::number(i)});
            direct.exec("COMMIT");
            longest = std::max(longest, t.nsecsElapsed());
        }
        const QByteArray what = QByteArray("link ") + QByteArray::number(delay) + " ms each way: longest block";
        bench::line(what.constData(), block, "ms", "a step waited for on the thread", double(longest) / 1e6);
        bench::line("  answer, median", percentile(answers, 0.5), "ms");
    }
    proxy.setDelay(0);
    waitMs(100);

    // One case: the trouble is set up first, then a step is made into it. The release runs from a
    // timer of this thread, so it depends on the event loop that waitUntil keeps running.
    const auto figure = [&](const char *what, int releaseMs, const std::function<void()> &hold,
                            const std::function<void()> &release) {
        stalledSeen = false;
        refusedWhy.clear();
        testing::Heartbeat beat;
        hold();
        step(1);
        QTimer::singleShot(releaseMs, Qt::PreciseTimer, release);
        waitUntil(answered, releaseMs + 60000);
        const double answer = sinceStep.nsecsElapsed() / 1e9;
        waitMs(releaseMs > 0 ? 0 : 0);
        std::printf("%s\n", what);
        bench::line("  longest block of the window's thread", double(beat.longestGapMs()), "ms");
        // A 0 here means that no stall was reported.
        bench::line("  red panel (no answer) after", stalledSeen ? stalledAfter : 0, "s");
        bench::line(refusedWhy.isEmpty() ? "  confirmed after" : "  taken back with the reason after", answer, "s");
        if (!refusedWhy.isEmpty())
            std::printf("    %s\n", qPrintable(refusedWhy.section(u'\n', 0, 0)));
        // A case may cost the keeper its connection; the next one should begin with it restored,
        // and up to 30 seconds are allowed for that.
        if (!keeper.isConnected())
            waitUntil([&keeper] { return keeper.isConnected(); }, 30000);
    };
    figure(
        "the link holds all traffic 30 s", 30000, [&] { proxy.hold(true); }, [&] { proxy.hold(false); });
    // Gathered beforehand, since a stopped server could not answer the query this needs.
    const QList<pid_t> pids = serverPids(super);
    figure(
        "the server's processes stopped (SIGSTOP) 40 s", 40000,
        [&] {
            // Stopped processes keep their sockets open, so the copy meets silence and not a
            // closed connection.
            for (const pid_t pid : pids)
                ::kill(pid, SIGSTOP);
        },
        [&] {
            for (const pid_t pid : pids)
                ::kill(pid, SIGCONT);
        });
    // A session of its own, because the row lock has to belong to a transaction other than the
    // keeper's.
    PgConnection locker;
    locker.open(login("qqc_admin"), &error);
    figure(
        "the customer's row locked by another session (SELECT … FOR UPDATE, held 20 s)", 20000,
        [&] {
            locker.exec("BEGIN");
            // The lowest id plus 1 is table row 1, the one `figure` steps on.
            locker.exec("SELECT * FROM customers WHERE id = (SELECT min(id) + 1 FROM customers) FOR UPDATE");
        },
        [&] { locker.exec("ROLLBACK"); });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The form fiveStaff uses for its child processes, handled before the arguments meant for the
    // user.
    if (args.size() == 4 && args[1] == u"--staff")
        return staffMain(args[2].toInt(), args[3]);
    const bool loadOnly = args.size() == 3 && args[2] == u"--load-only";
    const bool savesOnly = args.size() == 3 && args[2] == u"--saves-only";
    if (args.size() != 2 && !loadOnly && !savesOnly) {
        std::fprintf(stderr, "usage (inside pg_virtualenv): bench_team DATAFILE [--load-only | --saves-only]\n");
        return 2;
    }
    PgConnection super;
    QString error;
    if (!super.open({{"dbname", "postgres"}}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("team mode on PostgreSQL (loopback)\n");
    if (!prepareServer(args[1], super))
        return 1;
    PgConnection db;
    db.open(login("qqc_admin"), &error);
    // Counted on the server, and the number of rows benchLoad expects in the table after each
    // load.
    const qsizetype rows = qsizetype(db.exec("SELECT count(*) FROM customers").number(0, 0));
    if (!savesOnly)
        benchLoad(rows, "as uploaded");
    if (loadOnly)
        return 0;
    // Kept for the exit status, so that the link figures and the second load are still printed
    // when a check among the staff fails. The timings do not affect the status.
    const int result = fiveStaff(super);
    linkFigures(super);
    // Changed rows now lie elsewhere on the server's disk: the table sorts them by id.
    if (!savesOnly)
        benchLoad(rows, "after the staff's changes");
    return result;
}
