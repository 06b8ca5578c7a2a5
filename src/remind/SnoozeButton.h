// "稍后提醒": a button whose menu offers how long to put reminders off.
#pragma once

#include <QPushButton>

namespace remind {

/**
 * cmdSnooze. Its menu offers 5, 10, 30 and 60 minutes and "明天此时"; a click,
 * Space or Enter on the button opens the menu, and the arrow keys choose in it.
 * Never a dialog's default button: Enter in a list beside it stays the list's.
 */
class SnoozeButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SnoozeButton)

public:
    explicit SnoozeButton(QWidget *parent = nullptr);

Q_SIGNALS:
    /// Minutes to put off by; -1 for the same time tomorrow (as snoozedUntil takes it).
    void chosen(int minutes);
};

} // namespace remind
