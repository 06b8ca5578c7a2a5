// The figures of the statistics window, taken over the whole table or a list.
#pragma once

#include "store/CustomerTable.h"
#include "store/DateTimeText.h"
#include "store/Statistics.h"
#include "store/TextList.h"

#include <QDate>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

namespace stats {

/**
 * The customers the figures are taken over, gathered on the window's thread and
 * then read on another: a snapshot of the table (which copies one small
 * reference per row) and, for a list, which of its rows, or a view's own copied
 * rows. A view's rows show cells 0 to 5 of their customer; the cells after them
 * come from the customer the row was copied from, while it exists.
 */
class Scope final
{
public:
    /// Every customer.
    static Scope wholeTable(const store::CustomerTable &table);
    /// The table's rows at `rows`.
    static Scope tableRows(const store::CustomerTable &table, std::vector<qsizetype> rows);
    /// A view's rows: each its cells joined by tabs and the id of its customer.
    static Scope viewRows(const store::CustomerTable &table, store::TextList lines,
                          std::vector<store::RowId> customers);
    static Scope viewRows(const store::CustomerTable &table, const std::vector<QString> &lines,
                          std::vector<store::RowId> customers);

    qsizetype size() const;
    /// A scope made by none of the above: no customers.
    bool isNull() const { return !m_table; }

private:
    friend class Reader;
    std::shared_ptr<const store::TableSnapshot> m_table;
    bool m_all = true;
    std::vector<qsizetype> m_rows;
    store::TextList m_viewLines;
    std::vector<store::RowId> m_viewCustomers;
    std::vector<store::RowId> m_tableIds; // for a view: the id of each row of the snapshot
};

/// The revenue of one group, or of every group past the largest ones.
struct GroupRevenue {
    QString group; // as in the cells; see isOthers
    bool isOthers = false; // the groups past the largest, together
    store::RevenueTotal total;
    double value = 0; // the total as a double, for lengths and shares
    qsizetype customers = 0;
};

/// Counts by rating: "☆" (or "⊙") one to three times, an empty cell, other text.
struct RatingCounts {
    std::array<qsizetype, 3> marks {}; // one, two, three marks
    qsizetype none = 0;
    qsizetype other = 0;
};

/// Customers counted by the month of a date cell, the present month last.
struct MonthCounts {
    static constexpr int kMonths = 24;
    std::array<qsizetype, kMonths> months {};
    qsizetype earlier = 0; // before the first month shown
    qsizetype later = 0; // after the present month
    qsizetype noDate = 0; // text that is no date in the program's form
    qsizetype empty = 0; // an empty cell
};

struct Figures {
    qsizetype customers = 0;
    store::RevenueTotal revenue;
    /// Largest first (ties by group text); at most kTopGroups, then "others".
    std::vector<GroupRevenue> groups;
    qsizetype groupCount = 0; // distinct groups
    qsizetype handled = 0; // status exactly "√", as the status bar counts
    qsizetype pending = 0;
    RatingCounts stars;
    RatingCounts potential;
    QDate firstMonth; // the first of the 24 months
    MonthCounts added; // by the modified-time cell
    MonthCounts handledIn; // by the handled-time cell
};

inline constexpr int kTopGroups = 12;

/// Scopes from this size on are counted in two halves at once, on two threads.
inline constexpr qsizetype kSplitFrom = 100000;

/// The figures of the customers in `scope`, with `today` for the months; what a
/// worker thread runs.
Figures computeFigures(const Scope &scope, QDate today, const store::DateTimeFormat &format,
                       qsizetype splitFrom = kSplitFrom);

/// The date a moment cell holds: a date in `format` alone or followed by a blank
/// and a time; an invalid date otherwise (nothing is guessed).
QDate dateOfCell(QStringView cell, const store::DateTimeFormat &format);

} // namespace stats
