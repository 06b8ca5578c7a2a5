// The overdue reminders' notice.
#include "remind/OverdueNotice.h"

#include "remind/DueReminders.h"
#include "platform/Clock.h"
#include "store/CustomerTable.h"

#include <QTimer>

namespace remind {

OverdueNotice::OverdueNotice(const store::CustomerTable &table, const platform::Clock &clock,
                             store::DateTimeFormat format, QWidget *parent)
    : QToolButton(parent)
    , m_table(table)
    , m_clock(clock)
    , m_format(std::move(format))
{
    setObjectName(QStringLiteral("overdueNotice"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("打开今日提醒"));
    setStyleSheet(QStringLiteral("color: #c00000;"));
    hide();

    // One recount after a burst of changes (a command, an undo, a load).
    m_recount = new QTimer(this);
    m_recount->setSingleShot(true);
    m_recount->setInterval(0);
    connect(m_recount, &QTimer::timeout, this, &OverdueNotice::recount);
    const auto later = [this]() { m_recount->start(); };
    connect(&m_table, &store::CustomerTable::cellChanged, this, later);
    connect(&m_table, &store::CustomerTable::rowsChanged, this, later);
    connect(&m_table, &store::CustomerTable::rowsInserted, this, later);
    connect(&m_table, &store::CustomerTable::rowsRemoved, this, later);
    connect(&m_table, &store::CustomerTable::reset, this, later);
    recount();
}

void OverdueNotice::recount()
{
    m_recount->stop();
    m_count = overdueCount(m_table, m_clock.now(), m_format);
    setText(tr("有 %1 个提醒已过期").arg(m_count));
    setVisible(m_count > 0);
}

} // namespace remind
