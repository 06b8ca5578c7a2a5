// A new customer as the add dialogs take it in, and the row it becomes.
#pragma once

#include <QString>

class QDateTime;

namespace store {
class CustomerRow;
struct DateTimeFormat;
} // namespace store

namespace entry {

/// What a user types for a new customer; what is not typed stays empty.
struct NewCustomer {
    QString nickname;
    QString qq;
    QString remark;
    QString group;
    QString revenue;
};

/// The row a new customer goes in as: pending, unrated, no reminder, not yet
/// handled, modified `now` (a minute stamp).
store::CustomerRow newCustomerRow(const NewCustomer &customer, const QDateTime &now,
                                  const store::DateTimeFormat &format);

} // namespace entry
