// The keyword search over the customer table.
#pragma once

#include <QStringView>

#include <vector>

namespace store {
class CustomerTable;
}

namespace find {

/// Rows (ascending) where `keyword` occurs, code unit for code unit, within the
/// nickname, QQ number, remark, group or revenue. An empty keyword finds nothing.
std::vector<qsizetype> findRows(const store::CustomerTable &table, QStringView keyword);

} // namespace find
