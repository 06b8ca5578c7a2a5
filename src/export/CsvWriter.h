// The visible list as a CSV file.
#pragma once

#include "export/Writing.h"

#include <QString>
#include <QStringView>

namespace reportlist {
class VisibleList;
}

namespace exporting {

/// Appends `field` to `out` as RFC 4180 has it: quoted, with its quotes doubled,
/// when it holds a comma, a double quote, a CR or an LF; else as it is. A field
/// that a spreadsheet would run as a formula gets an apostrophe in front first
/// (store::guardFormula), so that it opens as the text it is.
void appendCsvField(QString &out, QStringView field);

/**
 * Writes `list` to `path` as UTF-8 with a byte-order mark: a header row of the
 * column titles, then every row in list order, each line ended by CR LF, every
 * cell's text exactly as the list shows it, but for the apostrophe in front of
 * a cell beginning with = + - @, a tab or a CR (which the import of this file
 * takes off again). The file appears whole or not at all:
 * it is written beside `path` and put in its place only on success. A link at
 * `path` is followed and a read-only file refused (see exportTarget).
 */
Outcome writeCsv(const reportlist::VisibleList &list, const QString &path, Progress *progress = nullptr);

} // namespace exporting
