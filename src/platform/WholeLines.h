// One-line boxes that hold a whole pasted line, or refuse it with a word.
#pragma once

class QLineEdit;
class QWidget;

namespace platform {

class MessageBoxes;

/// The most characters a one-line box holds: far more than any cell a person
/// types or pastes, few enough that the box lays its text out at once. (Qt's own
/// limit of 32,767 would cut a longer paste without a word.)
inline constexpr int kMaxBoxChars = 100000;

/**
 * Lets `box` hold up to kMaxBoxChars characters. Whatever would make it longer
 * (a paste, a drop, a key typed at the limit) is refused with a message through
 * `boxes`, and the box goes back to the text it had: it never keeps a cut text.
 * Call before any text is put into the box.
 */
void takeWholeLine(QLineEdit *box, MessageBoxes &boxes);

/// takeWholeLine() for every one-line box in `window` (an editable combo box's
/// too), but for the ones inside date, time and number boxes, which check their
/// own text.
void takeWholeLines(QWidget *window, MessageBoxes &boxes);

} // namespace platform
