// The undo history: steps of change records, replayed backwards and forwards.
#include "history/UndoStack.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>

namespace history {

using store::TableChange;
using Kind = store::TableChange::Kind;

namespace {

/// Where the rows of a record are now: its own positions while they still hold
/// its rows (the common case: steps are undone in order), else found by id in one
/// pass over the table; -1 for a row that is gone.
std::vector<qsizetype> placesNow(const store::CustomerTable &table, const TableChange &change)
{
    const std::size_t n = change.rows.size();
    bool same = true;
    for (std::size_t i = 0; same && i < n; ++i)
        same = change.rows[i] < table.rowCount() && table.rowId(change.rows[i]) == change.ids[i];
    if (same)
        return change.rows;

    QHash<store::RowId, qsizetype> where;
    where.reserve(qsizetype(n));
    for (const store::RowId id : change.ids)
        where.insert(id, -1);
    for (qsizetype r = 0, rows = table.rowCount(); r < rows; ++r) {
        const auto it = where.find(table.rowId(r));
        if (it != where.end())
            *it = r;
    }
    std::vector<qsizetype> places(n);
    for (std::size_t i = 0; i < n; ++i)
        places[i] = where.value(change.ids[i], -1);
    return places;
}

using Cells = std::array<QStringView, store::kColumnCount>;

/// A row's cells, found in one pass (rows always hold all of them).
Cells cellsOf(QStringView line)
{
    Cells cells;
    qsizetype start = 0;
    for (int c = 0; c < store::kColumnCount - 1; ++c) {
        const qsizetype tab = line.indexOf(u'\t', start);
        const qsizetype end = tab < 0 ? line.size() : tab;
        cells[c] = line.sliced(start, end - start);
        start = std::min(end + 1, line.size());
    }
    cells[store::kColumnCount - 1] = line.sliced(start);
    return cells;
}

/// How many customers the records name, each counted once.
qsizetype customersIn(const std::vector<TableChange> &changes)
{
    QSet<store::RowId> ids;
    for (const TableChange &change : changes)
        for (const store::RowId id : change.ids)
            ids.insert(id);
    return ids.size();
}

} // namespace

UndoStack::UndoStack(store::CustomerTable &table, QObject *parent)
    : QObject(parent)
    , m_table(table)
{
    using T = store::CustomerTable;
    connect(&table, &T::changed, this, &UndoStack::onChange);
    connect(&table, &T::userStepBegun, this, &UndoStack::onStepBegun);
    connect(&table, &T::userStepEnded, this, &UndoStack::onStepEnded);
}

UndoStack::~UndoStack() = default;

void UndoStack::setLimits(int maxSteps, qsizetype maxBytes)
{
    m_maxSteps = std::max(1, maxSteps);
    m_maxBytes = maxBytes;
    trim();
    Q_EMIT stateChanged();
}

QString UndoStack::undoText() const
{
    return m_undo.empty() ? QString() : m_undo.back().text;
}

QString UndoStack::redoText() const
{
    return m_redo.empty() ? QString() : m_redo.back().text;
}

void UndoStack::clear()
{
    m_undo.clear();
    m_redo.clear();
    m_written.clear();
    m_bytes = 0;
    m_writtenBytes = 0;
    Q_EMIT stateChanged();
}

void UndoStack::addPart(std::unique_ptr<StepPart> part)
{
    if (m_open && part)
        m_open->parts.push_back(std::move(part));
}

void UndoStack::onChange(const TableChange &change)
{
    const quint64 told = ++m_told;
    if (m_capture) {
        m_capture->push_back(change);
        m_captureTold->push_back(told);
        return;
    }
    if (m_open && change.byUser) {
        m_open->changes.push_back(change);
        m_open->told.push_back(told);
        return;
    }
    // Others' changes from the team's server are not this user's to undo, and the
    // steps find their rows by id after them; a whole new list is another matter.
    if (change.byOthers) {
        if (change.kind == Kind::Reset && (!m_undo.empty() || !m_redo.empty()))
            clear();
        else if (change.kind == Kind::Cells)
            noteWritten(change);
        return;
    }
    // The program's own: a reminder's cells stay out of the history; rows it adds,
    // removes or reorders would leave the steps pointing at the wrong places.
    if (change.kind != Kind::Cells && (!m_undo.empty() || !m_redo.empty()))
        clear();
    else if (change.kind == Kind::Cells)
        noteWritten(change);
}

void UndoStack::noteWritten(const TableChange &change)
{
    if (m_undo.empty() && m_redo.empty() && !m_open)
        return; // no step it could come after
    Written written {m_told, change.ids, std::vector<quint16>(change.ids.size(), 0)};
    for (std::size_t i = 0; i < change.ids.size(); ++i) {
        const Cells before = cellsOf(change.before.at(qsizetype(i)));
        const Cells after = cellsOf(change.after.at(qsizetype(i)));
        quint16 bits = 0;
        for (int c = 0; c < store::kColumnCount; ++c)
            if (before[c] != after[c])
                bits |= quint16(1u << c);
        // A colleague's change is the row's latest change: its stamp is theirs,
        // also where it reads the same minute as this user's step wrote.
        if (change.byOthers && bits != 0)
            bits |= quint16(1u << store::columnIndex(store::Column::ModifiedAt));
        written.cells[i] = bits;
    }
    m_writtenBytes += qsizetype(sizeof(Written) + written.ids.size() * (sizeof(store::RowId) + sizeof(quint16)));
    m_written.push_back(std::move(written));
    trim();
}

QHash<store::RowId, quint16> UndoStack::writtenSince(quint64 told, const std::vector<store::RowId> &ids) const
{
    QHash<store::RowId, quint16> cells;
    if (m_written.empty() || m_written.back().told < told)
        return cells;
    QSet<store::RowId> wanted(ids.begin(), ids.end());
    for (auto it = m_written.rbegin(); it != m_written.rend() && it->told > told; ++it)
        for (std::size_t i = 0; i < it->ids.size(); ++i)
            if (wanted.contains(it->ids[i]))
                cells[it->ids[i]] |= it->cells[i];
    return cells;
}

void UndoStack::forgetOldWritten()
{
    // What others wrote before the oldest change any step holds can stop none of them.
    quint64 oldest = m_open && !m_open->told.empty() ? m_open->told.front() : m_told + 1;
    for (const std::deque<Step> *stack : {&m_undo, &m_redo})
        for (const Step &step : *stack)
            if (!step.told.empty())
                oldest = std::min(oldest, step.told.front());
    while (!m_written.empty() && m_written.front().told < oldest) {
        const Written &w = m_written.front();
        m_writtenBytes -= qsizetype(sizeof(Written) + w.ids.size() * (sizeof(store::RowId) + sizeof(quint16)));
        m_written.pop_front();
    }
}

void UndoStack::onStepBegun(const QString &text)
{
    if (m_capture)
        return;
    m_open = Step {text, {}, {}, {}, 0};
    Q_EMIT stepBegun();
}

void UndoStack::onStepEnded()
{
    if (!m_open)
        return;
    Q_EMIT stepEnding();
    Step step = std::move(*m_open);
    m_open.reset();
    if (!step.changes.empty()) {
        if (step.text.contains(QLatin1String("%n")))
            step.text.replace(QLatin1String("%n"), QString::number(customersIn(step.changes)));
        // A new step ends what could be redone.
        for (const Step &s : m_redo)
            m_bytes -= s.bytes;
        m_redo.clear();
        keep(m_undo, std::move(step));
    }
    Q_EMIT stateChanged();
}

void UndoStack::undo()
{
    if (!canUndo())
        return;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    m_bytes -= step.bytes;
    keep(m_redo, replay(std::move(step), true));
    Q_EMIT stateChanged();
}

void UndoStack::redo()
{
    if (!canRedo())
        return;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    m_bytes -= step.bytes;
    keep(m_undo, replay(std::move(step), false));
    Q_EMIT stateChanged();
}

UndoStack::Step UndoStack::replay(Step step, bool undoing)
{
    // What the table tells while the step is taken back is what takes it forward
    // again: its records become the other direction's step.
    std::vector<TableChange> captured;
    std::vector<quint64> capturedTold;
    struct Capture {
        std::vector<TableChange> *&slot;
        std::vector<quint64> *&told;
        ~Capture() { slot = nullptr, told = nullptr; }
    } capture {m_capture, m_captureTold};
    m_capture = &captured;
    m_captureTold = &capturedTold;
    for (std::size_t i = step.changes.size(); i-- > 0;)
        applyInverse(step.changes[i], step.told[i]);
    if (undoing)
        for (auto it = step.parts.rbegin(); it != step.parts.rend(); ++it)
            (*it)->undo();
    else
        for (const auto &part : step.parts)
            part->redo();
    return Step {std::move(step.text), std::move(captured), std::move(capturedTold), std::move(step.parts), 0};
}

void UndoStack::applyInverse(const TableChange &change, quint64 told)
{
    switch (change.kind) {
    case Kind::Cells: {
        const std::vector<qsizetype> rows = placesNow(m_table, change);
        const QHash<store::RowId, quint16> written = writtenSince(told, change.ids);
        std::vector<store::CustomerTable::CellEdit> edits;
        edits.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] < 0)
                continue;
            const Cells before = cellsOf(change.before.at(qsizetype(i)));
            const Cells after = cellsOf(change.after.at(qsizetype(i)));
            const Cells now = cellsOf(m_table.rowText(rows[i]));
            const quint16 since = written.value(change.ids[i]);
            // The cells the change wrote, each where it still holds what was
            // written and nothing else wrote it since: a cell written since (a
            // reminder's "已提醒", a colleague's text) keeps its text.
            for (int c = 0; c < store::kColumnCount; ++c)
                if (before[c] != after[c] && now[c] == after[c] && !(since & (1u << c)))
                    edits.push_back({rows[i], store::columnAt(c), before[c]});
        }
        std::stable_sort(edits.begin(), edits.end(), [](const auto &a, const auto &b) { return a.row < b.row; });
        m_table.setCellTexts(edits);
        break;
    }
    case Kind::Inserted: {
        std::vector<qsizetype> rows = placesNow(m_table, change);
        rows.erase(std::remove(rows.begin(), rows.end(), qsizetype(-1)), rows.end());
        m_table.removeRows(std::move(rows));
        break;
    }
    case Kind::Removed:
        m_table.insertRows(change.rows, change.before, change.ids);
        break;
    case Kind::Reordered: {
        if (qsizetype(change.oldToNew.size()) != m_table.rowCount())
            break;
        store::RowMapping newToOld(change.oldToNew.size());
        for (std::size_t i = 0; i < change.oldToNew.size(); ++i)
            newToOld[std::size_t(change.oldToNew[i])] = qsizetype(i);
        m_table.reorderRows(newToOld, change.sortBefore);
        break;
    }
    case Kind::Reset:
        if (change.rowsBefore)
            m_table.replaceRows(*change.rowsBefore, change.sortBefore);
        break;
    }
}

qsizetype UndoStack::measure(Step &step)
{
    qsizetype bytes = qsizetype(sizeof(Step)) + step.text.size() * qsizetype(sizeof(QChar));
    for (const TableChange &change : step.changes)
        bytes += change.bytes();
    for (const auto &part : step.parts)
        bytes += part->bytes();
    return bytes;
}

void UndoStack::keep(std::deque<Step> &stack, Step step)
{
    step.bytes = measure(step);
    m_bytes += step.bytes;
    stack.push_back(std::move(step));
    trim();
}

void UndoStack::trim()
{
    // The oldest go first: the bottom of undo, then the far end of redo. The
    // step last made or taken back stays whatever it holds.
    forgetOldWritten();
    while (m_undo.size() + m_redo.size() > 1
           && (int(m_undo.size() + m_redo.size()) > m_maxSteps || m_bytes + m_writtenBytes > m_maxBytes)) {
        std::deque<Step> &from = m_undo.empty() ? m_redo : m_undo;
        m_bytes -= from.front().bytes;
        from.pop_front();
        forgetOldWritten();
    }
}

} // namespace history
