// Another program's change to data.xls: the red notice, frmOutsideChange and the choice.
#pragma once

#include "mainwin/OutsideChangeDialog.h"
#include "store/FileState.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QStatusBar;
class QToolButton;

namespace platform {
struct Platform;
}
namespace store {
struct AppSettings;
class CustomerTable;
class DataKeeper;
} // namespace store
namespace history {
class VersionKeeper;
}

namespace mainwin {

class CustomerWorkspace;
class StatusPanels;

/// The words for a data file that could not be written: where, why, and that
/// the file is as it was.
QString dataFileSaveFailure(const QString &path, const QString &error);

/**
 * Keeps another program's change to data.xls from being written over unseen:
 * autosave has paused (the keeper's), the red notice in `bar` says so, and
 * frmOutsideChange over `window` lets the user merge it in, take it, or keep
 * this run's customers over it. Nothing happens until setKeeper() names the
 * data file's keeper (never, in team mode).
 */
class OutsideChanges final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutsideChanges)

public:
    /// `dataFile` is data.xls's path, as the boxes name it; `windowClosed` says
    /// whether the main window has closed (a change found then opens nothing).
    OutsideChanges(store::CustomerTable &table, platform::Platform &platform, const store::AppSettings &settings,
                   CustomerWorkspace &workspace, StatusPanels &panels, QString dataFile, QStatusBar &bar,
                   QWidget &window, std::function<bool()> windowClosed);

    /// The data file's keeper, which finds the change, before it opens the file.
    void setKeeper(store::DataKeeper &keeper);
    /// The data file's versions, which keep the outside file before anything is
    /// written over it.
    void setVersions(history::VersionKeeper &versions) { m_versions = &versions; }

    /// frmOutsideChange on the file as it is now (opened by itself when the
    /// change is found, and by the red notice); null when nothing waits to be settled.
    OutsideChangeDialog *open();
    /// Asks now, modally (exit, 备份, hiding in the tray); false when put off.
    bool settleNow();
    /// At exit, an outside change not settled: this run's table goes beside the
    /// file, and the user is told where; false with the reason when it cannot.
    bool setAsideAtExit(QString *error);

private:
    void found();
    void describe(OutsideChangeDialog &dialog, const QString &note = {});
    /// Carries out the user's choice on the file as it is now; false when it
    /// changed again since the dialog described it (described anew, then).
    bool settle(OutsideChangeDialog &dialog, OutsideChangeDialog::Choice choice);

    store::CustomerTable &m_table;
    platform::Platform &m_platform;
    const store::AppSettings &m_settings;
    CustomerWorkspace &m_workspace;
    StatusPanels &m_panels;
    QString m_dataFile;
    QStatusBar &m_bar;
    QWidget &m_window;
    std::function<bool()> m_windowClosed;
    store::DataKeeper *m_keeper = nullptr;
    history::VersionKeeper *m_versions = nullptr;
    QToolButton *m_state = nullptr;
    QPointer<OutsideChangeDialog> m_dialog;
    store::FileState m_seen; // the file as frmOutsideChange described it
};

} // namespace mainwin
