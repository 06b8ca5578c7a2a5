// Zip entries through minizip, counted as they are unpacked.
#include "importing/ZipArchive.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unzip.h>

#include <algorithm>

namespace importing {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZipArchive", text);
}

constexpr int kCaseInsensitive = 2; // minizip's flag: "XL/Workbook.xml" is found too

} // namespace

ZipArchive::~ZipArchive()
{
    closeEntry();
    if (m_zip)
        unzClose(m_zip);
}

bool ZipArchive::open(const QString &path)
{
    m_fileSize = QFileInfo(path).size();
    m_zip = unzOpen64(QFile::encodeName(path).constData());
    if (!m_zip) {
        m_error = tr("文件已损坏：它以 zip 的标记开头，但无法按 zip 格式读取。");
        return false;
    }
    return true;
}

bool ZipArchive::contains(const QString &name) const
{
    return m_zip && unzLocateFile(m_zip, name.toUtf8().constData(), kCaseInsensitive) == UNZ_OK;
}

bool ZipArchive::openEntry(const QString &name)
{
    closeEntry();
    m_entryName = name;
    if (!contains(name)) {
        m_error = tr("文件不完整：缺少其中的“%1”部分。").arg(name);
        return false;
    }
    unz_file_info64 info {};
    if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        m_error = tr("文件已损坏：无法读取其中的“%1”部分。").arg(name);
        return false;
    }
    if (info.flag & 1) {
        m_error = tr("文件已加密，请在表格软件中去掉密码后再导入。");
        return false;
    }
    if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
        m_error = tr("文件已损坏：无法读取其中的“%1”部分。").arg(name);
        return false;
    }
    m_entryOpen = true;
    m_inflated = 0;
    // The packed size cannot be more than the whole file, whatever the header says.
    m_packed = std::clamp<qint64>(qint64(info.compressed_size), 1, std::max<qint64>(m_fileSize, 1));
    m_declared = std::max<qint64>(qint64(info.uncompressed_size), 1);
    return true;
}

qint64 ZipArchive::read(char *data, qint64 size)
{
    if (!m_entryOpen)
        return 0;
    const int got = unzReadCurrentFile(m_zip, data, unsigned(std::min<qint64>(size, 1 << 20)));
    if (got < 0) {
        m_error = tr("文件已损坏：其中的“%1”部分无法解压（错误 %2）。").arg(m_entryName).arg(got);
        return -1;
    }
    if (got == 0) {
        // The end of the entry: only now is its checksum known.
        const int closed = unzCloseCurrentFile(m_zip);
        m_entryOpen = false;
        if (closed == UNZ_CRCERROR) {
            m_error = tr("文件已损坏：其中的“%1”部分校验不符。").arg(m_entryName);
            return -1;
        }
        return 0;
    }
    m_inflated += got;
    // Counted on the bytes really unpacked: the sizes in a zip's headers are
    // whatever its maker wrote there.
    if (m_inflated > kMaxEntryBytes || (m_inflated > kRatioFreeBytes && m_inflated / m_packed > kMaxRatio)) {
        m_error = tr("文件中的“%1”部分解压后异常巨大（可能是恶意的压缩炸弹），已停止读取。").arg(m_entryName);
        closeEntry();
        return -1;
    }
    return got;
}

void ZipArchive::closeEntry()
{
    if (m_entryOpen)
        unzCloseCurrentFile(m_zip);
    m_entryOpen = false;
}

} // namespace importing
