// The statistics window's figures: one pass over the customers in scope.
#include "statsfigures/Figures.h"

#include "store/Column.h"
#include "store/RunBeside.h"
#include "store/Status.h"

#include <QHash>
#include <QTime>

#include <algorithm>
#include <functional>

namespace stats {

using store::Column;

// Turns a scope of customers into the figures the charts draw. A Scope fixes a table snapshot
// together with the rows or view lines chosen; Reader walks it and cuts each customer's text into
// cells, which countPart counts into a Part. computeFigures splits large scopes into two parts
// counted side by side, merges them, then totals the revenue and ranks the groups. Cells and group
// names are views into the scope's text throughout, so the scope must outlive the computation;
// only the groups kept in the result are copied to strings. A revenue sum that overflows sends
// totalOf through the scope a second time.
Scope Scope::wholeTable(const store::CustomerTable &table)
{
    Scope scope;
    scope.m_table = std::make_shared<const store::TableSnapshot>(table.snapshot());
    return scope;
}

// The rows are indexes into the snapshot taken here, so they must fit the table as it is at this
// call. m_all is cleared even for an empty list, which then means no customers and not the whole
// table.
Scope Scope::tableRows(const store::CustomerTable &table, std::vector<qsizetype> rows)
{
    Scope scope = wholeTable(table);
    scope.m_all = false;
    scope.m_rows = std::move(rows);
    return scope;
}

// Lines and customers are parallel lists, one entry per view row. The snapshot and m_tableIds are
// taken in the same call, so index r means the same row in both; Reader relies on that to find a
// customer's row.
Scope Scope::viewRows(const store::CustomerTable &table, store::TextList lines, std::vector<store::RowId> customers)
{
    Scope scope = wholeTable(table);
    scope.m_all = false;
    // Makes the lists equally long: 5 lines with 3 customers get two kNoRowId entries, and surplus
    // customers are dropped. forEach can then index both with the same i.
    customers.resize(std::size_t(lines.size()), store::kNoRowId);
    scope.m_viewLines = std::move(lines);
    scope.m_viewCustomers = std::move(customers);
    scope.m_tableIds.reserve(std::size_t(table.rowCount()));
    for (qsizetype r = 0, n = table.rowCount(); r < n; ++r)
        scope.m_tableIds.push_back(table.rowId(r));
    return scope;
}

Scope Scope::viewRows(const store::CustomerTable &table, const std::vector<QString> &lines,
                      std::vector<store::RowId> customers)
{
    store::TextList list;
    for (const QString &line : lines)
        list.append(line);
    return viewRows(table, std::move(list), std::move(customers));
}

qsizetype Scope::size() const
{
    if (m_all)
        return m_table ? m_table->rowCount() : 0;
    // A view without lines falls through to m_rows, which is empty for it, and so counts 0. Reader
    // chooses its branch by the same test, so the two must change together.
    return m_viewLines.isEmpty() ? qsizetype(m_rows.size()) : m_viewLines.size();
}

namespace {

constexpr int kViewCells = 6; // a view row's own copies of its customer's cells 0 to 5

using Cells = std::array<QStringView, store::kColumnCount>;

/// Cuts a line of cells joined by tabs into `cells`, from cell `first` on;
/// missing cells are empty, pieces after the eleventh are not read. One plain
/// walk: the cells are short, and a search call per cell costs more than it.
void cutCells(QStringView line, Cells &cells, int first = 0, int last = store::kColumnCount)
{
    const char16_t *const begin = line.utf16();
    const char16_t *const end = begin + line.size();
    const char16_t *start = begin;
    int c = 0;
    for (const char16_t *p = begin; c < last; ++p) {
        // The end of the line closes a cell just as a tab does, so the last cell needs no tab
        // after it. "a⇥b" cut up to cell 6 gives "a" and "b", and the loop after this one empties
        // cells 2 to 5.
        if (p != end && *p != u'\t')
            continue;
        // Cells before `first` are passed over but left as they were, which lets forEach put a
        // table row's later cells behind a view line's first ones.
        if (c >= first)
            cells[std::size_t(c)] = QStringView(start, p - start);
        ++c;
        if (p == end)
            break;
        start = p + 1;
    }
    for (; c < last; ++c)
        if (c >= first)
            cells[std::size_t(c)] = QStringView();
}

// Reads digits from i on and leaves i behind the last one read, or gives -1 for fewer than
// minDigits. Digits beyond maxDigits stay unread, for the caller's next check to refuse: in
// "20245-1-1" the year is 2024, and the "-" expected next meets "5".
int number(QStringView text, qsizetype &i, int minDigits, int maxDigits)
{
    int value = 0;
    int digits = 0;
    while (i < text.size() && digits < maxDigits && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i].unicode() - u'0');
        ++i;
        ++digits;
    }
    return digits >= minDigits ? value : -1;
}

// Moves i on only when the character matches.
bool expect(QStringView text, qsizetype &i, char16_t c)
{
    if (i >= text.size() || text[i] != c)
        return false;
    ++i;
    return true;
}

struct DateParts {
    int year = 0, month = 0, day = 0;
    // A real date never has month 0, so the default value can stand for "no date".
    bool valid() const { return month != 0; }
};

/// The program's own form, read without Qt's general parser: "yyyy-M-d" and,
/// after one blank, "H:mm:ss" or "H:mm".
DateParts fastDateParts(QStringView cell)
{
    qsizetype i = 0;
    const int year = number(cell, i, 4, 4);
    if (year < 0 || !expect(cell, i, u'-'))
        return {};
    const int month = number(cell, i, 1, 2);
    if (month < 0 || !expect(cell, i, u'-'))
        return {};
    const int day = number(cell, i, 1, 2);
    // Calendar check too: "2023-2-29" ends here as no date.
    if (day < 0 || !QDate::isValid(year, month, day))
        return {};
    if (i == cell.size())
        return {year, month, day};
    if (!expect(cell, i, u' '))
        return {};
    const int hour = number(cell, i, 1, 2);
    if (hour < 0 || hour > 23 || !expect(cell, i, u':'))
        return {};
    const int minute = number(cell, i, 2, 2);
    if (minute < 0 || minute > 59)
        return {};
    if (i < cell.size()) {
        // Seconds may be missing, but nothing else may follow the minutes: "2024-3-5 9:05" and
        // "2024-3-5 9:05:07" pass, "2024-3-5 9:05:7" does not. A bad time makes the whole cell
        // hold no date.
        const int second = expect(cell, i, u':') ? number(cell, i, 2, 2) : -1;
        if (second < 0 || second > 59 || i != cell.size())
            return {};
    }
    return {year, month, day};
}

QDate fastDate(QStringView cell)
{
    const DateParts parts = fastDateParts(cell);
    return parts.valid() ? QDate(parts.year, parts.month, parts.day) : QDate();
}

// Decides between the hand-written reader and Qt's. DateReader and dateOfCell both ask it, so they
// take the same path for the same format.
bool isDefaultForm(const store::DateTimeFormat &format)
{
    const store::DateTimeFormat standard;
    return format.date == standard.date && format.time == standard.time;
}

/// Reads date cells, remembering each text read by Qt's parser: a million
/// cells hold a few thousand distinct dates.
class DateReader final
{
public:
    explicit DateReader(const store::DateTimeFormat &format)
        : m_format(format)
        , m_fast(isDefaultForm(format))
    { }
    /// Months since year 0 of the cell's date, or -1 when it holds none.
    int month(QStringView cell)
    {
        if (m_fast) {
            const DateParts parts = fastDateParts(cell);
            return parts.valid() ? parts.year * 12 + parts.month - 1 : -1;
        }
        const QString key = cell.toString();
        auto known = m_known.constFind(key);
        if (known == m_known.cend()) {
            const QDate date = dateOfCell(cell, m_format);
            // Texts without a date are remembered as -1 too, so a repeated bad cell is also parsed
            // just once.
            known = m_known.insert(key, date.isValid() ? date.year() * 12 + date.month() - 1 : -1);
        }
        return *known;
    }

private:
    store::DateTimeFormat m_format;
    bool m_fast;
    QHash<QString, int> m_known;
};

class MonthCounter final
{
public:
    explicit MonthCounter(QDate today)
        : m_last(today.year() * 12 + today.month() - 1)
    { }
    QDate firstMonth() const
    {
        // The window ends with the present month and includes it, hence the + 1. For March 2024
        // (24290) and 24 months, the first is 24267: 24267 / 12 = 2022, remainder 3, so April
        // 2022.
        const int first = m_last - MonthCounts::kMonths + 1;
        return QDate(first / 12, first % 12 + 1, 1);
    }
    void count(MonthCounts &counts, QStringView cell, DateReader &dates) const
    {
        if (cell.isEmpty()) {
            ++counts.empty;
            return;
        }
        const int month = dates.month(cell);
        if (month < 0) {
            ++counts.noDate;
            return;
        }
        // The present month lands in the last column. With 24 months, the present one gives 23,
        // the one 23 months back gives 0, one before that gives -1 (earlier), and next month gives
        // 24 (later).
        const int at = MonthCounts::kMonths - 1 - (m_last - month);
        if (at < 0)
            ++counts.earlier;
        else if (at >= MonthCounts::kMonths)
            ++counts.later;
        else
            ++counts.months[std::size_t(at)];
    }

private:
    int m_last; // months since year 0 of the present month
};

// The rating is the number of marks: two marks count in marks[1]. More than three, or any other
// character, count as other. The empty cell must be dealt with first, as size() - 1 would be -1
// for it.
void countRating(RatingCounts &counts, QStringView cell, char16_t mark)
{
    if (cell.isEmpty()) {
        ++counts.none;
        return;
    }
    if (cell.size() <= 3 && std::all_of(cell.begin(), cell.end(), [mark](QChar c) { return c == mark; }))
        ++counts.marks[std::size_t(cell.size() - 1)];
    else
        ++counts.other;
}

struct GroupSum {
    // A view of the first cell seen with this name, not a copy of it.
    QStringView group;
    store::RevenueSum sum;
    qsizetype customers = 0;
};

} // namespace

/// Walks the customers of a scope, giving each one's cells; parts of it may be
/// walked on several threads at once.
class Reader final
{
public:
    // The row lookup is built here, once, and only read afterwards. That is why forEach can be
    // const and run on two threads with one Reader. The scope is held by reference and must
    // outlive the reader.
    explicit Reader(const Scope &scope)
        : m_scope(scope)
    {
        if (!m_scope.m_viewLines.isEmpty())
            m_rowOf = customerRows();
    }

    /// The customers from `begin` to before `end` of the scope.
    template<typename Visit> void forEach(Visit &&visit, qsizetype begin = 0, qsizetype end = -1) const
    {
        // A negative end stands for the whole scope; an end of 0 is a real, empty range, as
        // countPart passes for a scope without customers.
        if (end < 0)
            end = m_scope.size();
        Cells cells;
        const store::TableSnapshot &table = *m_scope.m_table;
        if (m_scope.m_all) {
            for (qsizetype r = begin; r < end; ++r) {
                cutCells(table.rowText(r), cells);
                visit(cells);
            }
        } else if (m_scope.m_viewLines.isEmpty()) {
            for (qsizetype i = begin; i < end; ++i) {
                cutCells(table.rowText(m_scope.m_rows[std::size_t(i)]), cells);
                visit(cells);
            }
        } else {
            for (qsizetype i = begin; i < end; ++i) {
                // A customer not found in the table keeps only the view's cells. Without this
                // reset, its later cells would still be those of the customer before.
                cells.fill(QStringView());
                cutCells(m_scope.m_viewLines.at(i), cells, 0, kViewCells);
                if (const auto at = m_rowOf.constFind(m_scope.m_viewCustomers[std::size_t(i)]); at != m_rowOf.cend())
                    cutCells(table.rowText(*at), cells, kViewCells);
                visit(cells);
            }
        }
    }

private:
    // Enters the wanted customers with -1, walks the table's ids once to fill in their rows, then
    // removes those still at -1. The lookup thus grows with the view and not with the table, and a
    // customer listed twice in the view takes one entry.
    QHash<store::RowId, qsizetype> customerRows() const
    {
        QHash<store::RowId, qsizetype> rowOf;
        for (const store::RowId id : m_scope.m_viewCustomers)
            if (id != store::kNoRowId)
                rowOf.insert(id, -1);
        const std::vector<store::RowId> &ids = m_scope.m_tableIds;
        for (std::size_t r = 0; r < ids.size() && !rowOf.isEmpty(); ++r)
            if (const auto at = rowOf.find(ids[r]); at != rowOf.end())
                *at = qsizetype(r);
        rowOf.removeIf([](const auto &entry) { return entry.value() < 0; });
        return rowOf;
    }

    const Scope &m_scope;
    QHash<store::RowId, qsizetype> m_rowOf; // a view's customers
};

namespace {

/// A total over parts whose exact sums overflowed: taken again over their cells.
store::RevenueTotal totalOf(const store::RevenueSum &sum, const Reader &reader,
                            const std::function<bool(QStringView group)> &inPart)
{
    // Normally the running sum is enough. Past its limit, the revenue cells of the part are
    // gathered again and totalled by totalRevenue, at the cost of another walk over the whole
    // scope; inPart must therefore pick exactly the customers that went into `sum`.
    if (!sum.overLimit())
        return sum.total();
    std::vector<QStringView> cells;
    reader.forEach([&](const Cells &c) {
        if (inPart(c[std::size_t(Column::Group)]))
            cells.push_back(c[std::size_t(Column::Revenue)]);
    });
    return store::totalRevenue(cells);
}

// Sorts the groups by total, gives the first kTopGroups an entry each and folds the remaining ones
// into a single last entry. `order` holds indexes into `sums` and `totals`, so neither may be
// reordered while it is in use.
void rankGroups(Figures &figures, std::vector<GroupSum> &sums, const Reader &reader)
{
    std::vector<std::pair<double, std::size_t>> order;
    std::vector<store::RevenueTotal> totals(sums.size());
    for (std::size_t g = 0; g < sums.size(); ++g) {
        const QStringView group = sums[g].group;
        totals[g] = totalOf(sums[g].sum, reader, [group](QStringView cell) { return cell == group; });
        order.emplace_back(store::revenueValue(totals[g]), g);
    }
    // Exact totals compare exactly: two doubles may be equal where the totals are not.
    std::sort(order.begin(), order.end(), [&](const auto &a, const auto &b) {
        const store::RevenueTotal &x = totals[a.second], &y = totals[b.second];
        if (x.exact && y.exact && x.units != y.units)
            return x.units > y.units;
        if (!(x.exact && y.exact) && a.first != b.first)
            return a.first > b.first;
        return sums[a.second].group < sums[b.second].group;
    });
    const std::size_t shown = std::min(order.size(), std::size_t(kTopGroups));
    QHash<QStringView, bool> ranked;
    for (std::size_t i = 0; i < shown; ++i) {
        const std::size_t g = order[i].second;
        figures.groups.push_back({sums[g].group.toString(), false, totals[g], order[i].first, sums[g].customers});
        ranked.insert(sums[g].group, true);
    }
    // With no groups left over, there is no entry for the others.
    if (order.size() == shown)
        return;
    // The flag, not the empty name, marks this entry: customers with an empty group cell form a
    // real group whose name is empty as well.
    GroupRevenue others {QString(), true, {}, 0, 0};
    store::RevenueSum rest;
    for (std::size_t i = shown; i < order.size(); ++i) {
        rest.add(sums[order[i].second].sum);
        others.customers += sums[order[i].second].customers;
    }
    // The others are recognised by not being ranked, which matches the groups just added to
    // `rest`, should the cells have to be read again.
    others.total = totalOf(rest, reader, [&ranked](QStringView cell) { return !ranked.contains(cell); });
    others.value = store::revenueValue(others.total);
    figures.groups.push_back(others);
}

/// The counts and group sums of a part of the customers.
struct Part {
    Figures counts;
    // Maps a group to its index in `sums`. An index stays right when the vector grows and moves
    // its elements, where a pointer would not.
    QHash<QStringView, std::size_t> groupAt;
    std::vector<GroupSum> sums;
};

void countPart(Part &part, const Reader &reader, qsizetype begin, qsizetype end, QDate today,
               const store::DateTimeFormat &format)
{
    // One for each part, because month() changes its memory of known dates, and two threads may
    // not share that.
    DateReader dates(format);
    const MonthCounter months(today);
    Figures &f = part.counts;
    reader.forEach(
        [&](const Cells &cells) {
            ++f.customers;
            f.handled += store::isHandled(cells[std::size_t(Column::Status)]);
            const QStringView group = cells[std::size_t(Column::Group)];
            auto at = part.groupAt.constFind(group);
            if (at == part.groupAt.cend()) {
                at = part.groupAt.insert(group, part.sums.size());
                part.sums.push_back({group, {}, 0});
            }
            GroupSum &sum = part.sums[*at];
            sum.sum.add(cells[std::size_t(Column::Revenue)]);
            ++sum.customers;
            countRating(f.stars, cells[std::size_t(Column::Stars)], u'☆');
            countRating(f.potential, cells[std::size_t(Column::Potential)], u'⊙');
            months.count(f.added, cells[std::size_t(Column::ModifiedAt)], dates);
            months.count(f.handledIn, cells[std::size_t(Column::HandledAt)], dates);
        },
        begin, end);
}

void addRatings(RatingCounts &to, const RatingCounts &from)
{
    for (std::size_t i = 0; i < to.marks.size(); ++i)
        to.marks[i] += from.marks[i];
    to.none += from.none;
    to.other += from.other;
}

void addMonths(MonthCounts &to, const MonthCounts &from)
{
    for (std::size_t i = 0; i < to.months.size(); ++i)
        to.months[i] += from.months[i];
    to.earlier += from.earlier;
    to.later += from.later;
    to.noDate += from.noDate;
    to.empty += from.empty;
}

/// Adds `from`'s counts and group sums to `to`.
void addPart(Part &to, const Part &from)
{
    to.counts.customers += from.counts.customers;
    to.counts.handled += from.counts.handled;
    addRatings(to.counts.stars, from.counts.stars);
    addRatings(to.counts.potential, from.counts.potential);
    addMonths(to.counts.added, from.counts.added);
    addMonths(to.counts.handledIn, from.counts.handledIn);
    for (const GroupSum &sum : from.sums) {
        auto at = to.groupAt.constFind(sum.group);
        if (at == to.groupAt.cend()) {
            at = to.groupAt.insert(sum.group, to.sums.size());
            to.sums.push_back({sum.group, {}, 0});
        }
        to.sums[*at].sum.add(sum.sum);
        to.sums[*at].customers += sum.customers;
    }
}

} // namespace

Figures computeFigures(const Scope &scope, QDate today, const store::DateTimeFormat &format, qsizetype splitFrom)
{
    Figures figures;
    if (scope.isNull())
        return figures;
    const Reader reader(scope);
    const qsizetype count = scope.size();
    Part whole;
    if (count >= splitFrom) {
        Part second;
        // The halves meet without overlap: 7 customers split into 0 to 2 for `whole` and 3 to 6
        // for `second`. Each thread writes only to its own Part, and both must be finished before
        // they are merged.
        store::runBeside([&] { countPart(second, reader, count / 2, count, today, format); },
                         [&] { countPart(whole, reader, 0, count / 2, today, format); });
        addPart(whole, second);
    } else {
        countPart(whole, reader, 0, count, today, format);
    }
    figures = whole.counts;
    figures.firstMonth = MonthCounter(today).firstMonth();
    // Pending is derived rather than counted, so handled and pending always add up to the
    // customers.
    figures.pending = figures.customers - figures.handled;
    figures.groupCount = qsizetype(whole.sums.size());

    store::RevenueSum all;
    // Summing the group sums gives the overall revenue without another walk over the customers,
    // unless the sum overflows.
    for (const GroupSum &sum : whole.sums)
        all.add(sum.sum);
    figures.revenue = totalOf(all, reader, [](QStringView) { return true; });
    rankGroups(figures, whole.sums, reader);
    return figures;
}

// Gives the cell's date, or an invalid one if the date is wrong or a time follows that can't be
// read. In a format of the user's own, the text is split at the first blank, and each side is read
// with its own pattern.
QDate dateOfCell(QStringView cell, const store::DateTimeFormat &format)
{
    if (isDefaultForm(format))
        return fastDate(cell);
    const qsizetype blank = cell.indexOf(u' ');
    const QDate date = QDate::fromString(cell.left(blank < 0 ? cell.size() : blank).toString(), format.date);
    if (!date.isValid() || blank < 0)
        return date;
    const QString time = cell.mid(blank + 1).toString();
    const bool timed = QTime::fromString(time, format.time).isValid()
        || QTime::fromString(time, format.time.chopped(std::min<qsizetype>(3, format.time.size()))).isValid();
    return timed ? date : QDate();
}

} // namespace stats
