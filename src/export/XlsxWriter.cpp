// The xlsx writer.
#include "export/XlsxWriter.h"

#include "reportlist/VisibleList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace exporting {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("exporting", text);
}

/// The reason for a libxlsxwriter error, in Chinese where the user can act on it;
/// `errnoValue`, taken right after the failing call, names a full disk as such.
QString reason(lxw_error error, int errnoValue = 0)
{
    if (errnoValue == ENOSPC || errnoValue == EDQUOT || errnoValue == EFBIG || errnoValue == EROFS)
        return writeFailedReason(errnoValue, {});
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return tr("内存不足");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return tr("无法创建文件（文件夹不存在、没有写入权限或磁盘已满）");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return tr("无法写入或读回临时文件（磁盘可能已满）");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return writeFailedReason(errnoValue, QString::fromUtf8(lxw_strerror(error)));
    default:
        return tr("生成 Excel 文件出错：%1").arg(QString::fromUtf8(lxw_strerror(error)));
    }
}

/// A UTF-8 copy of a text, ended by a zero, in a buffer used again and again.
class Utf8Buffer
{
public:
    const char *operator()(QStringView text)
    {
        m_bytes.resize(m_encoder.requiredSpace(text.size()) + 1);
        char *end = m_encoder.appendToBuffer(m_bytes.data(), text);
        *end = '\0';
        return m_bytes.constData();
    }

private:
    QStringEncoder m_encoder {QStringEncoder::Utf8};
    QByteArray m_bytes;
};

/// The workbook until it is closed; freed unclosed when the writing stops early.
struct Workbook {
    lxw_workbook *book = nullptr;
    ~Workbook()
    {
        if (book)
            lxw_workbook_free(book);
    }
    /// `errnoValue` is taken right after the call, on the thread that closes.
    lxw_error close(int &errnoValue)
    {
        errno = 0;
        const lxw_error error = workbook_close(book); // frees it, whatever the outcome
        errnoValue = errno;
        book = nullptr;
        return error;
    }
};

/// Renames the finished workbook over `target`.
Outcome putInPlace(QTemporaryFile &temp, const QFileInfo &target)
{
    // The permissions a new file gets (or the replaced file's), not the private ones
    // of a temporary file.
    const QFileDevice::Permissions permissions = target.exists() ? target.permissions()
                                                                 : QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    temp.setPermissions(permissions);
    // Replaces an existing file in one step, on every system.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(temp.fileName().toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), error);
    if (error)
        return Outcome::failed(
            cannotCreateReason(target.filePath(), error.value(), QString::fromLocal8Bit(error.message())));
    temp.setAutoRemove(false);
    return Outcome::written();
}

} // namespace

double excelColumnWidth(double twips)
{
    const double pixels = twips / 15.0;
    // Excel draws a width of w characters as 7 w + 5 pixels (w of 1 or more).
    const double characters = (pixels - 5.0) / 7.0;
    return std::clamp(std::round(characters * 100.0) / 100.0, 2.0, 255.0);
}

QString tooManyRowsText(qsizetype rows)
{
    if (rows < kWorksheetRows)
        return {};
    const QLocale locale(QLocale::Chinese, QLocale::China);
    return tr("当前列表有 %1 条记录，超过了 Excel 工作表的上限：一个工作表最多 %2 行（含标题行），"
              "即 %3 条记录。\n\n请改用“导出为CSV…”，或先用“查找”缩小列表后再导出。")
        .arg(locale.toString(rows), locale.toString(kWorksheetRows), locale.toString(kWorksheetRows - 1));
}

Outcome writeXlsx(const reportlist::VisibleList &list, const QString &path, const QString &sheetName,
                  Progress *progress)
{
    const qsizetype total = list.rowCount();
    if (const QString refusal = tooManyRowsText(total); !refusal.isEmpty())
        return Outcome::failed(refusal);

    // The workbook is written under a name of its own beside the target and renamed
    // over it only when whole: a failed or stopped export leaves no file behind. A
    // link is followed, so that it stays a link, and a read-only file is refused,
    // as the data file is saved.
    const store::LinkTarget link = exportTarget(path);
    if (!link.ok())
        return Outcome::failed(link.error);
    const QFileInfo target(link.path);
    if (const QString refusal = replaceRefusal(target.filePath()); !refusal.isEmpty())
        return Outcome::failed(refusal);
    QTemporaryFile temp(target.dir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    errno = 0;
    if (!temp.open()) {
        const int openErrno = errno;
        return Outcome::failed(cannotCreateReason(target.filePath(), openErrno, temp.errorString()));
    }
    temp.close(); // kept, and removed when `temp` goes unless renamed

    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    // Its scratch files go beside the target too: not into a /tmp that may live in memory.
    QByteArray scratch = QFile::encodeName(QDir::toNativeSeparators(target.absolutePath()));
    options.tmpdir = scratch.data();
    Workbook workbook;
    workbook.book = workbook_new_opt(QFile::encodeName(temp.fileName()).constData(), &options);
    if (!workbook.book)
        return Outcome::failed(reason(LXW_ERROR_MEMORY_MALLOC_FAILED));

    Utf8Buffer utf8;
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.book, utf8(sheetName));
    lxw_format *text = workbook_add_format(workbook.book);
    lxw_format *header = workbook_add_format(workbook.book);
    if (!sheet || !text || !header)
        return Outcome::failed(reason(LXW_ERROR_MEMORY_MALLOC_FAILED));
    // Cells are written as texts; the text format ("@") keeps what is typed into
    // them later a text as well.
    format_set_num_format(text, "@");
    format_set_num_format(header, "@");
    format_set_bold(header);

    const int columns = list.columnCount();
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), excelColumnWidth(list.columnWidthTwips(c)), text);
    worksheet_freeze_panes(sheet, 1, 0);

    auto write = [&](qsizetype row, int column, QStringView cell, lxw_format *format) -> QString {
        errno = 0;
        const lxw_error error = worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), utf8(cell), format);
        const int writeErrno = errno;
        if (error == LXW_NO_ERROR)
            return {};
        if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            return tr("第 %1 条记录的“%2”超过了 Excel 单元格的上限（%3 个字符），无法导出为 Excel。"
                      "可改用“导出为CSV…”。")
                .arg(row)
                .arg(list.columnTitle(column))
                .arg(kCellCharacters);
        return reason(error, writeErrno);
    };
    for (int c = 0; c < columns; ++c)
        if (const QString error = write(0, c, list.columnTitle(c), header); !error.isEmpty())
            return Outcome::failed(error);
    for (qsizetype r = 0; r < total; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QStringView cell = list.cellText(r, c);
            if (cell.isEmpty())
                continue; // an empty cell is no cell
            if (const QString error = write(r + 1, c, cell, text); !error.isEmpty())
                return Outcome::failed(error);
        }
        const qsizetype done = r + 1;
        if (progress && (done % kProgressStep == 0 || done == total)) {
            if (!progress->rowsWritten(done, total))
                return Outcome::cancelled();
            if (list.rowCount() != total)
                return Outcome::failed(tr("导出过程中列表发生了变化，请重新导出。"));
        }
    }

    lxw_error closed = LXW_NO_ERROR;
    int closeErrno = 0;
    const auto close = [&]() { closed = workbook.close(closeErrno); };
    const bool goOn = progress ? progress->finishing(close) : (close(), true);
    if (closed != LXW_NO_ERROR)
        return Outcome::failed(reason(closed, closeErrno));
    if (!goOn)
        return Outcome::cancelled();

    return putInPlace(temp, target);
}

} // namespace exporting
