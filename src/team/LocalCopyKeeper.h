// The keeper of a list read from the local copy: read-only, while the team's server is away.
#pragma once

#include "store/ChangeKeeper.h"

#include <QString>

namespace team {

/**
 * Keeps nothing: the keeper of a list read from the local cache while the server
 * could not be reached. Every command that would change the list is refused.
 */
class LocalCopyKeeper final : public store::ChangeKeeper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalCopyKeeper)

public:
    explicit LocalCopyKeeper(QString path, QObject *parent = nullptr)
        : store::ChangeKeeper(parent)
        , m_path(std::move(path))
    { }
    bool flush(QString * = nullptr) override { return true; }
    bool mayOverwrite() const override { return false; }
    QString location() const override { return m_path; }
    bool mayChange(QString *why = nullptr) const override;

private:
    QString m_path;
};

} // namespace team
