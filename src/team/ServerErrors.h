// The team server's failures in Chinese: libpq's and the server's words kept beside them.
#pragma once

#include <QByteArray>
#include <QString>

namespace team {

/// A failure of the team's server, or of the way to it, for the user: a Chinese
/// sentence that says what is wrong and what to do, and the words libpq or the
/// server gave, for whoever helps the user.
struct ServerError {
    QString text;
    QString details;

    /// Both in one text, for code that passes a reason on as a string: the
    /// sentence, then the details after a line "详细信息：". Shown as it stands
    /// it reads well; split() takes it apart again for a box with details.
    QString joined() const;
    /// The parts of a joined() text; any other text is all sentence.
    static ServerError split(const QString &text);
};

/**
 * libpq's message for a connection or statement that failed, and the server's
 * five-character SQLSTATE where there is one, worded for the user. The common
 * failures are known (the wrong password, no such server, the connection
 * refused or timed out, the server's certificate, no encryption where it is
 * required, no such database or user, too many connections, a login not let
 * in) in English and in the Chinese of libpq's and the server's translations,
 * whichever the machines speak; anything else gets a general sentence. The
 * message itself is always kept as the details.
 */
ServerError describeServerError(const QString &message, const QByteArray &sqlState = {});

} // namespace team
