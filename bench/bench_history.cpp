// Versions of a big data file: an unchanged start and close beside the same with
// versions off, keeping one (window-thread time and in all), and comparing two
// versions of it.
#include "BenchSupport.h"

#include "history/Gzip.h"
#include "history/VersionCompare.h"
#include "history/VersionFile.h"
#include "history/VersionKeeper.h"
#include "importing/OutsideMerge.h"
#include "platform/Clock.h"
#include "store/CustomerTable.h"
#include "store/DataKeeper.h"
#include "store/DateTimeText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A clock that moves only when it is read: the first reading is 09:00:01, the next 09:00:02, so no
// two readings are alike however fast the benchmark runs.
class StepClock final : public platform::Clock
{
public:
    QDateTime now() const override { return m_now = m_now.addSecs(1); }

private:
    mutable QDateTime m_now = QDateTime(QDate(2026, 1, 1), QTime(9, 0));
};

/// The version written last in `folder`.
QString newest(const QString &folder)
{
    // Takes the list's first entry; value(0) gives a default-constructed one when the folder holds
    // no versions, where indexing would be out of range.
    return history::listVersions(folder).value(0).path;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_history DATAFILE\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir dir(QFileInfo(source).absolutePath() + QStringLiteral("/bench-XXXXXX"));
    const QString data = dir.filePath(QStringLiteral("data.xls"));
    QFile::copy(source, data);

    StepClock clock;

    // A start and a close of an unchanged file, as the program does them (read,
    // the save at exit, the keepers gone), with versions and without, rounds in
    // turn: the versions cost the close nothing more than the check that the
    // save wrote the same bytes, and leave no copy behind.
    {
        QTemporaryDir runs(QFileInfo(source).absolutePath() + QStringLiteral("/bench-XXXXXX"));
        const QString runData = runs.filePath(QStringLiteral("data.xls"));
        QFile::copy(source, runData);
        auto startAndClose = [&](bool withVersions, bool change = false) {
            return bench::seconds([&] {
                store::CustomerTable t;
                store::DataKeeper k(t, runData, store::kDefaultEncoding);
                k.setAutosave(false);
                k.open(clock.now());
                std::unique_ptr<history::VersionKeeper> v;
                if (withVersions)
                    v = std::make_unique<history::VersionKeeper>(k, t, clock);
                if (change)
                    t.setCell(0, store::Column::Remark, QString::number(clock.now().toSecsSinceEpoch()));
                k.flush();
            });
        };
        startAndClose(true); // the file into the system's cache
        std::vector<double> on;
        std::vector<double> off;
        for (int round = 0; round < 5; ++round) {
            on.push_back(startAndClose(true));
            off.push_back(startAndClose(false));
        }
        std::sort(on.begin(), on.end());
        std::sort(off.begin(), off.end());
        bench::line("unchanged start and close, versions on (median of 5)", on[2], "s", "the same, versions off",
                    off[2]);
        const QString folder = QDir(runs.path()).filePath(QString::fromUtf8(history::kVersionFolder));
        std::printf("  versions on: %.3f to %.3f s; off: %.3f to %.3f s; versions kept: %lld\n", on.front(), on.back(),
                    off.front(), off.back(), static_cast<long long>(history::listVersions(folder).size()));
        // A run that changed the file: its version is left whole for the next start
        // to compress, so the close waits for no gzip either.
        on.clear();
        off.clear();
        for (int round = 0; round < 3; ++round) {
            on.push_back(startAndClose(true, true));
            off.push_back(startAndClose(false, true));
        }
        std::sort(on.begin(), on.end());
        std::sort(off.begin(), off.end());
        bench::line("start, a change and close, versions on (median of 3)", on[1], "s", "the same, versions off",
                    off[1]);
        std::printf("  left for the next start to compress: %lld file(s)\n",
                    static_cast<long long>(QDir(folder).entryList(QDir::Files | QDir::Hidden).size()
                                           - history::listVersions(folder).size()));
    }

    // Another program appends a customer: finding it before a save (the identity
    // moved, so the file is hashed), reading the file as it is now, and merging
    // it (the plan, then its apply).
    {
        QTemporaryDir runs(QFileInfo(source).absolutePath() + QStringLiteral("/bench-XXXXXX"));
        const QString runData = runs.filePath(QStringLiteral("data.xls"));
        QFile::copy(source, runData);
        store::CustomerTable t;
        store::DataKeeper k(t, runData, store::kDefaultEncoding);
        k.setAutosave(false);
        k.open(clock.now());
        (void)k.knownState(); // the hash of the load, taken beside it
        {
            QFile f(runData);
            f.open(QIODevice::Append);
            f.write("\t\xcd\xe2\xc0\xb4\t99999999\t\t\t\t\t\t\t\t\r\n");
        }
        t.setCell(0, store::Column::Remark, QStringLiteral("改过"));
        bool found = false;
        bench::line("outside change: found before the save (stat, hash)",
                    bench::seconds([&] { found = k.checkForOutsideChange(); }), "s");
        store::CustomerTable outside;
        store::FileState seen;
        bench::line("outside change: read the file as it is now",
                    bench::seconds([&] { k.readFileNow(outside, &seen); }), "s");
        importing::OutsideMerge merge;
        bench::line("outside change: plan the merge", bench::seconds([&] {
                        bool everything = false;
                        merge = importing::planOutsideMerge(t.snapshot(), outside.snapshot(),
                                                            k.changedSinceSaved(&everything), everything,
                                                            store::minuteStamp(clock.now()));
                    }),
                    "s");
        bench::line("outside change: apply the merge", bench::seconds([&] { merge.plan->apply(t); }), "s");
        std::printf("  found: %s; added %lld, updated %lld, kept ours %lld\n", found ? "yes" : "no",
                    static_cast<long long>(merge.plan->added()), static_cast<long long>(merge.plan->updated()),
                    static_cast<long long>(merge.keptOurs));
    }

    store::CustomerTable table;
    store::DataKeeper keeper(table, data, store::kDefaultEncoding);
    keeper.setAutosave(false);
    keeper.open(clock.now());
    history::VersionKeeper versions(keeper, table, clock);
    std::printf("%s: %lld rows\n", argv[1], static_cast<long long>(table.rowCount()));

    // A save that changes the file: the link on the window's thread, then the
    // compressing, which starts once the save has ended.
    table.setCell(0, store::Column::Remark, QStringLiteral("改过"));
    double total = bench::seconds([&] {
        const double window = bench::seconds([&] { keeper.flush(); });
        versions.waitForDone();
        bench::line("a save keeping the file before it: window thread (link and save)", window * 1000, "ms");
    });
    bench::line("keep the file before a save: in all (gzip -1)", total, "s");
    const QString first = newest(versions.folder());
    if (first.isEmpty()) {
        std::fprintf(stderr, "bench_history: no version was kept before the save\n");
        return 1;
    }
    std::printf("  version: %.1f MB of %.1f MB\n", QFileInfo(first).size() / 1e6, QFileInfo(data).size() / 1e6);

    // Before a big change: a snapshot on the window's thread, encoding and
    // compressing on the keeper's.
    std::vector<qsizetype> gone;
    for (qsizetype r = 0; r < table.rowCount(); r += 1000)
        gone.push_back(r);
    total = bench::seconds([&] {
        const double window = bench::seconds([&] { table.removeRows(gone); });
        versions.waitForDone();
        bench::line("remove 1,000 customers: window thread, keeping included", window * 1000, "ms");
    });
    bench::line("keep the table before the removal: in all", total, "s");
    for (qsizetype r = 0; r < table.rowCount(); r += 100)
        table.setCell(r, store::Column::Remark, QStringLiteral("改过的备注"));
    for (int i = 0; i < 1000; ++i)
        table.appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("新客户"), QString::number(i)}));
    versions.keepTable(history::VersionKind::BeforeReplace);
    versions.waitForDone();
    const QString second = newest(versions.folder());
    if (second == first) {
        std::fprintf(stderr, "bench_history: no version was kept of the changed table\n");
        return 1;
    }
    history::Comparison c;

    // What the window does: one version read, then matched with the table.
    {
        history::MappedBytes bytes;
        QString error;
        const double inflate = bench::seconds([&] { history::gunzipFile(first, &bytes, &error); });
        bench::line("read a version: inflate", inflate, "s");
        store::CustomerTable scratch;
        const double decode
            = bench::seconds([&] { (void)store::LoadDataBytes(scratch, bytes.view(), keeper.format()); });
        bench::line("read a version: decode into a table", decode, "s");
        const double window
            = bench::seconds([&] { c = history::compareVersion(first, keeper.format(), table.snapshot(), &error); });
        bench::line("compare a version with the table (as the window does)", window, "s");
    }

    // Comparing two versions: both read (side by side, as two threads), then matched.
    history::LoadedVersion a;
    history::LoadedVersion b;
    const double read = bench::seconds([&] {
        QThread *other = QThread::create([&] { b = history::loadVersion(second, keeper.format()); });
        other->start();
        a = history::loadVersion(first, keeper.format());
        other->wait();
        delete other;
    });
    const double match = bench::seconds([&] { c = history::compareRows(a.table->snapshot(), b.table->snapshot()); });
    bench::line("compare two versions: read both (two threads)", read, "s");
    bench::line("compare two versions: match by QQ number", match, "s");
    bench::line("compare two versions: in all", read + match, "s");
    std::printf("  added %lld, removed %lld, changed %lld\n", static_cast<long long>(c.added),
                static_cast<long long>(c.removed), static_cast<long long>(c.changed));
    return 0;
}
