// The main window's parts of an undo step.
#include "mainwin/UndoParts.h"

#include "reportlist/ViewRowModel.h"

#include <QLabel>

namespace mainwin {

// Holds what an undo step changed outside the customer table: panel texts, cells written into a
// view, and rows taken out of one. Each part keeps its own copies of the texts, and undo() and
// redo() put one side or the other back. The view parts also note the view's generation and do
// nothing once it differs, since their row numbers would no longer fit. The constructors read the
// present state, so a PanelTextsPart is made after the panels change and a ViewRowsPart before its
// rows are removed.
PanelTextsPart::PanelTextsPart(std::array<QLabel *, 4> panels, Texts before)
    : m_before(std::move(before))
    , m_after(textsOf(panels))
{
    std::copy(panels.begin(), panels.end(), m_panels.begin());
}

PanelTextsPart::Texts PanelTextsPart::textsOf(const std::array<QLabel *, 4> &panels)
{
    Texts texts;
    for (std::size_t i = 0; i < panels.size(); ++i)
        texts[i] = panels[i]->text();
    return texts;
}

void PanelTextsPart::show(const Texts &texts) const
{
    // A panel destroyed since the step has become a null QPointer and is passed over.
    for (std::size_t i = 0; i < m_panels.size(); ++i)
        if (m_panels[i])
            m_panels[i]->setText(texts[i]);
}

qsizetype PanelTextsPart::bytes() const
{
    qsizetype chars = 0;
    for (std::size_t i = 0; i < m_before.size(); ++i)
        chars += m_before[i].size() + m_after[i].size();
    return qsizetype(sizeof(*this)) + chars * qsizetype(sizeof(QChar));
}

ViewCellsPart::ViewCellsPart(reportlist::ViewRowModel &view)
    : m_view(&view)
    , m_generation(view.generation())
{ }

void ViewCellsPart::add(qsizetype row, int column, QStringView before, QStringView after)
{
    // Entry i of all three lists describes one write, so they must grow together.
    m_cells.emplace_back(row, column);
    m_before.append(before);
    m_after.append(after);
}

void ViewCellsPart::write(bool undoing)
{
    if (!m_view || m_view->generation() != m_generation)
        return;
    const store::TextList &expected = undoing ? m_after : m_before;
    const store::TextList &wanted = undoing ? m_before : m_after;
    // The order matters when a step wrote one cell twice, say A to B and then B to C: undo must
    // find C and put B, then find B and put A.
    for (std::size_t k = 0; k < m_cells.size(); ++k) {
        // Undo goes from the last cell written back to the first.
        const std::size_t i = undoing ? m_cells.size() - 1 - k : k;
        const auto [row, column] = m_cells[i];
        if (row < m_view->rowCount() && m_view->cellText(row, column) == expected.at(qsizetype(i)))
            m_view->setCell(row, column, wanted.at(qsizetype(i)));
    }
}

qsizetype ViewCellsPart::bytes() const
{
    return qsizetype(sizeof(*this) + m_cells.capacity() * sizeof(m_cells.front())) + m_before.bytes() + m_after.bytes();
}

ViewRowsPart::ViewRowsPart(reportlist::ViewRowModel &view, std::vector<qsizetype> rows)
    : m_view(&view)
    , m_generation(view.generation())
    , m_rows(std::move(rows))
{
    // Lines and ids follow the order of m_rows, which lets undo() hand the three lists over side
    // by side.
    for (const qsizetype row : m_rows) {
        m_lines.push_back(view.line(row).toString());
        m_ids.push_back(view.customerId(row));
    }
}

void ViewRowsPart::undo()
{
    if (m_view && m_view->generation() == m_generation)
        m_view->insertRows(m_rows, m_lines, m_ids);
}

void ViewRowsPart::redo()
{
    if (m_view && m_view->generation() == m_generation)
        m_view->removeRows(m_rows);
}

qsizetype ViewRowsPart::bytes() const
{
    qsizetype chars = 0;
    for (const QString &line : m_lines)
        chars += line.size();
    return qsizetype(sizeof(*this) + m_rows.capacity() * (sizeof(qsizetype) + sizeof(QString) + sizeof(store::RowId)))
        + chars * qsizetype(sizeof(QChar));
}

} // namespace mainwin
