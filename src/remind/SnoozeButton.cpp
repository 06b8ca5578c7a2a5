// cmdSnooze.
#include "remind/SnoozeButton.h"

#include <QMenu>

namespace remind {

// Builds the button with its menu; each entry holds its own delay and reports it through the one
// signal, so a receiver handles a number and not the entries.
SnoozeButton::SnoozeButton(QWidget *parent)
    : QPushButton(tr("稍后提醒"), parent)
{
    setObjectName(QStringLiteral("cmdSnooze"));
    setAutoDefault(false);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuSnooze"));
    const auto offer = [this, menu](const QString &text, int minutes) {
        QAction *a = menu->addAction(text);
        // Gives mnuSnooze5 for 5 and mnuSnoozeTomorrow for -1, whatever language the text is in.
        a->setObjectName(
            QStringLiteral("mnuSnooze%1").arg(minutes < 0 ? QStringLiteral("Tomorrow") : QString::number(minutes)));
        a->setData(minutes);
        // The delay is captured by value because the connection outlives this call.
        connect(a, &QAction::triggered, this, [this, minutes]() { Q_EMIT chosen(minutes); });
    };
    for (const int minutes : {5, 10, 30, 60})
        offer(tr("%1 分钟后").arg(minutes), minutes);
    menu->addSeparator();
    offer(tr("明天此时"), -1);
    setMenu(menu);
}

} // namespace remind
