// The QQ-number rules.
#include "qqnumber/QqNumber.h"

#include <algorithm>

namespace qqnumber {

// Tests for emptiness first, because all_of accepts an empty text, and for digits before length:
// "12a" gives NotDigits, "1234" gives WrongLength.
QqNumberCheck checkQqNumber(QStringView qq)
{
    if (qq.isEmpty())
        return QqNumberCheck::Empty;
    if (!std::all_of(qq.begin(), qq.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return QqNumberCheck::NotDigits;
    if (qq.size() < 5 || qq.size() > 12)
        return QqNumberCheck::WrongLength;
    return QqNumberCheck::Valid;
}

} // namespace qqnumber
