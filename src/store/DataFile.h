// Reading and writing "data.xls", the tab-separated customer file.
#pragma once

#include "store/FileState.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace store {

class CustomerTable;
class TableSnapshot;

inline constexpr auto kDefaultEncoding = "GB18030";

/// How the data file's text is stored.
struct DataFormat {
    /// The text encoding settings.ini names, GB18030 unless it says otherwise: a
    /// file is read in it unless its own bytes show another (see below), and a
    /// new file is written in it.
    QByteArray encoding = kDefaultEncoding;
    /// The file's own encoding where its bytes show one other than `encoding`: a
    /// byte order mark (UTF-8, UTF-16LE, UTF-16BE), or bytes that are plainly
    /// UTF-8 where GB18030 (or GBK, GB2312) is configured. Set from what reading the
    /// file found, so that the file is written back as it was; empty for none.
    QByteArray fileEncoding;
    /// The file starts with a byte order mark, written back with it.
    bool bom = false;
    /// Write "€" as the single byte 0x80, as the Chinese Windows code page did:
    /// set when such a file was read, so that it is written back as it was.
    bool legacyEuro = false;
    /// Reading looks at the file's bytes for its own encoding. Off where a user
    /// chose the encoding of one file to import: then `encoding` is read as is.
    bool detect = true;

    DataFormat() = default;
    DataFormat(QByteArray name) // a bare encoding name is a format too
        : encoding(std::move(name))
    { }
    DataFormat(const char *name)
        : encoding(name)
    { }

    /// The encoding the file is written in.
    const QByteArray &written() const { return fileEncoding.isEmpty() ? encoding : fileEncoding; }
};

/// Whether the file is written in an encoding of its own, not the configured one.
bool hasOwnEncoding(const DataFormat &format);

/// The encoding's name as the user is told it: "UTF-8（带 BOM）", "UTF-16 LE", "GB18030".
QString encodingDescription(const QByteArray &encoding, bool bom);

/// What reading the data file found.
struct LoadResult {
    enum class Status {
        Read, ///< the file was read; see below for what it held
        Missing, ///< there is no file: the table is empty, the first save makes it
        Failed, ///< the file is there but could not be read: see error
    };
    Status status = Status::Read;
    QString error;
    /// Bytes that are not text in the encoding, each now U+FFFD.
    bool invalidBytes = false;
    /// Rows that had pieces after the eleventh cell, which are gone from the table.
    qsizetype rowsCut = 0;
    /// The file had no CR at all, and its LFs ended the lines.
    bool lfLineEnds = false;
    /// The file held the single byte 0x80 for "€" (see DataFormat).
    bool legacyEuro = false;
    /// What the file was read in where its bytes showed it (see DataFormat):
    /// its own encoding, named as it is written, and its byte order mark.
    QByteArray fileEncoding;
    bool bom = false;
    /// That encoding is another than the configured one: the user is told.
    bool otherEncoding = false;

    bool ok() const { return status != Status::Failed; }
    /// Whether the table lacks something the file held: the next save would lose it.
    bool droppedText() const { return invalidBytes || rowsCut > 0; }
};

/**
 * Fills `table` with the rows of the file at `path`: one row per non-empty line,
 * lines ending at CR LF or a lone CR (at LF in a file without any CR), cells cut
 * at tabs. A missing file leaves the table empty. What is not a regular file (a
 * directory, a pipe, a device, a link to nothing) is refused without waiting on
 * it. Nothing that was read is dropped without the result saying so.
 *
 * The text is read in `format.encoding`, unless the file's first bytes say
 * otherwise (with `format.detect`): a byte order mark of UTF-8 or UTF-16 (little
 * or big endian), or, where the encoding is GB18030 (or GBK, GB2312), a first
 * stretch of text beyond ASCII that is plainly UTF-8 (see the result's fileEncoding).
 */
LoadResult LoadDataFile(CustomerTable &table, const QString &path, const DataFormat &format);
/// The same for the bytes of such a file held in memory (a kept version of it).
LoadResult LoadDataBytes(CustomerTable &table, const QByteArray &bytes, const DataFormat &format);

/// What a save checks and tells beyond writing the file.
struct SaveCheck {
    /// Asked once the new file is written whole, just before it replaces the old
    /// one: false (the reason in `why`) keeps the old file and fails the save.
    std::function<bool(QString *why)> beforeReplace;
    /// The save failed because beforeReplace said no.
    bool refused = false;
    /// On success: what the file holds now, its identity and the hash of the
    /// bytes written.
    FileState written;
};

/**
 * Writes every row of `table` to `path`, each as its eleven cells joined by tabs and
 * ended by CR LF. The file is replaced atomically: on any failure (a character the
 * encoding cannot hold among them) the previous file stays whole and false is
 * returned with the reason in `error`.
 */
bool SaveDataFile(const CustomerTable &table, const QString &path, const DataFormat &format, QString *error = nullptr,
                  SaveCheck *check = nullptr);
/// The same for rows taken earlier, on any thread.
bool SaveDataSnapshot(const TableSnapshot &rows, const QString &path, const DataFormat &format,
                      QString *error = nullptr, SaveCheck *check = nullptr);

/// Writes the rows in the data file's form to `out`, as they come, for a copy of
/// the file kept elsewhere (compressed, say); false with the reason in `error`.
/// `hasher`, when given, takes every byte written.
bool WriteDataSnapshot(const TableSnapshot &rows, QIODevice &out, const DataFormat &format, QString *error = nullptr,
                       ContentHasher *hasher = nullptr);

/// Whether `encoding` names a text encoding this build can read and write.
bool isEncodingSupported(const QByteArray &encoding);

} // namespace store
