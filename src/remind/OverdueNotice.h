// "有 N 个提醒已过期": a notice in the main window's status bar.
#pragma once

#include "store/DateTimeText.h"

#include <QToolButton>

class QTimer;

namespace platform {
class Clock;
}
namespace store {
class CustomerTable;
}

namespace remind {

/**
 * Counts the customers whose reminder time has passed without being raised (set
 * while the program was closed, or set to a time already past), and says so; a
 * click asks for 今日提醒. Hidden while there are none. Recounted after every
 * change of the table, from the distinct reminder texts alone.
 */
class OverdueNotice final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverdueNotice)

public:
    OverdueNotice(const store::CustomerTable &table, const platform::Clock &clock, store::DateTimeFormat format,
                  QWidget *parent = nullptr);

    qsizetype count() const { return m_count; }
    void recount();

private:
    const store::CustomerTable &m_table;
    const platform::Clock &m_clock;
    store::DateTimeFormat m_format;
    QTimer *m_recount = nullptr;
    qsizetype m_count = 0;
};

} // namespace remind
