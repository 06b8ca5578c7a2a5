// The merge of a file's rows into the customer table, by QQ number.
#include "importing/ImportPlan.h"

#include "importing/SheetSource.h"
#include "qqnumber/QqNumber.h"
#include "store/CustomerRow.h"
#include "store/ReadCheck.h"
#include "store/UserStep.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <utility>

namespace importing {

namespace {

using store::Column;
using store::CustomerRow;

QString tr(const char *text)
{
    return QCoreApplication::translate("importing", text);
}

constexpr int kQq = store::columnIndex(Column::Qq);
constexpr int kModifiedAt = store::columnIndex(Column::ModifiedAt);
constexpr std::uint32_t kStampText = std::numeric_limits<std::uint32_t>::max();

/// A valid QQ number (5 to 12 ASCII digits) as a number that keeps its length,
/// so "01234" and "1234" differ; 0 for anything else.
std::uint64_t qqKey(QStringView qq)
{
    if (qq.size() < 5 || qq.size() > 12)
        return 0;
    std::uint64_t value = 0;
    for (const QChar c : qq) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value * 16 + std::uint64_t(qq.size());
}

/// The QQ cell as the number it means: blanks around it dropped, full-width
/// digits made ordinary ones (as quick add stores them).
QString plainQq(const QString &cell)
{
    QString qq = cell.trimmed(); // shares the cell's text when there is nothing to trim
    auto fullWidth = [](QChar c) { return c >= QChar(0xFF10) && c <= QChar(0xFF19); };
    if (std::any_of(qq.cbegin(), qq.cend(), fullWidth))
        for (QChar &c : qq)
            if (fullWidth(c))
                c = QChar(u'0' + (c.unicode() - 0xFF10));
    return qq;
}

bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

/// The cells of a table row, found in one pass.
std::array<QStringView, store::kColumnCount> cellsOf(QStringView line)
{
    std::array<QStringView, store::kColumnCount> cells;
    qsizetype start = 0;
    for (QStringView &cell : cells) {
        qsizetype end = line.indexOf(u'\t', start);
        if (end < 0)
            end = line.size();
        cell = line.sliced(start, end - start);
        start = std::min(end + 1, line.size());
    }
    return cells;
}

bool hasLineBreakOrTab(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c == u'\t' || c == u'\r' || c == u'\n'; });
}

} // namespace

/// QQ numbers to the first table row holding them and the file line that had
/// them first: open addressing over 64-bit keys, no string kept.
struct ImportPlan::Index {
    struct Slot {
        std::uint64_t key = 0; // 0: empty
        int tableRow = -1;
        std::uint32_t fileLine = 0; // 0: not in the file yet
    };
    std::vector<Slot> slots;
    std::size_t used = 0;
    int shift = 64;

    explicit Index(std::size_t expected)
    {
        std::size_t capacity = 1024;
        while (capacity < expected * 2)
            capacity *= 2;
        resize(capacity);
    }
    static constexpr std::size_t kMaxLoadPercent = 80;
    void resize(std::size_t capacity)
    {
        std::vector<Slot> old = std::exchange(slots, std::vector<Slot>(capacity));
        shift = 64 - std::countr_zero(capacity);
        used = 0;
        for (const Slot &s : old)
            if (s.key != 0)
                *find(s.key) = s, ++used;
    }
    std::size_t home(std::uint64_t key) const { return std::size_t((key * 0x9E3779B97F4A7C15ull) >> shift); }
    /// Asks for the memory of `key`'s slot ahead of its use: filling the index
    /// waits on memory far more than it computes.
    void prefetch(std::uint64_t key) const { __builtin_prefetch(&slots[home(key)], 1); }
    Slot *find(std::uint64_t key)
    {
        std::size_t i = home(key);
        const std::size_t mask = slots.size() - 1;
        while (slots[i].key != 0 && slots[i].key != key)
            i = (i + 1) & mask;
        return &slots[i];
    }
    /// The slot of `key`, made when there is none.
    Slot &at(std::uint64_t key)
    {
        if ((used + 1) * 100 > slots.size() * kMaxLoadPercent)
            resize(slots.size() * 2);
        Slot *slot = find(key);
        if (slot->key == 0) {
            slot->key = key;
            ++used;
        }
        return *slot;
    }
};

ImportPlan::ImportPlan(store::TableSnapshot table, ColumnMapping mapping, MergeChoice choice, QString stamp)
    : m_table(std::move(table))
    , m_mapping(std::move(mapping))
    , m_choice(choice)
    , m_stamp(std::move(stamp))
    , m_index(std::make_unique<Index>(std::size_t(m_table.rowCount())))
    , m_nextWithQq(std::size_t(m_table.rowCount()), -1)
    , m_stampNew(m_mapping.columnOf(Column::ModifiedAt) < 0)
{
    // Backwards, so that each chain runs in table order; a batch of keys at a
    // time, their slots fetched while the next are worked out.
    constexpr qsizetype kPrefetched = 16;
    std::array<std::uint64_t, kPrefetched> keys {};
    for (qsizetype end = m_table.rowCount(); end > 0; end -= kPrefetched) {
        const qsizetype begin = std::max<qsizetype>(0, end - kPrefetched);
        for (qsizetype r = end - 1; r >= begin; --r) {
            keys[std::size_t(end - 1 - r)] = qqKey(CustomerRow::cellOfLine(m_table.rowText(r), kQq));
            m_index->prefetch(keys[std::size_t(end - 1 - r)]);
        }
        for (qsizetype r = end - 1; r >= begin; --r) {
            const std::uint64_t key = keys[std::size_t(end - 1 - r)];
            if (key == 0)
                continue;
            Index::Slot &slot = m_index->at(key);
            m_nextWithQq[std::size_t(r)] = slot.tableRow;
            slot.tableRow = int(r);
        }
    }
}

ImportPlan::~ImportPlan() = default;

void ImportPlan::addProblem(qint64 line, QString text)
{
    ++m_problemCount;
    if (m_problems.size() < kListedProblems)
        m_problems.append({line, std::move(text)});
}

void ImportPlan::addRow(const QStringList &cells, qint64 line)
{
    // Rows wait in a small batch while the memory of their numbers' slots is
    // fetched: looking a number up waits on memory far more than it computes.
    if (m_applied)
        return;
    const int qqColumn = m_mapping.columnOf(Column::Qq);
    if (const std::uint64_t key = qqKey(plainQq(cells.value(qqColumn))))
        m_index->prefetch(key);
    m_pending.push_back({cells, line});
    if (m_pending.size() == kBatch)
        finish();
}

void ImportPlan::finish()
{
    for (const Pending &p : m_pending)
        addRowNow(p.cells, p.line);
    m_pending.clear();
}

void ImportPlan::addRowNow(const QStringList &cells, qint64 line)
{
    if (std::all_of(cells.begin(), cells.end(), [](const QString &c) { return isBlank(c); }))
        return; // no customer in it: a blank line, or a row of empty cells
    std::array<QString, store::kColumnCount> fields;
    QStringList cleaned;
    for (int c = 0; c < cells.size(); ++c) {
        const std::optional<Column> field = m_mapping.field(c);
        if (!field)
            continue;
        QString &text = fields[std::size_t(store::columnIndex(*field))];
        text = cells[c];
        if (hasLineBreakOrTab(text)) {
            text.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
            cleaned << fieldTitle(*field);
        }
    }

    QString &qq = fields[kQq];
    qq = plainQq(qq);
    switch (qqnumber::checkQqNumber(qq)) {
    case qqnumber::QqNumberCheck::Valid:
        break;
    case qqnumber::QqNumberCheck::Empty:
        addProblem(line, tr("第 %1 行：没有QQ号码，没有导入。").arg(line));
        return;
    case qqnumber::QqNumberCheck::NotDigits:
        addProblem(line, tr("第 %1 行：QQ号码“%2”含有数字以外的字符，没有导入。").arg(line).arg(qq));
        return;
    case qqnumber::QqNumberCheck::WrongLength:
        addProblem(line, tr("第 %1 行：QQ号码“%2”不是5到12位数字，没有导入。").arg(line).arg(qq));
        return;
    }
    Index::Slot &slot = m_index->at(qqKey(qq));
    if (slot.fileLine != 0) {
        addProblem(line,
                   tr("第 %1 行：QQ号码 %2 在第 %3 行已经出现过，没有导入。").arg(line).arg(qq).arg(slot.fileLine));
        return;
    }
    slot.fileLine = std::uint32_t(std::clamp<qint64>(line, 1, std::numeric_limits<std::uint32_t>::max()));
    if (!cleaned.isEmpty())
        addProblem(line, tr("第 %1 行：“%2”中的制表符或换行已换成空格。").arg(line).arg(cleaned.join(tr("、"))));

    if (slot.tableRow < 0)
        addNewRow(fields.data());
    else
        merge(fields.data(), slot.tableRow);
}

void ImportPlan::addNewRow(const QString *fields)
{
    m_line.resize(0);
    for (int c = 0; c < store::kColumnCount; ++c) {
        if (c > 0)
            m_line += u'\t';
        CustomerRow::appendCleanCell(m_line, c == kModifiedAt && m_stampNew ? m_stamp : fields[c]);
    }
    m_newLines.append(m_line);
    ++m_added;
}

void ImportPlan::merge(const QString *fields, int tableRow)
{
    bool changedAny = false;
    for (int r = tableRow; m_choice != MergeChoice::Skip && r >= 0; r = m_nextWithQq[std::size_t(r)]) {
        const std::array<QStringView, store::kColumnCount> cells = cellsOf(m_table.rowText(r));
        bool changed = false;
        bool stamped = false;
        for (int c = 0; c < store::kColumnCount; ++c) {
            if (c == kQq || fields[c].isEmpty())
                continue;
            const QStringView have = cells[std::size_t(c)];
            if (m_choice == MergeChoice::FillEmpty ? !have.isEmpty() : have == fields[c])
                continue;
            m_edits.push_back({std::uint32_t(r), std::uint32_t(m_editTexts.size()), store::columnAt(c)});
            m_editTexts.append(fields[c]);
            changed = true;
            stamped = stamped || c == kModifiedAt;
        }
        if (changed && !stamped)
            m_edits.push_back({std::uint32_t(r), kStampText, Column::ModifiedAt});
        changedAny = changedAny || changed;
    }
    changedAny ? ++m_updated : ++m_skipped;
}

QString ImportPlan::summary() const
{
    return tr("新增 %1，更新 %2，跳过 %3，有问题 %4").arg(added()).arg(m_updated).arg(m_skipped).arg(m_problemCount);
}

bool ImportPlan::apply(store::CustomerTable &table)
{
    if (m_applied || table.rowCount() != m_table.rowCount() || !m_pending.empty())
        return false;
    // The customers the plan read, where they are now: the table may have been
    // sorted since. Rows gone or added since leave the plan's picture of who is
    // new and who is there untrue: it is not applied.
    const qsizetype n = m_table.rowCount();
    std::vector<qsizetype> now; // by the snapshot's row; empty while every row stays in place
    bool inPlace = true;
    for (qsizetype r = 0; inPlace && r < n; ++r)
        inPlace = table.rowId(r) == m_table.rowId(r);
    if (!inPlace) {
        store::RowId last = 0;
        for (qsizetype r = 0; r < n; ++r)
            last = std::max({last, table.rowId(r), m_table.rowId(r)});
        std::vector<qint32> rowOf(std::size_t(last) + 1, -1);
        for (qsizetype r = 0; r < n; ++r)
            rowOf[table.rowId(r)] = qint32(r);
        now.resize(std::size_t(n));
        for (qsizetype r = 0; r < n; ++r) {
            now[std::size_t(r)] = rowOf[m_table.rowId(r)];
            if (now[std::size_t(r)] < 0)
                return false;
        }
    }
    const auto placeNow = [&now](std::uint32_t row) { return now.empty() ? qsizetype(row) : now[row]; };

    // A file in the table's order (our own export read back) needs no sorting.
    auto before = [&placeNow](const Edit &a, const Edit &b) {
        const qsizetype ra = placeNow(a.row), rb = placeNow(b.row);
        return ra != rb ? ra < rb : store::columnIndex(a.column) < store::columnIndex(b.column);
    };
    std::vector<Edit> sorted;
    if (!std::is_sorted(m_edits.begin(), m_edits.end(), before)) {
        sorted = m_edits;
        std::sort(sorted.begin(), sorted.end(), before);
    }
    const std::vector<Edit> &inOrder = sorted.empty() ? m_edits : sorted;
    std::vector<store::CustomerTable::CellEdit> edits;
    edits.reserve(inOrder.size());
    // What the plan read of a customer changed since (a colleague's change, an
    // edit in another window) goes with the write: the import does not write over
    // it unasked. The stamp is no reading: it follows whoever changes the row.
    store::ReadCells read;
    qsizetype lastRow = -1;
    bool changedSince = false;
    for (const Edit &e : inOrder) {
        const qsizetype row = placeNow(e.row);
        edits.push_back(
            {row, e.column, e.text == kStampText ? QStringView(m_stamp) : m_editTexts.at(qsizetype(e.text))});
        if (row != lastRow) {
            // A row written since lies elsewhere in the table's text: most rows
            // are told unchanged by where their text is, without reading it.
            const QStringView was = m_table.rowText(e.row);
            const QStringView is = table.rowText(row);
            changedSince = !(was.utf16() == is.utf16() && was.size() == is.size()) && was != is;
            lastRow = row;
        }
        if (changedSince && e.column != Column::ModifiedAt)
            read.add(m_table.rowId(e.row), e.column, CustomerRow::cellOfLine(m_table.rowText(e.row), e.column));
    }

    // What found the rows' customers is done with: its memory goes before the
    // table grows by the new rows.
    m_applied = true;
    m_index.reset();
    m_nextWithQq = {};

    store::UserStep step(table, tr("导入 %n 位客户"));
    {
        const store::ReadCheck check(table, std::move(read));
        table.setCellTexts(edits);
    }
    if (!m_newLines.isEmpty())
        table.appendRows(std::exchange(m_newLines, {}));
    return true;
}

qsizetype ImportPlan::bytes() const
{
    return qsizetype((m_index ? m_index->slots.capacity() * sizeof(Index::Slot) : 0)
                     + m_nextWithQq.capacity() * sizeof(int) + m_edits.capacity() * sizeof(Edit))
        + m_newLines.bytes() + m_editTexts.bytes() + m_table.rowCount() * qsizetype(sizeof(store::RowRef));
}

ReadOutcome readSheet(SheetSource &source, int sheet, ImportPlan &plan, const std::atomic<bool> *cancel,
                      const std::function<void(qint64, qint64)> &progress, QString *error)
{
    if (!source.rewind(sheet)) {
        if (error)
            *error = source.error();
        return ReadOutcome::Failed;
    }
    QStringList cells;
    qint64 line = 0;
    bool first = true;
    for (qint64 count = 1;; ++count) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return ReadOutcome::Cancelled;
        if (!source.next(cells, line))
            break;
        if (std::exchange(first, false) && plan.mapping().firstRowIsTitles())
            continue;
        plan.addRow(cells, line);
        if (progress && count % 4096 == 0)
            progress(source.done(), source.total());
    }
    plan.finish();
    if (!source.error().isEmpty()) {
        if (error)
            *error = source.error();
        return ReadOutcome::Failed;
    }
    if (progress)
        progress(source.total(), source.total());
    return ReadOutcome::Done;
}

} // namespace importing
