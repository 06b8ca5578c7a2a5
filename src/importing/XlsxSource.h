// An Excel workbook (xlsx): its worksheets streamed from the zip a row at a time.
#pragma once

#include "importing/SheetSource.h"
#include "importing/XlsxWorkbook.h"
#include "importing/ZipArchive.h"
#include "importing/ZipXmlStream.h"

namespace importing {

class XlsxSource final : public SheetSource
{
    Q_DISABLE_COPY_MOVE(XlsxSource)

public:
    XlsxSource() = default;

    /// Reads the workbook's parts and starts on its first sheet; false with
    /// error() set.
    bool open(const QString &path);

    QStringList sheetNames() const override;
    bool rewind(int sheet) override;
    bool next(QStringList &cells, qint64 &rowNumber) override;
    qint64 done() const override;
    qint64 total() const override;
    QString error() const override { return m_error; }

private:
    bool readCell(QStringList &cells, int &nextColumn, qint64 rowNumber);
    QString cellText(QStringView type, int style, const QString &value, qint64 rowNumber);
    /// The shared string a cell's value names, or -1.
    qsizetype sharedIndex(QStringView value) const;
    /// The length of the shared string a cell's value names (0 for none).
    qsizetype sharedLength(QStringView value) const;
    bool fail(const QString &text);

    ZipArchive m_zip;
    XlsxWorkbook m_workbook {m_zip};
    ZipXmlStream m_xml {m_zip};
    qint64 m_lastRow = 0;
    qsizetype m_rowChars = 0; ///< text read for the row so far, bounded as a CSV record is
    bool m_ended = false;
    QString m_error;
};

} // namespace importing
