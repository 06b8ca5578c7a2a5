// Importing a million rows into a table of a million customers (the merge only; bench_import reads files): half of the
// file's numbers are customers already, half are new. The rows come from a source
// that makes them as they are read, so the figures are the merge's own.
#include "BenchSupport.h"

#include "importing/ImportPlan.h"
#include "importing/SheetSource.h"
#include "store/CustomerTable.h"
#include "store/DataFile.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

/// `rows` rows after a title row: QQ号码, 昵称, 备注, 分组, 收入. Row i has the QQ
/// number of customer i/2 of `table` when i is even, a new number when it is odd.
class GeneratedSheet final : public importing::SheetSource
{
public:
    GeneratedSheet(const store::CustomerTable &table, qint64 rows)
        : m_table(table)
        , m_rows(rows)
    { }
    QStringList sheetNames() const override { return {QStringLiteral("Sheet1")}; }
    bool rewind(int) override
    {
        m_next = 0;
        return true;
    }
    bool next(QStringList &cells, qint64 &rowNumber) override
    {
        if (m_next > m_rows)
            return false;
        rowNumber = m_next + 1;
        if (m_next == 0) {
            cells = {QStringLiteral("QQ号码"), QStringLiteral("昵称"), QStringLiteral("备注"), QStringLiteral("分组"),
                     QStringLiteral("收入")};
        } else {
            const qint64 i = m_next - 1;
            const QString qq = i % 2 == 0 && i / 2 < m_table.rowCount()
                ? m_table.cell(i / 2, store::Column::Qq).toString()
                : QString::number(900000000000LL + i);
            cells = {qq, QStringLiteral("导入客户%1").arg(i), QStringLiteral("从表格导入的备注"),
                     QStringLiteral("批发"), QString::number(i % 1000) + QStringLiteral(".5")};
        }
        ++m_next;
        return true;
    }
    qint64 done() const override { return m_next; }
    qint64 total() const override { return m_rows + 1; }
    QString error() const override { return {}; }

private:
    const store::CustomerTable &m_table;
    qint64 m_rows;
    qint64 m_next = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_import DATAFILE\n");
        return 2;
    }
    store::CustomerTable table;
    const store::LoadResult loaded
        = store::LoadDataFile(table, QString::fromLocal8Bit(argv[1]), store::DataFormat {store::kDefaultEncoding});
    const qint64 rows = table.rowCount();
    std::printf("%s: %lld rows, importing %lld (half of them customers already)\n", argv[1],
                static_cast<long long>(rows), static_cast<long long>(rows));
    Q_UNUSED(loaded)

    GeneratedSheet sheet(table, rows);
    const double generate = bench::seconds([&] {
        QStringList cells;
        qint64 line = 0;
        sheet.rewind(0);
        while (sheet.next(cells, line)) { }
    });

    // The third run: a table sorted by nickname, where each new customer takes
    // its sorted place.
    using importing::MergeChoice;
    const std::pair<MergeChoice, bool> runs[]
        = {{MergeChoice::FillEmpty, false}, {MergeChoice::Overwrite, false}, {MergeChoice::FillEmpty, true}};
    for (const auto &[choice, sorted] : runs) {
        const char *name = sorted                         ? "fill empty, table sorted by 昵称"
            : choice == importing::MergeChoice::FillEmpty ? "fill empty"
                                                          : "overwrite";
        store::CustomerTable target;
        (void)store::LoadDataFile(target, QString::fromLocal8Bit(argv[1]), store::DataFormat {store::kDefaultEncoding});
        if (sorted)
            target.sortByColumn(store::Column::Nickname, Qt::AscendingOrder);
        const long before = bench::statusKb("VmRSS");
        bench::resetPeak();
        std::unique_ptr<importing::ImportPlan> plan;
        const double index = bench::seconds([&] {
            plan = std::make_unique<importing::ImportPlan>(
                target.snapshot(),
                importing::ColumnMapping::fromFirstRow({QStringLiteral("QQ号码"), QStringLiteral("昵称"),
                                                        QStringLiteral("备注"), QStringLiteral("分组"),
                                                        QStringLiteral("收入")}),
                choice, QStringLiteral("2026-12-14 18:00"));
        });
        const double merge = bench::seconds([&] { (void)importing::readSheet(sheet, 0, *plan, nullptr, {}, nullptr); });
        const double check = index + merge;
        const double apply = bench::seconds([&] { plan->apply(target); });
        std::printf("  %s: %s\n", name, qPrintable(plan->summary()));
        bench::line("check: index the table by QQ number", index, "s");
        bench::line("check: read and merge the rows", merge, "s", "make the rows alone", generate);
        bench::line("import (one step)", apply, "s");
        bench::line("check and import", check + apply, "s");
        bench::line("the plan's memory", plan->bytes() / 1e6, "MB");
        bench::line("peak memory above the table", (bench::statusKb("VmHWM") - before) / 1e3, "MB");
        plan.reset();
    }
    return 0;
}
