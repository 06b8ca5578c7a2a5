// The one store of customer data: every row of the all-customers list.
#pragma once

#include "store/Column.h"
#include "store/CustomerRow.h"
#include "store/TextBuffer.h"
#include "store/TextList.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace store {

class TextCollator;

/// For a reordering of rows: entry i is the new position of old row i, or -1 when
/// the row was removed.
using RowMapping = std::vector<qsizetype, MappedAllocator<qsizetype>>;

/// A number that names one row for the run of the program: given at load and at
/// insert, kept through edits and sorting, never given again. 0 names no row.
using RowId = std::uint32_t;
inline constexpr RowId kNoRowId = 0;

/// What a load of lines found besides the rows.
struct LoadStats {
    /// Rows that had pieces after the eleventh cell, which are gone.
    qsizetype rowsCut = 0;
    /// The text held no CR at all, so its line feeds ended the lines.
    bool lfLineEnds = false;
};

/// Where a row's text lies in the table's text blocks.
struct RowRef {
    const char16_t *data = nullptr;
    std::uint32_t size = 0;
    RowId id = kNoRowId; // fits beside the size: a row costs 16 bytes with or without it
    QStringView view() const { return QStringView(data, qsizetype(size)); }
};
using RowRefs = std::vector<RowRef, MappedAllocator<RowRef>>;

/// A stretch of a text block, in UTF-16 units: [from, to).
struct TextPart {
    qsizetype from = 0;
    qsizetype to = 0;
};

/**
 * The rows of a table at one moment, for writing them out on another thread while
 * the table goes on changing. It shares the table's text blocks, which only ever
 * grow at their end, so taking it copies one small reference per row.
 */
class TableSnapshot final
{
public:
    qsizetype rowCount() const { return qsizetype(m_rows.size()); }
    QStringView rowText(qsizetype row) const { return m_rows[std::size_t(row)].view(); }
    RowId rowId(qsizetype row) const { return m_rows[std::size_t(row)].id; }

private:
    friend class CustomerTable;
    RowRefs m_rows;
    std::vector<std::shared_ptr<const TextBuffer>> m_blocks;
};

/**
 * Lines written ahead for rows the table is to take (see appendRows), in the
 * table's own kind of text blocks: the table takes the blocks as they are, so a
 * million imported rows are not copied once more at the moment they go in.
 */
class NewRows final
{
public:
    /// Adds a line of cells joined by tabs; a line with another number of cells
    /// is given eleven, as the table gives them.
    void append(QStringView line);
    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    QStringView at(qsizetype i) const { return m_rows[std::size_t(i)].view(); }
    /// The memory the lines hold.
    qsizetype bytes() const;

private:
    friend class CustomerTable;
    RowRefs m_rows;
    std::vector<std::shared_ptr<TextBuffer>> m_blocks;
};

/// The order the table keeps once sorted by a column.
struct SortState {
    Column column;
    Qt::SortOrder order;
};

/**
 * One change of the table, told once after it happened, with what it takes to
 * change it back (undo listens to these). Made only while someone listens.
 */
struct TableChange {
    enum class Kind {
        Cells, // entries: row, id, column, text before, text after
        Inserted, // entries: row (after the insert, ascending), id; the rows are in the table
        Removed, // entries: row (before the removal, ascending), id, line (before)
        Reordered, // oldToNew, and the sort before and after
        Reset, // every row before (a snapshot), and the sort before
    };
    Kind kind = Kind::Cells;
    /// Made within a user step (see UserStep), not by the program itself.
    bool byUser = false;
    /// Made elsewhere and only put into this table (another staff member's change
    /// that came from the team's server, see OthersChange): neither this user's
    /// step nor a change of this program that moves rows from under the steps.
    bool byOthers = false;
    std::vector<qsizetype> rows;
    std::vector<RowId> ids;
    TextList before;
    TextList after;
    RowMapping oldToNew;
    std::optional<SortState> sortBefore;
    std::optional<SortState> sortAfter;
    std::shared_ptr<const TableSnapshot> rowsBefore;

    /// The memory the record holds (a snapshot's rows counted with their text).
    qsizetype bytes() const;
};

/**
 * A customer's change that a command did not write because a cell it had read
 * was changed since (see ReadCheck): the command's line and the row's.
 */
struct HeldBackRow {
    RowId id = kNoRowId;
    QString mine; // the row's line as the command would have written it
    QString theirs; // the row's line when the command came to write it
};

class ReadCheck;

/// Takes the items at `sortedRows` (ascending, no repeats) out of `items`, the
/// others keeping their order, and returns where each old item went.
template<typename Vector> RowMapping removeSortedRows(Vector &items, const std::vector<qsizetype> &sortedRows)
{
    RowMapping oldToNew(items.size());
    std::size_t next = 0;
    std::size_t kept = 0;
    for (std::size_t r = 0; r < items.size(); ++r) {
        if (next < sortedRows.size() && sortedRows[next] == qsizetype(r)) {
            ++next;
            oldToNew[r] = -1;
            continue;
        }
        oldToNew[r] = qsizetype(kept);
        if (kept != r)
            items[kept] = std::move(items[r]);
        ++kept;
    }
    items.resize(kept);
    return oldToNew;
}

/**
 * An ordered table of customer rows, positions numbered from 0 here (the program
 * shows them from 1).
 *
 * Rows are kept compactly: each row is its line of the data file (eleven cells
 * joined by tabs), referenced in a few large text blocks. A loaded file is one
 * block; rows changed later are written anew into an append-only block, and the
 * blocks are compacted when more than half of what they hold is stale, and
 * after a sort, so that the rows lie in memory in table order. Views
 * returned by cell() and rowText() stay valid only until the next change.
 *
 * Every change goes through the methods here, and each one tells its listeners
 * what changed, so that list models can follow.
 */
class CustomerTable final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerTable)

public:
    using SortState = store::SortState;

    explicit CustomerTable(QObject *parent = nullptr);
    ~CustomerTable() override;

    qsizetype rowCount() const { return qsizetype(m_rows.size()); }
    QStringView rowText(qsizetype row) const { return m_rows[std::size_t(row)].view(); }
    RowId rowId(qsizetype row) const { return m_rows[std::size_t(row)].id; }
    /// Where the rows with these ids are now, ascending; ids of rows that are gone
    /// are passed over. One pass over the table.
    std::vector<qsizetype> rowsWithIds(const std::vector<RowId> &ids) const;
    /// The rows as they are now, to be written elsewhere (see TableSnapshot).
    TableSnapshot snapshot() const;
    /// The blocks the rows' text lies in now. Text once written in a block never
    /// changes, so a view of rowText() stays valid while these are held, whatever
    /// the table does meanwhile.
    std::vector<std::shared_ptr<const TextBuffer>> textBlocks() const { return {m_blocks.begin(), m_blocks.end()}; }
    QStringView cell(qsizetype row, Column column) const { return CustomerRow::cellOfLine(rowText(row), column); }
    CustomerRow row(qsizetype row) const { return CustomerRow::fromLine(rowText(row)); }

    /// Replaces the cell's text; a tab, CR or LF in `text` becomes a blank. The
    /// three cell writers leave a row that would hold what it holds alone: no
    /// notice and no record of a change that changes nothing, so nothing is sent
    /// for it or kept in the history. While a ReadCheck lives, a row it holds back
    /// is not written either.
    void setCell(qsizetype row, Column column, QStringView text);
    struct CellText {
        Column column;
        QString text;
    };
    /// Writes the same texts into many rows (ascending, no repeats), with one
    /// notice for all of them.
    void setCells(const std::vector<qsizetype> &rows, const std::vector<CellText> &texts);
    struct CellEdit {
        qsizetype row;
        Column column;
        QStringView text;
    };
    /// Writes a text of its own into each cell, with one notice; `edits` are in
    /// ascending row order.
    void setCellTexts(const std::vector<CellEdit> &edits);

    /// Adds a row at the end, or at its sorted place once the table has been sorted
    /// (after the rows that sort equal to it). Returns its position.
    qsizetype appendRow(const CustomerRow &row);
    /// Puts rows in at `rows`, their positions once inserted (ascending, no
    /// repeats), with the texts of `lines` (a line's cells joined by tabs) and the
    /// ids of `ids` (kNoRowId gives a new one). The sort state stays. Scattered
    /// rows come in one layout change.
    void insertRows(const std::vector<qsizetype> &rows, const TextList &lines, const std::vector<RowId> &ids);
    /// Adds many rows, taking their text as `rows` wrote it: at the end in their
    /// order, or, once the table has been sorted, each at its sorted place (after
    /// the rows that sort equal to it, new rows that sort equal keeping their
    /// order). One insertion notice for all of them.
    void appendRows(NewRows rows);
    void removeRow(qsizetype row);
    /// Removes many rows at once, given in any order; duplicates are ignored.
    void removeRows(std::vector<qsizetype> rows);
    void clear();
    /// Replaces every row by the rows of `other`, which is left empty; they get new
    /// ids and the table forgets its sort. One reset notice (restoring a version).
    void takeRowsOf(CustomerTable &other);

    /// Reorders the table by the text of one column in the Chinese collation,
    /// stably, and keeps that order for rows added later.
    void sortByColumn(Column column, Qt::SortOrder order);
    std::optional<SortState> sortState() const { return m_sort; }
    /// Moves old row i to `oldToNew[i]` (a whole permutation) and takes `sort` as
    /// the order kept from now on.
    void reorderRows(const RowMapping &oldToNew, std::optional<SortState> sort);
    /// Replaces every row by the rows of a snapshot of this table, ids and all, and
    /// takes `sort` as the order kept: what an undo of a replaced table needs.
    void replaceRows(const TableSnapshot &rows, std::optional<SortState> sort);
    /// Takes up a sort from an earlier run without moving a row: when the rows
    /// stand in that order (one pass comparing neighbours), rows added later take
    /// their sorted place as after sortByColumn(), and true is returned; when they
    /// do not (another program reordered or changed the file), nothing changes.
    bool resumeSort(Column column, Qt::SortOrder order);

    /// The rows, ascending, whose QQ number is exactly one of `numbers`: the
    /// customers a view row's change goes to. An empty number finds the customers
    /// without one; a number given twice finds its rows once. One pass over the table.
    std::vector<qsizetype> rowsWithQq(const std::vector<QString> &numbers) const;
    /// The last row whose QQ number is exactly `qq`, or -1.
    qsizetype lastRowWithQq(QStringView qq) const;

    /// How many rows hold exactly `text` as their reminder time (cell 8); kept up to
    /// date with every change, so the per-second reminder check costs a lookup.
    qsizetype reminderCount(const QString &text) const { return m_reminders.value(text); }
    /// Every distinct non-empty reminder text, and how many there are.
    QStringList reminderTexts() const { return m_reminders.keys(); }
    qsizetype reminderTextCount() const { return m_reminders.size(); }

    /// Rows whose status is exactly "√".
    qsizetype handledCount() const { return m_handled; }

    /// Replaces the whole table by the lines of `text`, one row per non-empty
    /// line: lines end at CR LF or a lone CR, and a lone LF stays in the text;
    /// but in a text without any CR, LF ends the lines. Used by the data file
    /// reader; the rows point into `text` from now on. Throws std::length_error,
    /// leaving the table as it was, for a line longer than a row can hold.
    LoadStats loadLines(TextBuffer text);
    LoadStats loadLines(QStringView text);
    /// The same for a text whose lines lie in `parts` of it, in order, each but
    /// the last ending with a line end; what lies between them is no text. The
    /// parts are cut into rows at once, each on a thread of its own.
    LoadStats loadLines(TextBuffer text, std::span<const TextPart> parts);

    /// Chars held by the text blocks, and how many of them are stale (for tests
    /// and benchmarks).
    qsizetype storedChars() const;
    qsizetype staleChars() const { return m_staleChars; }

    /// Calls `slot` after every change to the rows, of whatever kind, without
    /// asking for the change records (a listener to changed() has each one made,
    /// old texts and all).
    template<typename Receiver> void onAnyChange(Receiver *receiver, void (Receiver::*slot)())
    {
        connect(this, &CustomerTable::rowsInserted, receiver, slot);
        connect(this, &CustomerTable::rowsRemoved, receiver, slot);
        connect(this, &CustomerTable::cellChanged, receiver, slot);
        connect(this, &CustomerTable::rowsChanged, receiver, slot);
        connect(this, &CustomerTable::layoutChanged, receiver, slot);
        connect(this, &CustomerTable::reset, receiver, slot);
    }

    /// Between these, changes are the user's (see UserStep, which calls them).
    void beginUserStep(const QString &text);
    void endUserStep();
    bool inUserStep() const { return m_stepDepth > 0; }
    /// Whether a command of the user may change the table now, asked before it
    /// changes anything: whoever keeps the table may refuse (the team's server is
    /// away) and tell the user why. Yes while nobody has set a gate.
    bool userMayChange() const { return !m_changeGate || m_changeGate(); }
    void setChangeGate(std::function<bool()> gate) { m_changeGate = std::move(gate); }
    /// Changes between these are others' (see OthersChange).
    void beginOthersChange() { ++m_othersDepth; }
    void endOthersChange() { --m_othersDepth; }

Q_SIGNALS:
    /// Before `count` rows are removed by removeRow() or removeRows() (not by a
    /// reset), while they are all still there.
    void aboutToRemoveRows(qsizetype count);
    void rowsAboutToBeInserted(qsizetype first, qsizetype last);
    void rowsInserted(qsizetype first, qsizetype last);
    void rowsAboutToBeRemoved(qsizetype first, qsizetype last);
    void rowsRemoved(qsizetype first, qsizetype last);
    void cellChanged(qsizetype row, store::Column column);
    /// Some cells of rows `first` to `last` changed (not necessarily all of them).
    void rowsChanged(qsizetype first, qsizetype last);
    /// Sorting and scattered removals: `oldToNew[i]` is the new position of old
    /// row i, or -1 when it was removed.
    void layoutAboutToBeChanged();
    void layoutChanged(const RowMapping &oldToNew);
    void aboutToBeReset();
    void reset();
    /// After every change, its exact record (only when connected).
    void changed(const store::TableChange &change);
    /// The outermost user step begins and ends.
    void userStepBegun(const QString &text);
    void userStepEnded();
    /// A command's ReadCheck held these rows back; told as the check ends.
    void changesHeldBack(const std::vector<store::HeldBackRow> &rows);

private:
    friend class ReadCheck;
    /// Whether row `row` is to take `line`: it changes the row, and no read check
    /// holds it back.
    bool takes(qsizetype row, QStringView line);
    RowRef store(QStringView normalizedLine);
    void release(const RowRef &ref);
    void compactIfMostlyStale();
    void repack();
    void resetStorage();
    qsizetype sortedPlace(QStringView cellText) const;
    static bool isHandled(QStringView line);
    /// The reminder cell of a row's line.
    static QStringView reminderOf(QStringView line);
    void countReminder(QStringView line, int delta);
    void replaceRow(qsizetype row, const QString &line);
    bool recording() const;
    TableChange newChange(TableChange::Kind kind) const;
    /// The record of a reset about to happen: the rows and the sort as they are.
    TableChange resetRecord(bool record) const;
    void recordRow(TableChange &change, qsizetype row, QStringView newLine) const;
    void adoptRows(RowRefs rows, std::vector<std::shared_ptr<TextBuffer>> blocks);
    /// Puts in rows already stored, at `at` (ascending, no repeats, within the
    /// table once they are in), with one notice and one record.
    void placeRows(const std::vector<qsizetype> &at, const RowRefs &added);

    RowRefs m_rows;
    // What a load read, then blocks for rows written since. Shared with snapshots:
    // text once written in a block never changes, and new text goes after it.
    std::vector<std::shared_ptr<TextBuffer>> m_blocks;
    RowId m_lastId = kNoRowId;
    qsizetype m_storedChars = 0;
    qsizetype m_staleChars = 0;
    qsizetype m_handled = 0;
    QHash<QString, qsizetype> m_reminders;
    std::optional<SortState> m_sort;
    std::unique_ptr<TextCollator> m_collator;
    int m_stepDepth = 0;
    int m_othersDepth = 0;
    std::function<bool()> m_changeGate;
    ReadCheck *m_readCheck = nullptr;
};

} // namespace store
