// frmEditRemind.
#include "remind/ReminderEditor.h"

#include "platform/Modeless.h"
#include "platform/Platform.h"
#include "platform/Widgets.h"
#include "reportlist/VisibleList.h"
#include "store/CustomerTable.h"
#include "store/UserStep.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QPushButton>

namespace remind {

// Lets the user pick a moment and writes its general date-time text as the reminder of the list's
// current row. The dialog keeps a copy of that row's reminder cell from when it was built, and
// confirm() passes it to setReminder(), which holds a ReadCheck over the write. The row itself is
// looked up again at the write, so it may differ from the one current at opening.
bool setReminder(store::CustomerTable &table, const reportlist::VisibleList &list, const QString &text,
                 store::ReadCells read)
{
    using store::Column;
    const qsizetype row = list.currentRow();
    if (row < 0)
        return false;
    // Has to stay in scope until the write in either branch is done.
    const store::ReadCheck check(table, std::move(read));
    if (list.showsCustomerTable()) {
        table.setCell(row, Column::RemindAt, text);
        return true;
    }
    // Here the row number counts the view's rows, not the table's, so the customers are found by
    // QQ number; two sharing one number both get the text.
    table.setCells(table.rowsWithQq({list.cell(row, Column::Qq).toString()}), {{Column::RemindAt, text}});
    return true;
}

ReminderEditor::ReminderEditor(store::CustomerTable &table, const reportlist::VisibleList &list,
                               platform::Platform &platform, store::DateTimeFormat format, QWidget *parent)
    : QDialog(parent)
    , m_table(table)
    , m_list(list)
    , m_format(std::move(format))
    , m_loaded(reportlist::currentRowCells(table, list, {store::Column::RemindAt}))
{
    setObjectName(QStringLiteral("frmEditRemind"));
    setWindowTitle(QStringLiteral("Form1"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    const QDateTime now = platform.clock.now();
    // Cuts the milliseconds: 10:15:30.250 less 250 ms starts the picker at 10:15:30.000.
    m_picker = new QDateTimeEdit(now.addMSecs(-now.time().msec()), this);
    m_picker->setObjectName(QStringLiteral("DTPicker1"));
    m_picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_picker->setCalendarPopup(true);
    platform::setSpokenName(m_picker, tr("提醒时间"));
    auto *ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setDefault(true);

    auto *row = new QHBoxLayout(this);
    row->addWidget(m_picker, 1);
    row->addWidget(ok);
    row->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok, &QPushButton::clicked, this, &ReminderEditor::confirm);
    adjustSize();
    platform::centreOnScreen(this);
}

void ReminderEditor::confirm()
{
    if (!m_table.userMayChange())
        return; // told why; the editor stays open
    // With no current row nothing is written; the dialog closes all the same.
    store::UserStep step(m_table, tr("编辑提醒"));
    // The kept cells are passed as a copy, so the dialog's own stay intact.
    setReminder(m_table, m_list, store::generalDateTimeText(m_picker->dateTime(), m_format), m_loaded);
    accept();
}

// Confirming and cancelling both end here. The deletion waits for the event loop, so confirm() can
// still return into a live object; the dialog must therefore be created with new.
void ReminderEditor::done(int result)
{
    QDialog::done(result);
    deleteLater();
}

} // namespace remind
