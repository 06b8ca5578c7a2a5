// What the main window remembers between runs: its place and size, and each
// list's columns and sort.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace mainwin {

/// One list as remembered. An empty list of widths or order, or no sort, means
/// nothing is remembered of it. Values here only have the right form: whether
/// they fit the list is checked where they are applied.
struct ListLayout {
    QList<int> widths; // each logical column's own width, in pixels
    QList<int> order; // the logical columns in the order they are shown
    std::optional<std::pair<int, Qt::SortOrder>> sort;
};

/// The [window] group of the program's own INI file: the window's geometry, as
/// QWidget::saveGeometry() gives it (in base64), and the lists by their names.
struct WindowLayout {
    QByteArray geometry;
    QMap<QString, ListLayout> lists;

    /// What the file remembers. Reading never fails: a missing, unreadable or
    /// foreign value is left out.
    static WindowLayout read(const QString &path);
    /// Writes the file anew (atomically), making its folder if need be. Returns
    /// false, with the reason in `error`, when it could not be written.
    bool write(const QString &path, QString *error = nullptr) const;
};

} // namespace mainwin
