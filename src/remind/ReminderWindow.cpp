// frmRemind.
#include "remind/ReminderWindow.h"

#include "platform/Modeless.h"
#include "platform/Platform.h"
#include "platform/Twips.h"
#include "platform/Widgets.h"
#include "remind/Snooze.h"
#include "remind/SnoozeButton.h"
#include "reportlist/ReportList.h"
#include "reportlist/ViewRowModel.h"
#include "store/CustomerTable.h"
#include "store/Statistics.h"
#include "store/Status.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace remind {

namespace {

using store::Column;

// Columns, as designed: the first holds the customer's status (the double click
// marks it "√"), "时间" the reminder time that came due, "提醒" the group.
constexpr double kWidths[] = {600, 1500, 1500, 5398, 1398, 1398};
constexpr int kRemarkColumn = 3;
constexpr int kTimeColumn = 4;

} // namespace

ReminderWindow::ReminderWindow(store::CustomerTable &table, platform::Platform &platform, QString soundPath,
                               store::DateTimeFormat format, QWidget *parent)
    : QDialog(parent)
    , m_table(table)
    , m_platform(platform)
    , m_soundPath(std::move(soundPath))
    , m_format(std::move(format))
{
    using platform::twips;
    setObjectName(QStringLiteral("frmRemind"));
    setWindowTitle(tr("提醒"));
    // A fixed dialog: a close box only, and a size of its own (set below).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_model = new reportlist::ViewRowModel({tr("序号"), tr("昵称"), tr("QQ号码"), tr("备注"), tr("时间"), tr("提醒")},
                                           this);
    m_list = new reportlist::ReportList(reportlist::ReportList::MenuOn::Press, this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setAccessibleName(tr("到期提醒"));
    m_list->setModel(m_model);
    QHeaderView *header = m_list->horizontalHeader();
    for (int c = 0; c < 6; ++c)
        m_list->setColumnWidth(c, std::max(twips(kWidths[c]), header->sectionSizeHint(c)));
    // As designed the six columns are wider than the window: the remark gives up
    // the width and takes what the other five leave, scroll bar or not.
    header->setSectionResizeMode(kRemarkColumn, QHeaderView::Stretch);

    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // Panel 1 takes 8 % of the width, panel 2 10 %, panel 3 the rest; panel 4 keeps its own.
    const QList<QLabel *> panels = platform::addStatusPanels(bar, {8, 10, 82, 0});
    std::copy(panels.begin(), panels.end(), m_panels);
    auto *buttons = new QHBoxLayout;
    const int margin = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    buttons->setContentsMargins(margin, margin, margin, margin);
    auto *snoozeButton = new SnoozeButton(this);
    connect(snoozeButton, &SnoozeButton::chosen, this, &ReminderWindow::snooze);
    buttons->addWidget(snoozeButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    layout->addWidget(bar);
    // The designed size, taller by the row of buttons: the list keeps its height.
    setFixedSize(twips(10380), twips(2460) + buttons->sizeHint().height());
    platform::centreOnScreen(this);

    // A key that moves the current row writes it as a click does.
    const auto chosen = [this]() {
        if (m_list->currentRow() >= 0)
            panel(3)->setText(store::selectedRecordText(m_list->currentRow() + 1));
    };
    connect(m_list, &reportlist::ReportList::listClicked, this, chosen);
    connect(m_list, &reportlist::ReportList::currentRowMovedByKey, this, chosen);
    connect(m_list, &reportlist::ReportList::listDoubleClicked, this, &ReminderWindow::toggleMark);
    connect(m_list, &reportlist::ReportList::headerClicked, this, &ReminderWindow::sortByHeader);
    // The right button only selects here: no menu.
}

void ReminderWindow::announce(const std::vector<qsizetype> &customers)
{
    std::vector<QString> rows;
    std::vector<store::RowId> ids;
    for (const qsizetype r : customers) {
        ids.push_back(m_table.rowId(r));
        const QStringList cells {
            m_table.cell(r, Column::Status).toString(),   m_table.cell(r, Column::Nickname).toString(),
            m_table.cell(r, Column::Qq).toString(),       m_table.cell(r, Column::Remark).toString(),
            m_table.cell(r, Column::RemindAt).toString(), m_table.cell(r, Column::Group).toString()};
        rows.push_back(cells.join(QLatin1Char('\t')));
    }
    m_model->appendRows(std::move(rows), ids);
    fitColumns();
    const QString reminded = QStringLiteral("已提醒");
    m_table.setCells(customers, {{Column::RemindAt, reminded}});
    for (const store::RowId id : ids)
        m_reminderCells.insert(id, reminded);
    m_platform.sound.play(m_soundPath);
    panel(2)->setText(store::customerCountText(m_model->rowCount()));
    panel(2)->setMinimumWidth(panel(2)->sizeHint().width()); // the count is never cut off

    // Come forward and ask for attention, even over other programs.
    show();
    raise();
    activateWindow();
    QApplication::alert(this);
}

void ReminderWindow::fitColumns()
{
    // The due time is shown whole, however the date-time texts are written.
    const QAbstractItemView *view = m_list; // QTableView hides the column's size hint
    m_list->setColumnWidth(kTimeColumn,
                           std::max(m_list->columnWidth(kTimeColumn), view->sizeHintForColumn(kTimeColumn)));

    // Where a large font leaves the remark less than its heading, the window widens.
    const QHeaderView *header = m_list->horizontalHeader();
    int wanted = header->sectionSizeHint(kRemarkColumn)
        + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list) + 2 * m_list->frameWidth();
    for (int c = 0; c < header->count(); ++c)
        if (c != kRemarkColumn)
            wanted += header->sectionSize(c);
    if (wanted <= width())
        return;
    setFixedWidth(wanted);
    if (!isVisible())
        platform::centreOnScreen(this);
}

void ReminderWindow::toggleMark()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    const bool marked = store::isHandled(m_model->cellText(row, 0));
    m_model->setCell(row, 0, marked ? QStringLiteral(" ") : store::kHandledStatus.toString());
}

void ReminderWindow::sortByHeader(int column)
{
    m_order = m_order == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_model->sort(column, m_order);
    m_list->setSortIndicator(column, m_order);
}

void ReminderWindow::snooze(int minutes)
{
    QList<int> rows = m_list->selectedRowNumbers();
    if (rows.isEmpty())
        for (int r = 0; r < m_model->rowCount(); ++r)
            rows.append(r);
    if (rows.isEmpty())
        return;
    std::vector<store::RowId> ids;
    for (const int r : rows)
        ids.push_back(m_model->customerId(r));
    const QDateTime at = snoozedUntil(m_platform.clock.now(), minutes);
    store::ReadCells seen;
    for (const store::RowId id : ids)
        if (const auto cell = m_reminderCells.constFind(id); cell != m_reminderCells.cend())
            seen.add(id, Column::RemindAt, *cell);
    const qsizetype changed = remind::snooze(m_table, ids, at, m_format, std::move(seen));
    // What this window wrote is what it knows from now on; a row held back is not.
    const QString written = store::generalDateTimeText(at.addMSecs(-at.time().msec()), m_format);
    for (const qsizetype r : m_table.rowsWithIds(ids))
        if (m_table.cell(r, Column::RemindAt) == written)
            m_reminderCells.insert(m_table.rowId(r), written);
    // Said where the selected row is shown: the list itself stays as it came.
    panel(3)->setText(changed > 0
                          ? tr("%1 位客户将于 %2 再提醒").arg(changed).arg(store::generalDateTimeText(at, m_format))
                          : tr("这些客户已被删除"));
}

void ReminderWindow::done(int result)
{
    QDialog::done(result);
    deleteLater();
}

} // namespace remind
