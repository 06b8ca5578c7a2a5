// Following the customer table's changes.
#include "remind/AfterChanges.h"

#include "store/CustomerTable.h"

#include <QTimer>

namespace remind {

// Folds bursts of table signals into one call of `update`: each signal restarts a zero-interval
// single-shot timer, which can fire only when control returns to the event loop.
QTimer *afterChanges(const store::CustomerTable &table, QObject *owner, std::function<void()> update)
{
    auto *timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, owner, std::move(update));
    const auto later = [timer]() { timer->start(); };
    // The timer is the context object, so these connections end with it and the lambda cannot
    // reach a deleted timer.
    QObject::connect(&table, &store::CustomerTable::cellChanged, timer, later);
    QObject::connect(&table, &store::CustomerTable::rowsChanged, timer, later);
    QObject::connect(&table, &store::CustomerTable::rowsInserted, timer, later);
    QObject::connect(&table, &store::CustomerTable::rowsRemoved, timer, later);
    QObject::connect(&table, &store::CustomerTable::layoutChanged, timer, later);
    QObject::connect(&table, &store::CustomerTable::reset, timer, later);
    return timer;
}

} // namespace remind
