// What an undo step of the main window changes besides the table.
#pragma once

#include "history/UndoStack.h"
#include "store/TextList.h"

#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QLabel;

namespace reportlist {
class ViewRowModel;
}

namespace mainwin {

/// The status bar's four panels as the step left them, and as it found them.
class PanelTextsPart final : public history::StepPart
{
public:
    using Texts = std::array<QString, 4>;
    PanelTextsPart(std::array<QLabel *, 4> panels, Texts before);
    void undo() override { show(m_before); }
    void redo() override { show(m_after); }
    qsizetype bytes() const override;

    static Texts textsOf(const std::array<QLabel *, 4> &panels);

private:
    void show(const Texts &texts) const;

    std::array<QPointer<QLabel>, 4> m_panels;
    Texts m_before;
    Texts m_after;
};

/**
 * Cells a step wrote into a view's rows (marks and edits in the to-do or find
 * list). Taken back and made again only while the view has not been rebuilt or
 * sorted since, and only where a cell still holds what the step left there.
 */
class ViewCellsPart final : public history::StepPart
{
public:
    ViewCellsPart(reportlist::ViewRowModel &view);
    reportlist::ViewRowModel *view() const { return m_view; }
    void add(qsizetype row, int column, QStringView before, QStringView after);
    void undo() override { write(true); }
    void redo() override { write(false); }
    qsizetype bytes() const override;

private:
    void write(bool undoing);

    QPointer<reportlist::ViewRowModel> m_view;
    quint64 m_generation;
    std::vector<std::pair<qsizetype, int>> m_cells;
    store::TextList m_before;
    store::TextList m_after;
};

/// View rows a delete took out, put back at their places (same condition).
class ViewRowsPart final : public history::StepPart
{
public:
    ViewRowsPart(reportlist::ViewRowModel &view, std::vector<qsizetype> rows);
    void undo() override;
    void redo() override;
    qsizetype bytes() const override;

private:
    QPointer<reportlist::ViewRowModel> m_view;
    quint64 m_generation;
    std::vector<qsizetype> m_rows;
    std::vector<QString> m_lines;
    std::vector<store::RowId> m_ids;
};

/// A change of the window's own state (the sort mark of a list), as what shows
/// it before and after the step.
class WindowStatePart final : public history::StepPart
{
public:
    WindowStatePart(std::function<void()> before, std::function<void()> after)
        : m_before(std::move(before))
        , m_after(std::move(after))
    { }
    void undo() override { m_before(); }
    void redo() override { m_after(); }

private:
    std::function<void()> m_before;
    std::function<void()> m_after;
};

} // namespace mainwin
