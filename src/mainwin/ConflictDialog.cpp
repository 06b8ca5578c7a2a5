// frmTeamConflict: a colleague changed the same customers; the user chooses.
#include "mainwin/ConflictDialog.h"

#include "mainwin/CustomerListModel.h"
#include "store/Column.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mainwin {

// Shows where the user's and the colleague's versions of customers differ and reports the user's
// choice through chosen(). The constructor fills the table by calling addRows() once for each
// conflict, and both buttons lead to choose(). Until that has set m_chosen, reject() does nothing
// and closeEvent() refuses, so the dialog stays open. The conflicts are read only during
// construction; the table keeps its own texts.
ConflictDialog::ConflictDialog(const std::vector<team::Conflict> &conflicts, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTeamConflict"));
    setWindowTitle(tr("与同事的修改冲突"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(tr("你刚才修改的 %1 位客户，同事在你之前也修改了。你的修改还没有保存。\n"
                                "下面是两边不同的内容，请选择保留哪一方：")
                                 .arg(conflicts.size()),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_cells = new QTableWidget(0, 5, this);
    m_cells->setObjectName(QStringLiteral("conflictCells"));
    m_cells->setHorizontalHeaderLabels({tr("客户"), tr("项目"), tr("我的"), tr("他们的"), tr("修改人")});
    m_cells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cells->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_cells->verticalHeader()->hide();
    m_cells->horizontalHeader()->setStretchLastSection(true);
    for (const team::Conflict &c : conflicts)
        addRows(c);
    // Runs after the rows are in, since the widths are measured from their texts.
    m_cells->resizeColumnsToContents();
    layout->addWidget(m_cells);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *mine = buttons->addButton(tr("保留我的"), QDialogButtonBox::AcceptRole);
    mine->setObjectName(QStringLiteral("cmdKeepMine"));
    mine->setToolTip(tr("用我的内容覆盖同事的修改"));
    QPushButton *theirs = buttons->addButton(tr("采用他们的"), QDialogButtonBox::RejectRole);
    theirs->setObjectName(QStringLiteral("cmdTakeTheirs"));
    theirs->setToolTip(tr("放弃我的这次修改，采用同事的内容"));
    theirs->setDefault(true); // nothing is overwritten by a stray Enter
    // The buttons are connected directly, not through the box's accepted and rejected signals:
    // reject() is empty here, so the roles only affect how the buttons are arranged.
    connect(mine, &QPushButton::clicked, this, [this] { choose(true); });
    connect(theirs, &QPushButton::clicked, this, [this] { choose(false); });
    layout->addWidget(buttons);
    resize(720, 360);
}

void ConflictDialog::addRows(const team::Conflict &conflict)
{
    const QStringList headers = CustomerListModel::columnHeaders();
    // An empty list stands for a record deleted on that side, so the customer's number and
    // nickname come from the side that still has them.
    const QStringList &known = conflict.theirs.isEmpty() ? conflict.mine : conflict.theirs;
    const int qq = store::columnIndex(store::Column::Qq);
    const int nickname = store::columnIndex(store::Column::Nickname);
    // The two-argument arg() fills both places in one pass, so a "%1" inside a nickname stays as
    // it is. Trimming drops the space left over when either part is empty.
    const QString customer = QStringLiteral("%1 %2").arg(known.value(qq), known.value(nickname)).trimmed();
    const QString who = conflict.changedBy;
    auto add = [this, &customer, &who](const QString &what, const QString &mine, const QString &theirs) {
        const int row = m_cells->rowCount();
        m_cells->insertRow(row);
        const QString texts[] = {customer, what, mine, theirs, who};
        for (int c = 0; c < 5; ++c)
            m_cells->setItem(row, c, new QTableWidgetItem(texts[c]));
    };
    // A deletion on either side gets a single row for the whole record; comparing cell by cell
    // would list every filled column as a difference.
    if (conflict.mine.isEmpty()) {
        add(tr("整条记录"), tr("（我删除了）"), tr("（仍在，已被修改）"));
        return;
    }
    if (conflict.theirs.isEmpty()) {
        add(tr("整条记录"), tr("（我修改了）"), tr("（已被删除）"));
        return;
    }
    // One row for each differing column: if only the nickname and the group differ, two rows are
    // added. value() gives an empty text past the end of a list, so a missing cell equals an empty
    // one.
    for (int c = 0; c < store::kColumnCount; ++c)
        if (conflict.mine.value(c) != conflict.theirs.value(c))
            add(headers.value(c), conflict.mine.value(c), conflict.theirs.value(c));
}

void ConflictDialog::choose(bool keepMine)
{
    // Must be set before close(), or closeEvent() would refuse. Hiding comes before the signal so
    // that the dialog is off the screen while directly connected slots run.
    m_chosen = true;
    hide();
    Q_EMIT chosen(keepMine);
    close();
}

void ConflictDialog::closeEvent(QCloseEvent *event)
{
    // Decided here without QDialog::closeEvent(), which for a visible dialog goes through
    // reject(), and that does nothing in this class.
    if (m_chosen)
        event->accept();
    else
        event->ignore();
}

} // namespace mainwin
