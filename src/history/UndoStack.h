// Undo and redo of the user's changes to the customer table.
#pragma once

#include "store/CustomerTable.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace history {

/**
 * What a step changed besides the table (a view's rows, the status bar): the
 * window adds parts of its own to the step being made.
 */
class StepPart
{
public:
    virtual ~StepPart() = default;
    virtual void undo() = 0;
    virtual void redo() = 0;
    /// The memory the part holds.
    virtual qsizetype bytes() const { return 0; }
};

/**
 * Listens to the table's change records. The records made within one user step
 * (store::UserStep) become one step here, named by the step; undo() changes the
 * table back through its own methods, so the lists, the file and the figures
 * follow as after any change, and redo() makes the change again.
 *
 * Changes the program makes by itself (outside a step) are not steps, nor are
 * others' changes put into the table (team mode). Undo of a cell writes its old
 * text only where the cell still holds the text the step wrote and no change
 * but this history's own wrote the cell after the step: a reminder's "已提醒"
 * written later is kept, and so is a colleague's text, even where it is the
 * same as the step's. A colleague's change of a row is the row's latest, so
 * its 修改时间 is theirs from then on, whatever its text: the stamp a step wrote
 * is not taken back over it. A change of the program's that adds, removes or
 * reorders rows leaves nothing to undo against, so the history is forgotten.
 *
 * The history keeps at most maxSteps() steps and maxBytes() of memory between
 * undo and redo, dropping the oldest first; the newest step is kept even when it
 * alone is larger.
 */
class UndoStack final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UndoStack)

public:
    static constexpr int kDefaultMaxSteps = 1000;
    static constexpr qsizetype kDefaultMaxBytes = qsizetype(64) << 20;

    explicit UndoStack(store::CustomerTable &table, QObject *parent = nullptr);
    ~UndoStack() override;

    void setLimits(int maxSteps, qsizetype maxBytes);
    int maxSteps() const { return m_maxSteps; }
    qsizetype maxBytes() const { return m_maxBytes; }

    bool canUndo() const { return !m_undo.empty() && !m_open; }
    bool canRedo() const { return !m_redo.empty() && !m_open; }
    /// The name of the step undo() or redo() would take ("删除 12 位客户").
    QString undoText() const;
    QString redoText() const;
    int undoCount() const { return int(m_undo.size()); }
    int redoCount() const { return int(m_redo.size()); }
    /// The memory the steps hold, and the note of what others wrote since.
    qsizetype bytes() const { return m_bytes + m_writtenBytes; }

    void undo();
    void redo();
    void clear();

    /// A step is being made (between the table's userStepBegun and userStepEnded).
    bool isMakingStep() const { return m_open.has_value(); }
    /// Adds a part to the step being made; outside a step the part is dropped.
    void addPart(std::unique_ptr<StepPart> part);

Q_SIGNALS:
    /// A step begins: the window notes what its parts need from before.
    void stepBegun();
    /// A step is about to be kept: the window adds its parts.
    void stepEnding();
    /// What undo and redo would do changed.
    void stateChanged();

private:
    struct Step {
        QString text;
        std::vector<store::TableChange> changes;
        std::vector<quint64> told; // when each change was told (see m_told)
        std::vector<std::unique_ptr<StepPart>> parts;
        qsizetype bytes = 0;
    };
    /// Cells a change not of this history's wrote: for each row, a bit a cell.
    struct Written {
        quint64 told = 0;
        std::vector<store::RowId> ids;
        std::vector<quint16> cells;
    };

    void onChange(const store::TableChange &change);
    void onStepBegun(const QString &text);
    void onStepEnded();
    /// Takes one step back through the table, and returns the step that takes it
    /// forward again (the records of what it did).
    Step replay(Step step, bool undoing);
    void applyInverse(const store::TableChange &change, quint64 told);
    /// The cells of `ids` that others wrote after `told`, a bit a cell, by id.
    QHash<store::RowId, quint16> writtenSince(quint64 told, const std::vector<store::RowId> &ids) const;
    void noteWritten(const store::TableChange &change);
    void forgetOldWritten();
    void keep(std::deque<Step> &stack, Step step);
    void trim();
    static qsizetype measure(Step &step);

    store::CustomerTable &m_table;
    std::deque<Step> m_undo;
    std::deque<Step> m_redo;
    std::optional<Step> m_open;
    std::vector<store::TableChange> *m_capture = nullptr;
    std::vector<quint64> *m_captureTold = nullptr;
    // Every change the table tells gets the next number, so that a change can be
    // known to have come after a step's.
    quint64 m_told = 0;
    std::deque<Written> m_written; // oldest first
    qsizetype m_writtenBytes = 0;
    qsizetype m_bytes = 0;
    int m_maxSteps = kDefaultMaxSteps;
    qsizetype m_maxBytes = kDefaultMaxBytes;
};

} // namespace history
