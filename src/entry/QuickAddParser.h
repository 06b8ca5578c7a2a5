// Finding nickname, QQ number and remark in one line of free text.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace entry {

struct QuickAddResult {
    enum class Outcome {
        Added, // nickname, qq and remark hold the new customer
        Duplicate, // a provisional number is already a customer's: qq holds it
        NoNumber, // no run of digits with a value above 0
    };
    Outcome outcome = Outcome::NoNumber;
    QString nickname;
    QString qq;
    QString remark;
};

/**
 * The line is cut into runs of digits and non-digits (run 0 the non-digits at the
 * start, odd runs digits). Among runs 0 to 20, each digit run whose value exceeds
 * the number chosen so far becomes the provisional number, and is checked with
 * `isCustomer` at once; the last one standing is the QQ number. The runs before it
 * make the nickname, everything after it the remark: runs past 20 take no part in
 * choosing the number, but the remark keeps them, however many there are.
 *
 * The line is used without CR and LF; if it holds a blank, every blank is removed,
 * otherwise every tab. Full-width digits count as digits; a number written with
 * them is stored in ordinary digits.
 */
QuickAddResult parseQuickAddLine(const QString &line, const std::function<bool(const QString &qq)> &isCustomer);

/// The runs of a working text, as the parser cuts it (for tests).
QStringList quickAddRuns(const QString &workingText);

} // namespace entry
