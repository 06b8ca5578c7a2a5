// The overdue reminders' notice.
#include "remind/OverdueNotice.h"

#include "platform/Clock.h"
#include "remind/AfterChanges.h"
#include "remind/DueReminders.h"
#include "store/CustomerTable.h"

#include <QTimer>

namespace remind {

// Shows how many customers have an overdue reminder and hides itself when there are none. It
// counts once when built; later table changes reach recount() through the timer that
// afterChanges() returns.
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

    m_recount = afterChanges(m_table, this, [this]() { recount(); });
    recount();
}

void OverdueNotice::recount()
{
    // Counting now covers a recount still pending, so that one is dropped. The timer must exist
    // before the first call.
    m_recount->stop();
    m_count = overdueCount(m_table, m_clock.now(), m_format);
    setText(tr("有 %1 个提醒已过期").arg(m_count));
    setVisible(m_count > 0);
}

} // namespace remind
