// frmTeamConflict: a colleague changed the same customers; the user chooses.
#pragma once

#include "team/ServerKeeper.h"

#include <QDialog>

#include <vector>

class QTableWidget;

namespace mainwin {

/**
 * Lists, for each customer of a refused step, the cells that differ: the user's
 * text beside the colleague's, and who changed it there. 保留我的 (cmdKeepMine)
 * writes the user's version over theirs; 采用他们的 (cmdTakeTheirs) takes theirs.
 * The step stays refused until one is chosen: Esc and closing do not choose.
 */
class ConflictDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConflictDialog)

public:
    ConflictDialog(const std::vector<team::Conflict> &conflicts, QWidget *parent = nullptr);

    QTableWidget *cells() const { return m_cells; }

Q_SIGNALS:
    void chosen(bool keepMine);

public Q_SLOTS:
    void reject() override { } // a choice must be made

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void addRows(const team::Conflict &conflict);
    void choose(bool keepMine);

    QTableWidget *m_cells = nullptr;
    bool m_chosen = false;
};

} // namespace mainwin
