// The status cell's rule: which texts mean handled and which pending.
#pragma once

#include <QStringView>

namespace store {

/// What the handled mark writes into the status cell.
inline constexpr QStringView kHandledStatus = u"√";

/// Handled: the status is exactly "√".
inline bool isHandled(QStringView status)
{
    return status == kHandledStatus;
}

/// Pending: the status is empty or one blank. Any other text is neither, and the
/// handled and pending marks leave such a row alone.
inline bool isPending(QStringView status)
{
    return status.isEmpty() || status == u" ";
}

/// The same rules, read at the start of a row's line (its cells joined by tabs):
/// the status is what stands before the first tab.
// Read by looking at the first two characters only: the to-do list asks this of
// every customer.
inline bool isHandledLine(QStringView line)
{
    return line.startsWith(u"√\t");
}
inline bool isPendingLine(QStringView line)
{
    return line.startsWith(u'\t') || line.startsWith(u" \t");
}

} // namespace store
