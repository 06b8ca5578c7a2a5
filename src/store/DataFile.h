// Reading and writing "data.xls", the tab-separated customer file.
#pragma once

#include <QByteArray>
#include <QString>

namespace store {

class CustomerTable;

inline constexpr auto kDefaultEncoding = "GB18030";

/**
 * Fills `table` with the rows of the file at `path`: one row per non-empty line,
 * lines ending at CR LF or a lone CR, cells cut at tabs. A missing file leaves the
 * table empty and counts as success; a file that exists but cannot be read returns
 * false with the reason in `error`. Bytes that are not text in `encoding` (a cut-off
 * character at the end among them) each become U+FFFD, and `invalidBytes` says so.
 */
bool LoadDataFile(CustomerTable &table, const QString &path, const QByteArray &encoding, QString *error = nullptr,
                  bool *invalidBytes = nullptr);

/**
 * Writes every row of `table` to `path`, each as its eleven cells joined by tabs and
 * ended by CR LF. The file is replaced atomically: on any failure the previous file
 * stays whole and false is returned with the reason in `error`.
 */
bool SaveDataFile(const CustomerTable &table, const QString &path, const QByteArray &encoding,
                  QString *error = nullptr);

/// The whole file's text as SaveDataFile writes it: a snapshot of the table that
/// SaveDataText can write later, on any thread.
QString dataFileText(const CustomerTable &table);
bool SaveDataText(const QString &text, const QString &path, const QByteArray &encoding, QString *error = nullptr);

/// Whether `encoding` names a text encoding this build can read and write.
bool isEncodingSupported(const QByteArray &encoding);

} // namespace store
