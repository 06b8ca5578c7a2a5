// What an import will do to the customer table, worked out before it does it.
#pragma once

#include "importing/ColumnMapping.h"
#include "store/CustomerTable.h"
#include "store/TextList.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace importing {

class SheetSource;

/// What becomes of a row whose QQ number is a customer's already.
enum class MergeChoice {
    Skip, // the customer stays as it is
    FillEmpty, // the file's text goes into the customer's empty cells only
    Overwrite, // the file's text replaces the customer's (a blank in the file changes nothing)
};

struct ImportProblem {
    qint64 line = 0; // as the file counts its rows
    QString text;
};

/**
 * The merge of a file's rows into the table, by QQ number, as a dry run: rows
 * are fed one at a time, and the plan keeps only what it will write (new rows as
 * their lines, changed cells as texts), never the file's rows.
 *
 * - A QQ number (the add dialog's rules, blanks around it and full-width digits
 *   forgiven) that no customer has gives a new customer; its 修改时间 is `stamp`,
 *   the minute an add would write, unless the file has a 修改时间 column (our
 *   own export has, and reads back cell for cell).
 * - A number that customers have already is merged into every one of them by the
 *   choice; a customer that changes gets `stamp` as its 修改时间 unless the file
 *   sets that itself.
 * - A row without a valid number, or with a number the file had before, is left
 *   out; a tab, CR or LF in a cell becomes a blank. Each is a problem, listed with
 *   the row's line. Empty rows are passed over.
 *
 * The plan holds a snapshot of the table, so it can be worked out on another
 * thread while the table goes on; it applies only to the table as it was then.
 */
class ImportPlan final
{
    Q_DISABLE_COPY_MOVE(ImportPlan)

public:
    /// At most this many problems are listed; all are counted.
    static constexpr qsizetype kListedProblems = 1000;

    ImportPlan(store::TableSnapshot table, ColumnMapping mapping, MergeChoice choice, QString stamp);
    ~ImportPlan();

    /// Takes one row of the file; the counts and the apply see it after finish().
    void addRow(const QStringList &cells, qint64 line);
    /// Works in the rows given so far (readSheet() calls it at the end).
    void finish();
    const ColumnMapping &mapping() const { return m_mapping; }

    qsizetype added() const { return m_added; }
    /// Rows of the file that changed one or more customers.
    qsizetype updated() const { return m_updated; }
    /// Rows of the file whose customers are there already and stay as they are.
    qsizetype skipped() const { return m_skipped; }
    qsizetype problemCount() const { return m_problemCount; }
    const QList<ImportProblem> &problems() const { return m_problems; }
    /// "新增 N，更新 M，跳过 K，有问题 E".
    QString summary() const;

    /// Writes the plan into `table`, which must hold the rows of the snapshot
    /// still, in any order: changed cells first, then the new rows (see
    /// appendRows), as one user step, "导入 %n 位客户". A customer whose cell the
    /// plan read was changed since (a colleague, another window) is held back
    /// for the user to choose (store::ReadCheck); the rest goes in. The table
    /// takes the new rows' text from the plan, so a plan applies once. False, and
    /// nothing written, when rows of the snapshot are gone or others were added,
    /// rows wait for finish(), or the plan was applied already.
    bool apply(store::CustomerTable &table);

    /// The memory the plan holds, for the benchmark.
    qsizetype bytes() const;

private:
    struct Index;
    struct Edit {
        std::uint32_t row;
        std::uint32_t text;
        store::Column column;
    };
    struct Pending {
        QStringList cells;
        qint64 line;
    };
    static constexpr std::size_t kBatch = 16;
    void addRowNow(const QStringList &cells, qint64 line);
    void addProblem(qint64 line, QString text);
    void merge(const QString *fields, int tableRow);
    void addNewRow(const QString *fields);

    store::TableSnapshot m_table;
    ColumnMapping m_mapping;
    MergeChoice m_choice;
    QString m_stamp;
    std::unique_ptr<Index> m_index;
    std::vector<int> m_nextWithQq; // the next table row with the same QQ number, or -1
    store::NewRows m_newLines;
    qsizetype m_added = 0;
    bool m_applied = false;
    std::vector<Edit> m_edits;
    store::TextList m_editTexts;
    qsizetype m_updated = 0;
    qsizetype m_skipped = 0;
    qsizetype m_problemCount = 0;
    QList<ImportProblem> m_problems;
    bool m_stampNew = true;
    QString m_line; // reused for each new row
    std::vector<Pending> m_pending;
};

/// How a reading of a whole sheet ended.
enum class ReadOutcome { Done, Cancelled, Failed };

/**
 * Feeds every row of sheet `sheet` of `source` to `plan`, the first row left out
 * when the mapping takes it for titles. `cancel` is looked at before each row;
 * `progress` (done, total) is called every few thousand rows. On Failed, `error`
 * holds the source's reason.
 */
ReadOutcome readSheet(SheetSource &source, int sheet, ImportPlan &plan, const std::atomic<bool> *cancel,
                      const std::function<void(qint64, qint64)> &progress, QString *error);

} // namespace importing
