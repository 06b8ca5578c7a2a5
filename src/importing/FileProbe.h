// Opening a file to import without ever waiting on it, and a first look at its
// bytes: what kind of file it is before any reader is chosen.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

namespace importing {

/// Opens `path` for reading when it is a regular file; else nothing, with a
/// Chinese sentence in `error`. A pipe, a device, a folder or a link to nothing
/// is refused without an open or a read that could block.
std::unique_ptr<QFile> openRegularFile(const QString &path, QString *error);

/// Whether `bytes`, the start of a file, look like binary data rather than text:
/// a NUL byte, or many control characters.
bool looksBinary(QByteArrayView bytes);

/// Whether every byte of `file` from its start forms valid UTF-8 (read in blocks;
/// the file is left at its start). A character cut by the end of the file is
/// invalid. False too when the file cannot be read.
bool isValidUtf8(QFile &file);

/// Whether `bytes` start with the UTF-16 byte-order mark (either order).
bool hasUtf16Bom(QByteArrayView bytes);

} // namespace importing
