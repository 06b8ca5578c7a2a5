// A file to import, read one row at a time: a million rows never sit in memory
// as cells, whatever the file's kind (CSV or text, xlsx, xls, another data.xls).
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace importing {

/// How the bytes of a CSV or text file are read. Detect: by a byte order mark
/// (UTF-8, UTF-16 LE or BE); else UTF-8 when every byte is valid UTF-8; else
/// GB18030 or Big5, as ICU's charset detector finds the likelier (see
/// guessTextEncoding()).
enum class TextEncoding { Detect, Utf8, Gb18030, Big5, Utf16Le, Utf16Be };
inline constexpr int kTextEncodingCount = 6;

/// The encoding's name as the converters know it; nullptr for Detect.
const char *encodingName(TextEncoding encoding);

/// What separates the cells of a CSV or text file. Detect looks at the first lines.
enum class Separator { Detect, Comma, Tab, Semicolon };

/// How a text file was read in the end (Detect resolved), for the preview to show
/// and let the user change.
struct TextFormat {
    TextEncoding encoding = TextEncoding::Utf8;
    Separator separator = Separator::Comma;
    /// The program found the encoding by the file's bytes; the user did not choose it.
    bool encodingGuessed = false;
};

struct OpenOptions {
    TextEncoding encoding = TextEncoding::Detect;
    Separator separator = Separator::Detect;
};

class SheetSource
{
public:
    virtual ~SheetSource() = default;

    /// The sheets to pick from: a workbook's worksheets by name, one entry for a
    /// file that holds one table.
    virtual QStringList sheetNames() const = 0;

    /// Starts over at the first row of sheet `sheet`. False, with error() set,
    /// when that sheet cannot be read.
    virtual bool rewind(int sheet) = 0;

    /// The next row's cells, as a person sees them in the sheet, and the row's
    /// number as a person counts it in that file (1 for the first line or row;
    /// a quoted cell over several lines counts from where the record starts).
    /// False at the end, or on a fault with error() set: a row is never skipped
    /// silently.
    virtual bool next(QStringList &cells, qint64 &rowNumber) = 0;

    /// How far the reading is, in units of the reader's choosing (bytes of the
    /// file or of the unzipped sheet), for a progress bar; total() > 0.
    virtual qint64 done() const = 0;
    virtual qint64 total() const = 0;

    /// Empty while all is well; else one Chinese sentence saying what is wrong
    /// with the file, for a message box.
    virtual QString error() const = 0;

    /// For a CSV or text file, how it is being read; nothing for a workbook.
    virtual std::optional<TextFormat> textFormat() const { return std::nullopt; }

    /// Whether the file is a data file of this program: no title row, and its
    /// columns are the customer's fields in their own order.
    virtual bool holdsCustomerColumns() const { return false; }
};

/**
 * Opens `path` by what its bytes are, not by its name: xlsx (a zip), xls (the old
 * binary workbook), a data.xls of this program, else CSV or text. Returns nothing,
 * with a Chinese sentence in `error`, when the file cannot be opened or is not a
 * table at all.
 */
std::unique_ptr<SheetSource> openSheet(const QString &path, const OpenOptions &options, QString *error);

} // namespace importing
