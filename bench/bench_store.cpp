// Load, save and sort of the customer table on a generated data file, each beside
// a baseline measured in the same run on the same bytes.
#include "BenchSupport.h"

#include "find/Finder.h"
#include "history/UndoStack.h"
#include "remind/ReminderCheck.h"
#include "store/CustomerTable.h"
#include "store/DataFile.h"
#include "store/Statistics.h"
#include "store/UserStep.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

/// Reads the file and decodes it to UTF-16 as `iconv -f GB18030 -t UTF-16LE` does,
/// a megabyte at a time: into one small buffer, the text thrown away as it comes,
/// or with `keep`, into one buffer for the whole text, whose pages are fresh as a
/// loader's are.
std::size_t iconvDecode(const QString &path, bool keep = false)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    std::vector<char> in(1 << 20);
    const std::size_t room = (keep ? std::size_t(f.size()) : in.size()) * 2 + 16;
    const std::unique_ptr<char[]> out(new char[room]);
    iconv_t cd = iconv_open("UTF-16LE", "GB18030");
    char *dst = out.get();
    std::size_t dstLeft = room;
    std::size_t decoded = 0;
    std::size_t carry = 0;
    for (;;) {
        const qint64 got = f.read(in.data() + carry, qint64(in.size() - carry));
        if (got <= 0)
            break;
        char *src = in.data();
        std::size_t srcLeft = carry + std::size_t(got);
        if (!keep) {
            dst = out.get();
            dstLeft = room;
        }
        char *const from = dst;
        iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        decoded += std::size_t(dst - from);
        std::memmove(in.data(), src, srcLeft); // a character cut at the buffer's end
        carry = srcLeft;
    }
    iconv_close(cd);
    return decoded;
}

/// Encodes `text` to GB18030 as `iconv -f UTF-16LE -t GB18030` does, a megabyte
/// at a time, and writes it to `path`; with `sync`, waits for the disk as well.
void iconvEncodeWrite(const QString &text, const QString &path, bool sync = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    iconv_t cd = iconv_open("GB18030", "UTF-16LE");
    std::vector<char> out(std::size_t(1) << 20);
    char *src = reinterpret_cast<char *>(const_cast<QChar *>(text.constData()));
    std::size_t srcLeft = std::size_t(text.size()) * 2;
    while (srcLeft > 0) {
        char *dst = out.data();
        std::size_t dstLeft = out.size();
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == std::size_t(-1) && errno != E2BIG)
            break;
        f.write(out.data(), qint64(out.size() - dstLeft));
    }
    iconv_close(cd);
    if (sync)
        ::fsync(f.handle());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_store DATAFILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const double fileMb = QFileInfo(path).size() / 1e6;
    QTemporaryDir dir(QFileInfo(path).absolutePath() + QStringLiteral("/bench-XXXXXX"));

    std::size_t decoded = 0;
    const double baseline = bench::seconds([&] { decoded = iconvDecode(path); }, 3);

    const long rssBefore = bench::statusKb("VmRSS");
    bench::resetPeak();
    store::CustomerTable table;
    const double load = bench::seconds([&] { (void)store::LoadDataFile(table, path, store::kDefaultEncoding); });
    const long rssAfter = bench::statusKb("VmRSS");
    const long peak = bench::statusKb("VmHWM");
    const qsizetype rows = table.rowCount();
    std::printf("%s: %lld rows, %.1f MB (%.1f bytes a row), %zu UTF-16 bytes decoded\n", argv[1],
                static_cast<long long>(rows), fileMb, fileMb * 1e6 / double(rows), decoded);
    bench::line("load", load, "s", "baseline: read + iconv decode", baseline);
    // The baseline that keeps its text, as a loader must, once, while the table
    // is held: its pages are as fresh as the load's were.
    const double whole = bench::seconds([&] { (void)iconvDecode(path, true); });
    bench::line("load", load, "s", "iconv decode, the text kept", whole);
    // What a plain program would do: read the whole file, then decode it into one string.
    const double qtDecode = bench::seconds([&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QStringDecoder decoder("GB18030");
        const QString text = decoder.decode(f.readAll());
    });
    bench::line("load (second run)", bench::seconds([&] {
                    store::CustomerTable again;
                    (void)store::LoadDataFile(again, path, store::kDefaultEncoding);
                }),
                "s", "baseline: readAll + QStringDecoder", qtDecode);
    bench::line("memory held per row", double(rssAfter - rssBefore) * 1024.0 / double(rows), "B");
    bench::line("peak memory during load / file size", double(peak - rssBefore) * 1024.0 / (fileMb * 1e6), "x");

    // Save: atomic (temporary file, fsync, rename) against a plain encode and write.
    const QString plainPath = dir.filePath(QStringLiteral("plain.xls"));
    const QString savePath = dir.filePath(QStringLiteral("data.xls"));
    QString all;
    all.reserve(qsizetype(decoded / 2));
    for (qsizetype r = 0; r < rows; ++r) {
        all += table.rowText(r);
        all += u"\r\n";
    }
    const double plain = bench::seconds(
        [&] {
            QFile f(plainPath);
            f.open(QIODevice::WriteOnly);
            QStringEncoder encoder("GB18030");
            f.write(encoder.encode(all));
        },
        3);
    const double plainIconv = bench::seconds([&] { iconvEncodeWrite(all, plainPath); }, 3);
    const double syncedIconv = bench::seconds([&] { iconvEncodeWrite(all, plainPath, true); }, 3);
    all = QString();
    const double save = bench::seconds([&] { store::SaveDataFile(table, savePath, store::kDefaultEncoding); }, 3);
    // The save's own encoding and writing, without the wait for the disk.
    const double write = bench::seconds(
        [&] {
            QFile f(savePath + QStringLiteral(".written"));
            f.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            store::WriteDataSnapshot(table.snapshot(), f, store::kDefaultEncoding, nullptr);
        },
        3);
    QFile::remove(savePath + QStringLiteral(".written"));
    bench::line("save (atomic, fsync, rename)", save, "s", "baseline: plain encode + write", plain);
    bench::line("save (atomic, fsync, rename)", save, "s", "baseline: iconv encode + write + fsync", syncedIconv);
    bench::line("save: encode + write, no fsync", write, "s", "baseline: iconv -t GB18030 encode + write", plainIconv);

    // Autosave takes its snapshot on the window thread; the window must not freeze
    // for it (target: 20 ms at a million rows). It copies a reference per row; the
    // old snapshot copied the whole text.
    const double copyText = bench::seconds(
        [&] {
            QString text;
            text.reserve(qsizetype(decoded / 2) + 2 * rows);
            for (qsizetype r = 0; r < rows; ++r) {
                text += table.rowText(r);
                text += u"\r\n";
            }
        },
        3);
    const double snapshot = bench::seconds([&] { const store::TableSnapshot s = table.snapshot(); }, 5);
    bench::line("autosave snapshot (window thread)", snapshot * 1000, "ms", "baseline: copy of the whole text",
                copyText * 1000);
    {
        QFile a(path), b(savePath), c(plainPath);
        a.open(QIODevice::ReadOnly);
        b.open(QIODevice::ReadOnly);
        c.open(QIODevice::ReadOnly);
        const QByteArray loaded = a.readAll();
        std::printf("  saved file identical to the loaded one: %s; iconv's bytes too: %s\n",
                    loaded == b.readAll() ? "yes" : "NO", loaded == c.readAll() ? "yes" : "NO");
    }

    // The same customers in a file another program wrote in UTF-8 or UTF-16: found
    // by its marks or its bytes, read (UTF-16 in two parts too) and written back
    // as it was, beside the GB18030 load of the same customers.
    struct OtherEncoding {
        const char *name;
        QByteArray encoding;
        bool bom;
    };
    for (const OtherEncoding &other :
         {OtherEncoding {"UTF-8 with a BOM", "UTF-8", true}, OtherEncoding {"UTF-8, plainly", "UTF-8", false},
          OtherEncoding {"UTF-16 LE with a BOM", "UTF-16LE", true}}) {
        store::DataFormat format;
        format.fileEncoding = other.encoding;
        format.bom = other.bom;
        const QString otherPath = dir.filePath(QStringLiteral("other.xls"));
        const double otherSave = bench::seconds([&] { store::SaveDataFile(table, otherPath, format); }, 3);
        store::LoadResult found;
        const double otherLoad = bench::seconds(
            [&] {
                store::CustomerTable again;
                found = store::LoadDataFile(again, otherPath, store::kDefaultEncoding);
            },
            3);
        const QString label = QStringLiteral("load, %1 (%2 MB)")
                                  .arg(QLatin1String(other.name))
                                  .arg(QFileInfo(otherPath).size() / 1e6, 0, 'f', 1);
        bench::line(qPrintable(label), otherLoad, "s", "baseline: the GB18030 load", load);
        bench::line(qPrintable(QStringLiteral("save, %1").arg(QLatin1String(other.name))), otherSave, "s",
                    "baseline: the GB18030 save", save);
        std::printf("  found as %s%s\n", found.fileEncoding.constData(), found.bom ? " with its BOM" : "");
    }

    store::RevenueTotal total;
    bench::line("total revenue (file order)", bench::seconds([&] { total = store::totalRevenue(table); }), "s");
    const QString totalInFileOrder = store::formatRevenue(total);

    // Find: the finder's one search per row beside a plain scan of the five cells.
    for (const QString &keyword : {QStringLiteral("31415"), QStringLiteral("朋友"), QStringLiteral("1")}) {
        std::size_t plainCount = 0;
        const double plainScan = bench::seconds(
            [&] {
                plainCount = 0;
                for (qsizetype r = 0; r < rows; ++r)
                    for (store::Column c : {store::Column::Nickname, store::Column::Qq, store::Column::Remark,
                                            store::Column::Group, store::Column::Revenue})
                        if (table.cell(r, c).contains(keyword)) {
                            ++plainCount;
                            break;
                        }
            },
            3);
        std::vector<qsizetype> found;
        const double scan = bench::seconds([&] { found = find::findRows(table, keyword); }, 3);
        const QByteArray what = "find \"" + keyword.toUtf8() + "\" (" + QByteArray::number(qulonglong(found.size()))
            + (found.size() == plainCount ? "" : " MISMATCH") + " rows)";
        bench::line(what.constData(), scan * 1000, "ms", "baseline: plain scan of the 5 cells", plainScan * 1000);
    }

    // The per-second reminder check: one second's text looked up, beside a plain
    // walk comparing every row's reminder cell with it.
    {
        remind::ReminderCheck check(table, {});
        QDateTime now(QDate(2014, 6, 1), QTime(12, 0, 0));
        check.due(now);
        const int ticks = 1000;
        const double checks = bench::seconds([&] {
            for (int i = 0; i < ticks; ++i) {
                now = now.addSecs(1);
                check.due(now);
            }
        });
        const QString text = store::generalDateTimeText(now);
        std::size_t equal = 0;
        const double walk = bench::seconds([&] {
            for (qsizetype r = 0; r < rows; ++r)
                equal += table.cell(r, store::Column::RemindAt) == text;
        });
        bench::line("reminder check, one tick", checks / ticks * 1000, "ms", "baseline: walk comparing cell 8",
                    walk * 1000);
    }

    // Sorting: a column of short texts and one of Chinese remarks; then back by QQ number.
    bench::line("sort by 收入 (revenue)",
                bench::seconds([&] { table.sortByColumn(store::Column::Revenue, Qt::DescendingOrder); }), "s");
    bench::line("sort by 昵称 (nickname)",
                bench::seconds([&] { table.sortByColumn(store::Column::Nickname, Qt::AscendingOrder); }), "s");
    bench::line("sort by 备注 (remark)",
                bench::seconds([&] { table.sortByColumn(store::Column::Remark, Qt::AscendingOrder); }), "s");
    // Every other column too: a header click sorts by any of them.
    for (const auto &[column, name] : {std::pair {store::Column::Status, "状态 (status)"},
                                       {store::Column::Qq, "QQ号码 (QQ number)"},
                                       {store::Column::Group, "分组 (group)"},
                                       {store::Column::Stars, "星级 (stars)"},
                                       {store::Column::Potential, "潜力 (potential)"},
                                       {store::Column::RemindAt, "提醒时间 (reminder)"},
                                       {store::Column::HandledAt, "处理时间 (handled at)"},
                                       {store::Column::ModifiedAt, "修改时间 (modified at)"}}) {
        const QByteArray what = QByteArray("sort by ") + name;
        bench::line(what.constData(), bench::seconds([&] { table.sortByColumn(column, Qt::AscendingOrder); }), "s");
    }

    bench::line("total revenue (after sorting)", bench::seconds([&] { total = store::totalRevenue(table); }), "s");
    const QString totalSorted = store::formatRevenue(total);
    std::printf("  (total %s; the same as in file order: %s)\n", qPrintable(totalSorted),
                totalSorted == totalInFileOrder ? "yes" : "NO");

    // Undo: what keeping a step's record adds to a mark of 10,000 rows spread over
    // the table, and a step of 10,000 deleted rows taken back and made again.
    std::vector<qsizetype> spread;
    for (qsizetype i = 0, step = std::max<qsizetype>(1, rows / 10000); i < 10000 && i * step < rows; ++i)
        spread.push_back(i * step);
    auto mark = [&](int n) {
        const QString stars = n % 2 ? QStringLiteral("☆☆") : QStringLiteral("☆");
        table.setCells(spread, {{store::Column::Stars, stars}, {store::Column::ModifiedAt, QString::number(n)}});
    };
    int n = 0;
    const double plainMark = bench::seconds([&] { mark(++n); }, 7);
    history::UndoStack undo(table);
    const double recordedMark = bench::seconds(
        [&] {
            store::UserStep step(table, QStringLiteral("☆☆"));
            mark(++n);
        },
        7);
    bench::line("☆☆ on 10,000 rows, with its undo record", recordedMark * 1000, "ms", "baseline: without a record",
                plainMark * 1000);
    const double remove = bench::seconds([&] {
        store::UserStep step(table, QStringLiteral("删除"));
        table.removeRows(spread);
    });
    bench::line("undo the delete of 10,000 rows", bench::seconds([&] { undo.undo(); }) * 1000, "ms",
                "baseline: the delete", remove * 1000);
    bench::line("redo the delete of 10,000 rows", bench::seconds([&] { undo.redo(); }) * 1000, "ms",
                "baseline: the delete", remove * 1000);
    std::printf("  (undo history holds %.1f MB)\n", undo.bytes() / 1e6);
    return 0;
}
