// 统计 on a generated data file: every figure of the statistics window over all
// customers and over a list of half of them, beside the status bar's revenue total.
#include "BenchSupport.h"

#include "statsfigures/Figures.h"
#include "store/CustomerTable.h"
#include "store/DataFile.h"
#include "store/Statistics.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <ctime>

namespace {

/// Processor seconds of this thread taken by `work`, best of `runs`: on a busy
/// machine the steadier figure beside the wall time.
double processorSeconds(const std::function<void()> &work, int runs)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        timespec start {}, end {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        work();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        best = std::min(best, double(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_stats DATAFILE\n");
        return 2;
    }
    store::CustomerTable table;
    if (!store::LoadDataFile(table, QString::fromLocal8Bit(argv[1]), store::kDefaultEncoding).ok()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // The generated months lie in 2014.
    const QDate today(2015, 6, 30);
    const store::DateTimeFormat format;
    constexpr int kRuns = 5;
    std::printf("统计: %lld rows\n", static_cast<long long>(table.rowCount()));

    // The baseline: the status bar's total, one pass over the revenue cells.
    store::RevenueTotal total;
    const double baseline = bench::seconds([&] { total = store::totalRevenue(table); }, kRuns);
    stats::Figures figures;
    const double snapshot = bench::seconds([&] { (void)stats::Scope::wholeTable(table); }, kRuns);
    const double all = bench::seconds(
        [&] { figures = stats::computeFigures(stats::Scope::wholeTable(table), today, format); }, kRuns);
    std::vector<qsizetype> half;
    for (qsizetype r = 0; r < table.rowCount(); r += 2)
        half.push_back(r);
    stats::Figures some;
    const double list = bench::seconds(
        [&] { some = stats::computeFigures(stats::Scope::tableRows(table, half), today, format); }, kRuns);
    const double allProcessor = processorSeconds(
        [&] { figures = stats::computeFigures(stats::Scope::wholeTable(table), today, format); }, kRuns);
    const double baselineProcessor = processorSeconds([&] { total = store::totalRevenue(table); }, kRuns);
    std::printf("  total %s, %lld groups, %lld handled\n", qPrintable(store::formatRevenue(figures.revenue)),
                static_cast<long long>(figures.groupCount), static_cast<long long>(figures.handled));
    bench::line("snapshot of the table (window thread)", snapshot * 1e3, "ms", "baseline: status-bar total",
                baseline * 1e3);
    bench::line("all figures, all customers (worker thread)", all * 1e3, "ms", "baseline: status-bar total",
                baseline * 1e3);
    bench::line("the same, processor time", allProcessor * 1e3, "ms", "baseline: its processor time",
                baselineProcessor * 1e3);
    bench::line("all figures, a list of half of them", list * 1e3, "ms", "baseline: status-bar total", baseline * 1e3);
    const bool same = store::formatRevenue(figures.revenue) == store::formatRevenue(total)
        && figures.customers == table.rowCount() && some.customers == qsizetype(half.size());
    return same ? 0 : 1;
}
