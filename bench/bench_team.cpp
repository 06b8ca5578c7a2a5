// Team mode against a real PostgreSQL server (run inside pg_virtualenv, see
// scripts/bench-team.sh): a million customers loaded beside psql's \copy of the
// same rows, and five staff changing rows at once, each in a process of its own.
#include "BenchSupport.h"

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
#include <cstdio>
#include <iostream>
#include <string>

using store::Column;
using store::CustomerTable;
using team::PgConnection;
using team::ServerKeeper;

namespace {

constexpr int kStaff = 5;
constexpr int kChanges = 1000;
constexpr int kHotRows = 200; // the rows everybody works on: conflicts happen
const QByteArray kDatabase = "qqc_bench";

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PgConnection::Params login(const QByteArray &user)
{
    return {{"user", user}, {"password", "pw-" + user}, {"dbname", kDatabase}};
}

int runTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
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
    std::vector<std::pair<qint64, qsizetype>> order;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        order.emplace_back(keeper.serverRef(table.rowId(r)).id, r);
    std::sort(order.begin(), order.end());
    QByteArray out;
    for (const auto &[id, r] : order)
        out.append(QByteArray::number(id)).append('\t').append(table.rowText(r).toUtf8()).append('\n');
    return out;
}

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
    QSocketNotifier in(0, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, &loop, [&] {
        std::string line;
        std::getline(std::cin, line);
        loop.quit();
    });
    loop.exec();
}

/// One staff member: changes kChanges hot rows (revenue + 1, a stamped remark)
/// as fast as a few milliseconds apart, and notes when others' stamps arrive.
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
    const QString mine = QStringLiteral("s%1-").arg(k);
    QObject::connect(&table, &CustomerTable::changed, [&](const store::TableChange &c) {
        if (c.kind != store::TableChange::Kind::Cells || c.byUser)
            return;
        const qint64 now = nowNs();
        // The record holds each changed row's line; the remark says who and when.
        for (qsizetype i = 0; i < c.after.size(); ++i) {
            const QStringView remark = store::CustomerRow::cellOfLine(c.after.at(i), Column::Remark);
            const qsizetype at = remark.indexOf(u'@');
            if (at > 0 && !remark.startsWith(mine))
                latencies.push_back(now - remark.mid(at + 1).toLongLong());
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    waitForLine();

    QRandomGenerator rng(quint32(k * 7919));
    int conflicts = 0;
    for (int n = 0; n < kChanges; ++n) {
        const qsizetype row = qsizetype(rng.bounded(quint32(kHotRows)));
        for (;;) {
            {
                store::UserStep step(table, QStringLiteral("编辑"));
                const long revenue = table.cell(row, Column::Revenue).toLong();
                table.setCell(row, Column::Revenue, QString::number(revenue + 1));
                table.setCell(row, Column::Remark,
                              QString(mine + QString::number(n) + u'@' + QString::number(nowNs())));
            }
            if (keeper.conflicts().empty())
                break;
            ++conflicts;
            keeper.takeTheirs(); // the other's count, then this one's + 1 again
        }
        waitMs(2);
    }
    std::printf("done %d\n", conflicts);
    std::fflush(stdout);
    waitForLine(); // everybody is done
    // Let the last notifications arrive; the server is quiet now.
    QElapsedTimer settle;
    settle.start();
    PgConnection own;
    own.open(login("staff" + QByteArray::number(k)), &error);
    qint64 serverSum = own.exec("SELECT sum(version) FROM customers").number(0, 0);
    for (;;) {
        qint64 sum = 0;
        for (qsizetype r = 0; r < table.rowCount(); ++r)
            sum += keeper.serverRef(table.rowId(r)).version;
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
    return 0;
}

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
    for (const QString &user : staff + QStringList {QStringLiteral("qqc_admin")})
        super.exec(QStringLiteral("ALTER ROLE %1 PASSWORD 'pw-%1'").arg(user).toUtf8().constData());
    CustomerTable table;
    ServerKeeper admin(table, login("qqc_admin"));
    QString error;
    if (!admin.open(&error) || !store::LoadDataFile(table, dataFile, store::DataFormat()).ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    const double up = bench::seconds([&] { admin.upload(&error); });
    bench::line("first upload of data.xls (COPY in)", up, "s");
    // The rows everybody works on count from 0.
    PgConnection own;
    own.open(login("qqc_admin"), &error);
    own.exec(
        QByteArray("UPDATE customers SET revenue = '0' WHERE id < (SELECT min(id) FROM customers) + ")
            .append(QByteArray::number(kHotRows))
            .constData());
    return true;
}

void benchLoad(qsizetype rows, const char *when)
{
    const QString sql = QStringLiteral("\\copy (SELECT id, version, status, nickname, qq, remark, grp, revenue, stars,"
                                       " potential, remind_at, handled_at, modified_at FROM customers)"
                                       " TO '/dev/null'");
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
            CustomerTable table;
            ServerKeeper keeper(table, login("staff1"));
            bench::resetPeak();
            QString error;
            if (!keeper.open(&error) || table.rowCount() != rows)
                std::fprintf(stderr, "load failed: %s\n", qPrintable(error));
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
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--staff"), QString::number(k), dir.path()});
        staff.push_back(std::move(p));
    }
    const auto waitAll = [&](const char *word) {
        int conflicts = 0;
        for (auto &p : staff) {
            while (!p->canReadLine())
                if (!p->waitForReadyRead(600000))
                    break;
            const QByteArray line = p->readLine();
            if (!line.startsWith(word))
                std::fprintf(stderr, "staff said: %s\n", line.constData());
            conflicts += line.mid(qsizetype(strlen(word))).trimmed().toInt();
        }
        return conflicts;
    };
    waitAll("ready");
    QElapsedTimer t;
    t.start();
    for (auto &p : staff)
        p->write("go\n");
    const int conflicts = waitAll("done");
    const double seconds = t.nsecsElapsed() / 1e9;
    for (auto &p : staff) {
        p->write("finish\n");
        p->waitForFinished(-1);
    }
    PgConnection db;
    QString error;
    db.open(login("qqc_admin"), &error);
    const QByteArray server = dumpServer(db);
    int equal = 0;
    std::vector<qint64> latencies;
    for (int k = 1; k <= kStaff; ++k) {
        QFile copy(dir.filePath(QStringLiteral("copy%1.txt").arg(k)));
        copy.open(QIODevice::ReadOnly);
        equal += int(copy.readAll() == server);
        QFile lat(dir.filePath(QStringLiteral("latency%1.txt").arg(k)));
        lat.open(QIODevice::ReadOnly);
        for (const QByteArray &l : lat.readAll().split('\n'))
            if (!l.isEmpty())
                latencies.push_back(l.toLongLong());
    }
    const qint64 total
        = db.exec(QByteArray("SELECT sum(revenue::bigint) FROM customers WHERE id < (SELECT min(id) FROM customers) + ")
                      .append(QByteArray::number(kHotRows))
                      .constData())
              .number(0, 0);
    std::printf("%d staff, %d changes each to %d shared rows\n", kStaff, kChanges, kHotRows);
    bench::line("all changes made in", seconds, "s");
    bench::line("refused by the version check, then redone", conflicts, "");
    bench::line("copies equal to the server's table (of 5)", equal, "");
    bench::line("revenue counted on the server (want 5000)", double(total), "");
    bench::line("changes seen by others (samples)", double(latencies.size()), "");
    bench::line("seen by others, median (target 50 ms)", percentile(latencies, 0.5), "ms");
    bench::line("seen by others, 99th percentile (target 250)", percentile(latencies, 0.99), "ms");
    Q_UNUSED(super);
    return equal == kStaff && total == kStaff * kChanges ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--staff")
        return staffMain(args[2].toInt(), args[3]);
    const bool loadOnly = args.size() == 3 && args[2] == u"--load-only";
    if (args.size() != 2 && !loadOnly) {
        std::fprintf(stderr, "usage (inside pg_virtualenv): bench_team DATAFILE [--load-only]\n");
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
    const qsizetype rows = qsizetype(db.exec("SELECT count(*) FROM customers").number(0, 0));
    benchLoad(rows, "as uploaded");
    if (loadOnly)
        return 0;
    const int result = fiveStaff(super);
    // Changed rows now lie elsewhere on the server's disk: the table sorts them by id.
    benchLoad(rows, "after the staff's changes");
    return result;
}
