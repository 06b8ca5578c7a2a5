// Choosing the reader for a file by what its first bytes are.
#include "importing/SheetSource.h"

#include "importing/CsvSource.h"
#include "importing/DataFileSource.h"
#include "importing/FileProbe.h"
#include "importing/XlsSource.h"
#include "importing/XlsxSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace importing {

const char *encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Gb18030:
        return "GB18030";
    case TextEncoding::Big5:
        return "Big5";
    case TextEncoding::Utf16Le:
        return "UTF-16LE";
    case TextEncoding::Utf16Be:
        return "UTF-16BE";
    case TextEncoding::Detect:
        break;
    }
    return nullptr;
}

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SheetSource", text);
}

/// A workbook reader that opened, or nothing with its reason in `error`.
template<typename Source> std::unique_ptr<SheetSource> openWorkbook(const QString &path, QString *error)
{
    auto source = std::make_unique<Source>();
    if (source->open(path))
        return source;
    if (error)
        *error = source->error();
    return nullptr;
}

/// `head` is the file's start as ASCII-compatible bytes (UTF-16 decoded), `whole`
/// whether it is all of the file.
std::unique_ptr<SheetSource> openTable(std::unique_ptr<QFile> file, const QByteArray &head, bool whole,
                                       const QString &path, const OpenOptions &options, QString *error)
{
    if (options.separator == Separator::Detect || options.separator == Separator::Tab) {
        if (DataFileSource::looksLikeDataFile(head, whole)) {
            auto source = std::make_unique<DataFileSource>();
            bool cutRows = false;
            if (source->open(path, options.encoding, cutRows) && !cutRows)
                return source;
            // Past the sample some line has more cells than the data file's
            // eleven, or the loader failed: read it as a plain table instead.
        }
    }
    auto source = std::make_unique<CsvSource>(std::move(file), options, QFileInfo(path).fileName());
    if (!source->error().isEmpty()) {
        if (error)
            *error = source->error();
        return nullptr;
    }
    return source;
}

} // namespace

std::unique_ptr<SheetSource> openSheet(const QString &path, const OpenOptions &options, QString *error)
{
    std::unique_ptr<QFile> file = openRegularFile(path, error);
    if (!file)
        return nullptr;
    const QByteArray head = file->peek(64 * 1024);
    auto refuse = [error](const QString &text) -> std::unique_ptr<SheetSource> {
        if (error)
            *error = text;
        return nullptr;
    };
    if (head.isEmpty())
        return file->size() > 0 ? refuse(tr("无法读取文件：%1").arg(file->errorString()))
                                : refuse(tr("文件是空的，没有可导入的内容。"));
    // By the bytes, not the name: a sheet saved as .xls is often an xlsx or a
    // CSV, and a data file is named .xls too.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return openWorkbook<XlsxSource>(path, error);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return openWorkbook<XlsSource>(path, error);
    // UTF-16 text has a zero byte in every ASCII character: it is looked at as text.
    const QByteArray text = hasUtf16Bom(head)
        ? headAsAsciiCompatible(head, head.startsWith("\xFF\xFE") ? TextEncoding::Utf16Le : TextEncoding::Utf16Be)
        : head;
    if (looksBinary(text))
        return refuse(tr("这不是一个表格文件：其中有不是文字的内容。请选择 xlsx、xls、CSV 或文本文件。"));
    const bool whole = file->size() <= head.size();
    return openTable(std::move(file), text, whole, path, options, error);
}

} // namespace importing
