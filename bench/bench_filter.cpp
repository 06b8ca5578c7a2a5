// The filter box as the user types: each keystroke's filtering of every customer,
// beside a plain substring scan of the same five cells; the key index's build
// time and size.
#include "BenchSupport.h"

#include "find/CustomerIndex.h"
#include "find/ListFilter.h"
#include "find/RowKey.h"
#include "store/CustomerTable.h"
#include "store/DataFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>

namespace {

// What a plain scan does per keystroke: each of the five cells searched for the
// text as typed, without case.
std::size_t plainScan(const store::CustomerTable &table, const QString &typed)
{
    std::size_t found = 0;
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        for (const QStringView cell : find::searchedCells(table.rowText(r))) {
            if (cell.contains(typed, Qt::CaseInsensitive)) {
                ++found;
                break;
            }
        }
    }
    return found;
}

// The processor time the process has used, all its threads together.
double processorSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // --alone: only the filter, key after key, as a user types, pausing between
    // two keys while the filter works out the next key's ranks (as the window
    // does); the scans beside it read the whole text between two keys and leave
    // the caches cold. --alone=MS: pauses of at most MS ms (0: keys typed faster
    // than that work). Words after it replace the usual ones.
    const QByteArray mode = argc >= 3 ? QByteArray(argv[2]) : QByteArray();
    const bool alone = mode == "--alone" || mode.startsWith("--alone=");
    const qint64 pauseMs = mode.startsWith("--alone=") ? mode.mid(8).toLongLong() : -1;
    if (argc != 2 && !alone) {
        std::fprintf(stderr, "usage: bench_filter DATAFILE [--alone[=MS] [WORD...]]\n");
        return 2;
    }
    store::CustomerTable table;
    find::CustomerIndex index(table);
    (void)store::LoadDataFile(table, QString::fromLocal8Bit(argv[1]), store::kDefaultEncoding);
    const qsizetype rows = table.rowCount();
    std::printf("%s: %lld rows\n", argv[1], static_cast<long long>(rows));

    // The load started the build on its thread; the window would go on meanwhile.
    QElapsedTimer building;
    building.start();
    while (!index.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    bench::line("key index built on its thread after load", building.nsecsElapsed() / 1e6, "ms");
    bench::line("key index size per customer", double(index.bytes()) / double(rows), "B");

    auto lineAt = [&](qsizetype r) { return table.rowText(r); };
    // Words typed a key at a time, as a user types them.
    QStringList words {QStringLiteral("zhangw"), QStringLiteral("lml"),  QStringLiteral("wangfang"),
                       QStringLiteral("31415"),  QStringLiteral("朋友"), QStringLiteral("tom")};
    if (argc > 3) {
        words.clear();
        for (int i = 3; i < argc; ++i)
            words.append(QString::fromLocal8Bit(argv[i]));
    }
    // As the window does once the keys are built, while nobody types.
    find::ListFilter withIndex;
    withIndex.prepare(rows);
    if (const QByteArray from = qgetenv("QQC_BEST_FIRST_FROM"); !from.isEmpty())
        withIndex.setShowBestFirstFrom(from.toLongLong());
    for (const QString &word : std::as_const(words)) {
        // The box cleared for the next word, as a user does: the filter is the
        // list's own and keeps its buffers.
        withIndex.forget();
        find::ListFilter withoutIndex;
        for (qsizetype n = 1; n <= word.size(); ++n) {
            const QString typed = word.first(n);
            std::size_t found = 0, again = 0, plainFound = 0;
            const double cpuBefore = processorSeconds();
            const double keyed = bench::seconds([&] { found = withIndex.apply(typed, rows, lineAt, &index).size(); });
            if (alone) {
                // The processor time of both threads: on a shared machine the
                // steadier figure, and about twice the time when both cores are free.
                const QByteArray rowsShown = withIndex.isComplete()
                    ? QByteArray(QByteArray::number(qulonglong(found)) + " rows")
                    : QByteArray("best " + QByteArray::number(qulonglong(found)) + " rows first");
                const QByteArray what = "key \"" + typed.toUtf8() + "\" (" + rowsShown + ", typed alone; processor "
                    + QByteArray::number((processorSeconds() - cpuBefore) * 1000, 'f', 1) + " ms)";
                bench::line(what.constData(), keyed * 1000, "ms");
                if (pauseMs == 0 && n < word.size())
                    continue; // the next key at once
                // The pause, spent as the window spends it: the rows below the best
                // first, then the next key's ranks; after a word's last key, until done.
                const qint64 pause = n == word.size() ? -1 : pauseMs;
                const double idleBefore = processorSeconds();
                QElapsedTimer paused;
                paused.start();
                const bool bestFirst = !withIndex.isComplete();
                bool more = true;
                while (more && (pause < 0 || paused.elapsed() < pause)) {
                    if (withIndex.isComplete()) {
                        more = n < word.size() && withIndex.prepareNext(lineAt);
                    } else if (!withIndex.resolveMore(lineAt)) {
                        const QByteArray below = "  the rest below them: all "
                            + QByteArray::number(qulonglong(withIndex.shown().size())) + " rows";
                        bench::line(below.constData(), keyed * 1000 + double(paused.nsecsElapsed()) / 1e6,
                                    "ms after the key");
                    }
                }
                if (bestFirst && !withIndex.isComplete())
                    bench::line("  the rest below them: still to read when the next key came", 0, "");
                if (n == word.size())
                    continue;
                const QByteArray worked = "  pause: the next key's ranks worked out"
                    + QByteArray(more ? " in part" : "") + " (processor "
                    + QByteArray::number((processorSeconds() - idleBefore) * 1000, 'f', 1) + " ms)";
                bench::line(worked.constData(), double(paused.nsecsElapsed()) / 1e6, "ms");
                continue;
            }
            const double unkeyed
                = bench::seconds([&] { again = withoutIndex.apply(typed, rows, lineAt, nullptr).size(); });
            // The rows found, all of them, for the check.
            found = withIndex.finish(lineAt).size();
            again = withoutIndex.finish(lineAt).size();
            const double plain = bench::seconds([&] { plainFound = plainScan(table, typed); });
            const QByteArray what = "key \"" + typed.toUtf8() + "\" (" + QByteArray::number(qulonglong(found))
                + (found == again ? "" : " MISMATCH") + " rows; " + QByteArray::number(unkeyed * 1000, 'f', 1)
                + " ms without keys)";
            bench::line(what.constData(), keyed * 1000, "ms", "baseline: plain substring scan", plain * 1000);
            (void)plainFound;
        }
    }
    return 0;
}
