// "导出为Excel…" and "导出为CSV…": the visible list to a file the user names.
#pragma once

#include <QString>

class QWidget;

namespace platform {
struct Platform;
}
namespace reportlist {
class VisibleList;
}

namespace exporting {

enum class Format { Xlsx, Csv };

struct ExportRequest {
    Format format = Format::Xlsx;
    /// Where the save dialog starts: a folder and a file name without suffix.
    QString suggestedPath;
    /// The worksheet's name (Excel only).
    QString sheetName;
    /// Milliseconds of writing before the progress dialog appears.
    int progressDelay = 500;
};

/**
 * Asks for the file to write through the save dialog, with a suffix added when the
 * name has none (and a question when that names a file already there). A list too
 * long for a worksheet is refused in a message box first. Returns the file, or an
 * empty text.
 */
QString chooseExportFile(QWidget *parent, const reportlist::VisibleList &list, platform::Platform &platform,
                         const ExportRequest &request);

/**
 * Writes `list` to `path`. A long list shows a progress dialog whose Cancel stops
 * the writing and leaves no file; a failure is told in a message box, with the file
 * and the reason. Returns whether the file was written.
 */
bool writeExportFile(QWidget *parent, const reportlist::VisibleList &list, platform::Platform &platform,
                     const ExportRequest &request, const QString &path);

} // namespace exporting
