// Opening a file to import without ever waiting on it, and a first look at its
// bytes: what kind of file it is before any reader is chosen.
#pragma once

#include "importing/SheetSource.h"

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

/**
 * The encoding of a text file (`file`, at its start; `head`, its first bytes):
 * a byte order mark says UTF-8 or UTF-16 (LE or BE); else a file valid UTF-8
 * throughout is UTF-8 (pure ASCII too, which every candidate reads alike); else
 * ICU's charset detector ranks the Chinese code pages, GB18030 and Big5, on the
 * head, where a tie (too few characters to tell) goes to the reading with more
 * of its code page's common characters, and GB18030 as a last resort. Other
 * code pages ICU knows (Japanese, Korean, European) are no candidates: a QQ
 * customer list is Chinese, and they would take Chinese text for theirs.
 */
TextEncoding guessTextEncoding(QFile &file, QByteArrayView head);

/// `head` as UTF-8 bytes, for the looks at its lines and separators that go by
/// ASCII bytes: UTF-16's bytes are decoded first, the others are as they are.
QByteArray headAsAsciiCompatible(QByteArrayView head, TextEncoding encoding);

} // namespace importing
