// Marking the selected customers: handled / pending, stars and potential.
#pragma once

#include "store/Column.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace store {
class CustomerTable;
} // namespace store
namespace reportlist {
class VisibleList;
}

namespace marks {

struct CellChange {
    store::Column column;
    QString text;
};
/// A test on a row's status (cell 0).
using Condition = std::function<bool(QStringView status)>;

/**
 * The walk every mark shares. In the all-customers list: every selected customer
 * for which `tableCondition` holds gets `tableChange`. In a view: every selected
 * view row for which `viewCondition` holds gets `viewChange`, and every customer
 * with that row's QQ number gets `tableChange`, whatever its own cells hold.
 * Customers are found through an index built once, not a pass per view row.
 * A view row never shows the stamp a mark gives its customers: its last two
 * columns hold the ratings the star and potential marks write there. The
 * status a view row showed goes with the write: the customer it was taken from,
 * when a colleague (or another window) changed that status since, is held back
 * with its view row for the user to choose (store::ReadCheck).
 * Returns whether a view was walked.
 */
bool MarkSelectedRows(store::CustomerTable &table, reportlist::VisibleList &list, const Condition &tableCondition,
                      const Condition &viewCondition, const std::vector<CellChange> &viewChange,
                      const std::vector<CellChange> &tableChange);

/// "已处理": pending rows become "√", customers get the handled-time stamp.
bool markHandled(store::CustomerTable &table, reportlist::VisibleList &list, const QString &stamp);
/// "未处理": "√" rows become pending, customers lose their handled time.
bool markPending(store::CustomerTable &table, reportlist::VisibleList &list);

enum class Rating { OneStar, TwoStars, ThreeStars, NoStars, OnePotential, TwoPotential, ThreePotential, NoPotential };
/// The star and potential commands: every selected customer in the all-customers
/// list, pending rows in a view; the rating's cell and its stamp cell.
void markRating(store::CustomerTable &table, reportlist::VisibleList &list, Rating rating, const QString &stamp);

} // namespace marks
