// What a QQ number must be: the add dialog's rules, shared with the import.
#pragma once

#include <QStringView>

namespace qqnumber {

enum class QqNumberCheck {
    Valid,
    Empty,
    NotDigits, // a character other than the digits 0 to 9
    WrongLength, // fewer than 5 or more than 12 digits
};

/// Checks `qq` as the add dialog does before it adds a customer; whether the
/// number is a customer's already is the caller's own question.
QqNumberCheck checkQqNumber(QStringView qq);

} // namespace qqnumber
