// The row a new customer goes in as.
#include "entry/NewCustomer.h"

#include "store/CustomerRow.h"
#include "store/DateTimeText.h"

#include <QDateTime>

namespace entry {

store::CustomerRow newCustomerRow(const NewCustomer &customer, const QDateTime &now,
                                  const store::DateTimeFormat &format)
{
    using store::Column;
    store::CustomerRow row;
    row.setCell(Column::Nickname, customer.nickname);
    row.setCell(Column::Qq, customer.qq);
    row.setCell(Column::Remark, customer.remark);
    row.setCell(Column::Group, customer.group);
    row.setCell(Column::Revenue, customer.revenue);
    row.setCell(Column::ModifiedAt, store::minuteStamp(now, format));
    return row;
}

} // namespace entry
