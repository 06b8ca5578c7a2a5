// The customers a command held back because they changed while the user looked: the user chooses.
#include "mainwin/HeldBackChanges.h"

#include "mainwin/CustomerWorkspace.h"
#include "mainwin/MainWindow.h"
#include "mainwin/StatusPanels.h"
#include "store/ChangeKeeper.h"
#include "store/CustomerRow.h"
#include "store/ReadCheck.h"
#include "store/UserStep.h"

#include <QHash>
#include <QStatusBar>

#include <algorithm>

namespace mainwin {

HeldBackChanges::HeldBackChanges(MainWindow &window)
    : QObject(&window)
    , m_window(window)
{
    // Once the command is through: no window opens in the middle of a change.
    connect(&window.table(), &store::CustomerTable::changesHeldBack, this, &HeldBackChanges::heldBack,
            Qt::QueuedConnection);
}

void HeldBackChanges::heldBack(const std::vector<store::HeldBackRow> &rows)
{
    m_waiting.push_back(rows);
    if (!m_dialog)
        showNext();
}

void HeldBackChanges::showNext()
{
    if (m_waiting.empty())
        return;
    m_shown = std::move(m_waiting.front());
    m_waiting.pop_front();
    const store::ChangeKeeper &keeper = m_window.keeper();
    m_dialog = new ConflictDialog(
        m_shown, [&keeper](store::RowId row) { return keeper.changedBy(row); }, &m_window);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &ConflictDialog::chosen, this, &HeldBackChanges::resolved);
    m_dialog->open();
}

void HeldBackChanges::resolved(bool keepMine)
{
    const std::vector<store::HeldBackRow> rows = std::exchange(m_shown, {});
    if (keepMine)
        this->keepMine(rows);
    // The dialog closes after this: the next waits until it has.
    QMetaObject::invokeMethod(this, &HeldBackChanges::showNext, Qt::QueuedConnection);
}

void HeldBackChanges::keepMine(const std::vector<store::HeldBackRow> &rows)
{
    store::CustomerTable &table = m_window.table();
    if (!table.userMayChange()) {
        // Told why (the team's server is away): the choice comes again.
        m_waiting.push_front(rows);
        return;
    }
    QHash<store::RowId, const store::HeldBackRow *> byId;
    std::vector<store::RowId> ids;
    for (const store::HeldBackRow &row : rows) {
        byId.insert(row.id, &row);
        ids.push_back(row.id);
    }
    // The cells the command would have changed, each checked against what the
    // user was shown of it; the stamp follows the cells, as in any command.
    std::vector<store::CustomerTable::CellEdit> edits;
    store::ReadCells shown;
    const std::vector<qsizetype> places = table.rowsWithIds(ids);
    for (const qsizetype r : places) {
        const store::HeldBackRow &row = *byId.value(table.rowId(r));
        for (int c = 0; c < store::kColumnCount; ++c) {
            const QStringView mine = store::CustomerRow::cellOfLine(row.mine, c);
            const QStringView theirs = store::CustomerRow::cellOfLine(row.theirs, c);
            if (mine == theirs)
                continue;
            edits.push_back({r, store::columnAt(c), mine});
            if (store::columnAt(c) != store::Column::ModifiedAt)
                shown.add(row.id, store::columnAt(c), theirs);
        }
    }
    {
        store::UserStep step(table, tr("保留我的修改"));
        const store::ReadCheck check(table, std::move(shown));
        table.setCellTexts(edits);
    }
    if (places.size() < rows.size())
        m_window.statusBar()->showMessage(tr("%1 位客户已被删除，他们的修改没有保存").arg(rows.size() - places.size()),
                                          5000);
    m_window.statusPanels().note(StatusPanels::Event::HeldBackKept, -1,
                                 m_window.workspace().visibleView() == View::All);
}

} // namespace mainwin
