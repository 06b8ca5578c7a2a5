// Where the table's changes are kept: the data file, or the team's server.
#pragma once

#include "store/CustomerTable.h"

#include <QObject>
#include <QString>

namespace store {

/**
 * What the window needs of whoever keeps the table's changes, whichever it is:
 * the data file (DataKeeper: autosave, saves on demand) or the team's server
 * (team::ServerKeeper: each command sent as one transaction). Opening differs
 * between them and is done by whoever makes the keeper.
 */
class ChangeKeeper : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// Keeps what waits now (writes the file, sends to the server); false with the
    /// reason in `error`.
    virtual bool flush(QString *error = nullptr) = 0;
    /// Whether the table's changes may be kept now (the file was read whole; the
    /// server is there and lets this user write).
    virtual bool mayOverwrite() const = 0;
    /// Where the changes go, for messages.
    virtual QString location() const = 0;
    /// Whether the user's commands may change the table now, asked before each
    /// command so that nothing is changed only to be taken back; when not, `why`
    /// says so for the user. The data file takes every change.
    virtual bool mayChange(QString *why = nullptr) const
    {
        Q_UNUSED(why);
        return true;
    }
    /// Who last changed the customer elsewhere, where the keeper knows (the
    /// colleague's login in team mode); empty where it does not.
    virtual QString changedBy(RowId row) const
    {
        Q_UNUSED(row);
        return {};
    }

Q_SIGNALS:
    /// Changes could not be kept; `text` says why, for the user.
    void keepFailed(const QString &text);
};

} // namespace store
