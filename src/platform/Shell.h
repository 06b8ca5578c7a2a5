// Opening addresses and files with the desktop's programs, and starting programs.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

class Shell
{
public:
    virtual ~Shell() = default;
    /// Opens a web address or a local file with its associated program; false when
    /// the desktop has no program for it and nothing was opened.
    virtual bool openUrl(const QUrl &url) = 0;
    /// Starts `program` with `arguments` as separate arguments: never through a
    /// command line built from data.
    virtual bool startProgram(const QString &program, const QStringList &arguments) = 0;
};

class DesktopShell final : public Shell
{
public:
    bool openUrl(const QUrl &url) override;
    bool startProgram(const QString &program, const QStringList &arguments) override;
};

} // namespace platform
