// frmTeamConflict: a colleague changed the same customers; the user chooses.
#pragma once

#include "store/CustomerTable.h"
#include "team/ServerKeeper.h"

#include <QDialog>

#include <functional>
#include <vector>

class QTableWidget;

namespace mainwin {

/**
 * Lists, for each customer of a refused step, the cells that differ: the user's
 * text beside the colleague's, and who changed it there. 保留我的 (cmdKeepMine)
 * writes the user's version over theirs; 采用他们的 (cmdTakeTheirs) takes theirs.
 * The step stays refused until one is chosen: Esc and closing do not choose.
 * The same choice serves the customers a command held back in this copy
 * (store::ReadCheck): what it would have written beside what the table holds.
 */
class ConflictDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConflictDialog)

public:
    ConflictDialog(const std::vector<team::Conflict> &conflicts, QWidget *parent = nullptr);
    /// The rows a command held back; `whoChanged` names who changed a customer,
    /// where the keeper knows (empty otherwise).
    ConflictDialog(const std::vector<store::HeldBackRow> &rows, const std::function<QString(store::RowId)> &whoChanged,
                   QWidget *parent = nullptr);

    QTableWidget *cells() const { return m_cells; }

Q_SIGNALS:
    void chosen(bool keepMine);

public Q_SLOTS:
    void reject() override { } // a choice must be made

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build(const QString &intro);
    void addRows(const team::Conflict &conflict);
    void addCells(const QStringList &mine, const QStringList &theirs, const QString &who);
    void finish();
    void choose(bool keepMine);

    QTableWidget *m_cells = nullptr;
    bool m_chosen = false;
};

} // namespace mainwin
