// 今日提醒 on a generated data file: finding the overdue, today's and the next
// seven days' reminders, counting the overdue ones, and filling the window.
#include "BenchSupport.h"
#include "SilentPlatform.h"

#include "platform/Platform.h"
#include "remind/DueReminderModel.h"
#include "remind/DueReminders.h"
#include "remind/ReminderRows.h"
#include "remind/TodayWindow.h"
#include "store/CustomerTable.h"
#include "store/DataFile.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

// The generated reminders lie anywhere in 2014: in the middle of it about half
// of them are overdue.
struct MidYearClock final : platform::Clock {
    QDateTime now() const override { return QDateTime(QDate(2014, 7, 1), QTime(12, 0, 0)); }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_today DATAFILE\n");
        return 2;
    }
    store::CustomerTable table;
    if (!store::LoadDataFile(table, QString::fromLocal8Bit(argv[1]), store::kDefaultEncoding).ok()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    MidYearClock clock;
    bench::SilentPlatform quiet(clock);
    const QDateTime now = clock.now();
    const store::DateTimeFormat format;
    // Best of many: a run of a few milliseconds is easily interrupted on a shared machine.
    constexpr int kRuns = 15;
    std::printf("今日提醒: %lld rows, %lld distinct reminder texts\n", static_cast<long long>(table.rowCount()),
                static_cast<long long>(table.reminderTextCount()));

    // The baseline: one plain pass reading every row's reminder cell.
    qsizetype withReminder = 0;
    const double pass = bench::seconds(
        [&] {
            withReminder = 0;
            for (qsizetype r = 0, n = table.rowCount(); r < n; ++r)
                withReminder += !table.cell(r, store::Column::RemindAt).isEmpty();
        },
        kRuns);
    // What the main window keeps from the load on: the customers holding a reminder.
    std::unique_ptr<remind::ReminderRows> known;
    const double keep = bench::seconds([&] { known = std::make_unique<remind::ReminderRows>(table); }, 3);
    std::vector<remind::DueReminder> due;
    const double find = bench::seconds([&] { due = remind::dueReminders(table, *known, now, format); }, kRuns);
    qsizetype overdue = 0;
    const double count = bench::seconds([&] { overdue = remind::overdueCount(table, now, format); }, kRuns);
    std::printf("  %lld reminders listed (%lld overdue) of %lld cells with a reminder\n",
                static_cast<long long>(due.size()), static_cast<long long>(overdue),
                static_cast<long long>(withReminder));
    bench::line("customers holding a reminder, after a load", keep * 1e3, "ms", "baseline: pass over cell 8",
                pass * 1e3);
    bench::line("due reminders (overdue, today, 7 days)", find * 1e3, "ms", "baseline: pass over cell 8", pass * 1e3);
    bench::line("overdue count (status bar)", count * 1e3, "ms", "baseline: pass over cell 8", pass * 1e3);

    remind::TodayWindow window(table, *known, quiet.platform, format);
    const double fill = bench::seconds([&] { window.refresh(); }, kRuns);
    bench::line("frmToday list rebuilt", fill * 1e3, "ms", "baseline: pass over cell 8", pass * 1e3);
    return window.model()->rowCount() == qsizetype(due.size()) ? 0 : 1;
}
