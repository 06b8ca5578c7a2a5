// frmTeamConflict: a colleague changed the same customers; the user chooses.
#include "mainwin/ConflictDialog.h"

#include "mainwin/CustomerListModel.h"
#include "store/Column.h"
#include "store/CustomerRow.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mainwin {

namespace {

// Splits a stored line into one string per column, in column order. The strings are copies and do
// not depend on the line afterwards.
QStringList cellList(QStringView line)
{
    QStringList cells;
    for (int c = 0; c < store::kColumnCount; ++c)
        cells.append(store::CustomerRow::cellOfLine(line, c).toString());
    return cells;
}

} // namespace

// build() has to come first, as it creates the table the rows go into, and finish() last, as it
// looks at the filled rows. The number in the text counts customers, not table rows: a customer
// with three differing cells takes three rows.
ConflictDialog::ConflictDialog(const std::vector<team::Conflict> &conflicts, QWidget *parent)
    : QDialog(parent)
{
    build(tr("你刚才修改的 %1 位客户，同事在你之前也修改了。你的修改还没有保存。\n"
             "下面是两边不同的内容，请选择保留哪一方：")
              .arg(conflicts.size()));
    for (const team::Conflict &c : conflicts)
        addRows(c);
    finish();
}

ConflictDialog::ConflictDialog(const std::vector<store::HeldBackRow> &rows,
                               const std::function<QString(store::RowId)> &whoChanged, QWidget *parent)
    : QDialog(parent)
{
    build(tr("你这次要修改的 %1 位客户，在你看到之后已被别处改动（同事或另一个窗口）。你的修改还没有保存。\n"
             "下面是两边不同的内容，请选择保留哪一方：")
              .arg(rows.size()));
    // Without a whoChanged function the names stay empty, and finish() then hides their column.
    for (const store::HeldBackRow &row : rows)
        addCells(cellList(row.mine), cellList(row.theirs), whoChanged ? whoChanged(row.id) : QString());
    finish();
}

void ConflictDialog::build(const QString &introText)
{
    setObjectName(QStringLiteral("frmTeamConflict"));
    setWindowTitle(tr("与同事的修改冲突"));
    // Blocks the parent window, but the constructor does not wait: the answer comes later through
    // chosen().
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(introText, this);
    intro->setObjectName(QStringLiteral("lblConflict"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_cells = new QTableWidget(0, 5, this);
    m_cells->setObjectName(QStringLiteral("conflictCells"));
    m_cells->setHorizontalHeaderLabels({tr("客户"), tr("项目"), tr("我的"), tr("他们的"), tr("修改人")});
    m_cells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cells->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_cells->verticalHeader()->hide();
    m_cells->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_cells);

    // The roles only place the buttons here: the box's accepted and rejected signals are not
    // connected, and each button calls choose() itself.
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *mine = buttons->addButton(tr("保留我的"), QDialogButtonBox::AcceptRole);
    mine->setObjectName(QStringLiteral("cmdKeepMine"));
    mine->setToolTip(tr("用我的内容覆盖同事的修改"));
    QPushButton *theirs = buttons->addButton(tr("采用他们的"), QDialogButtonBox::RejectRole);
    theirs->setObjectName(QStringLiteral("cmdTakeTheirs"));
    theirs->setToolTip(tr("放弃我的这次修改，采用同事的内容"));
    theirs->setDefault(true); // nothing is overwritten by a stray Enter
    theirs->setFocus(); // nor by any key meant for the window before
    connect(mine, &QPushButton::clicked, this, [this] { choose(true); });
    connect(theirs, &QPushButton::clicked, this, [this] { choose(false); });
    layout->addWidget(buttons);
    resize(720, 360);
}

void ConflictDialog::finish()
{
    // Who changed them is known in team mode only: an empty column is not shown.
    bool anyone = false;
    // Both functions that add rows fill all five columns, so item(r, 4) is there for each row. The
    // first name found ends the search.
    for (int r = 0; r < m_cells->rowCount() && !anyone; ++r)
        anyone = !m_cells->item(r, 4)->text().isEmpty();
    m_cells->setColumnHidden(4, !anyone);
    m_cells->resizeColumnsToContents();
}

// An empty cell list stands for a deleted customer. There are then no two versions to compare cell
// by cell, so one row speaks for the whole record, named after the side that still has its cells.
// If the user deleted a customer whom a colleague changed, the row reads "（我删除了）" beside
// "（仍在，已被修改）".
void ConflictDialog::addRows(const team::Conflict &conflict)
{
    if (conflict.mine.isEmpty() || conflict.theirs.isEmpty()) {
        const QStringList &known = conflict.theirs.isEmpty() ? conflict.mine : conflict.theirs;
        // Both values go in with one arg() call, so a percent sign in the first is not taken for a
        // place marker. trimmed() drops the space left over when either is empty.
        const QString customer = QStringLiteral("%1 %2")
                                     .arg(known.value(store::columnIndex(store::Column::Qq)),
                                          known.value(store::columnIndex(store::Column::Nickname)))
                                     .trimmed();
        const int row = m_cells->rowCount();
        m_cells->insertRow(row);
        const QString texts[]
            = {customer, tr("整条记录"), conflict.mine.isEmpty() ? tr("（我删除了）") : tr("（我修改了）"),
               conflict.mine.isEmpty() ? tr("（仍在，已被修改）") : tr("（已被删除）"), conflict.changedBy};
        for (int c = 0; c < 5; ++c)
            m_cells->setItem(row, c, new QTableWidgetItem(texts[c]));
        return;
    }
    addCells(conflict.mine, conflict.theirs, conflict.changedBy);
}

// Adds a row for each column whose texts differ; equal cells are left out, and two equal versions
// add nothing. The customer is named by their QQ number and nickname, so where the nickname itself
// is in conflict, the first column shows the colleague's.
void ConflictDialog::addCells(const QStringList &mine, const QStringList &theirs, const QString &who)
{
    const QStringList headers = CustomerListModel::columnHeaders();
    const QString customer = QStringLiteral("%1 %2")
                                 .arg(theirs.value(store::columnIndex(store::Column::Qq)),
                                      theirs.value(store::columnIndex(store::Column::Nickname)))
                                 .trimmed();
    for (int c = 0; c < store::kColumnCount; ++c) {
        // value() gives an empty string past the end of a list, so a shorter list compares as if
        // its missing cells were empty.
        if (mine.value(c) == theirs.value(c))
            continue;
        const int row = m_cells->rowCount();
        m_cells->insertRow(row);
        const QString texts[] = {customer, headers.value(c), mine.value(c), theirs.value(c), who};
        // The table takes ownership of the items.
        for (int i = 0; i < 5; ++i)
            m_cells->setItem(row, i, new QTableWidgetItem(texts[i]));
    }
}

// m_chosen must be set before close(), or closeEvent() would refuse it. The dialog is hidden
// before the signal, so it is out of sight while the receivers act on the choice. They must not
// delete it directly, since close() still runs on it afterwards.
void ConflictDialog::choose(bool keepMine)
{
    m_chosen = true;
    hide();
    Q_EMIT chosen(keepMine);
    close();
}

// Until a button has been clicked, the window's close button does nothing. Esc does not come
// through here: it ends in reject(), which is empty.
void ConflictDialog::closeEvent(QCloseEvent *event)
{
    if (m_chosen)
        event->accept();
    else
        event->ignore();
}

} // namespace mainwin
