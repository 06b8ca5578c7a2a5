// The data file of this program from another place (another directory, a copy
// kept elsewhere), read through the program's own loader.
#pragma once

#include "importing/SheetSource.h"

#include "store/CustomerTable.h"

namespace importing {

class DataFileSource final : public SheetSource
{
    Q_DISABLE_COPY_MOVE(DataFileSource)

public:
    DataFileSource() = default;

    /// Whether `head`, the start of a file (all of it when `whole`), has the
    /// data file's shape: lines of exactly eleven tab-separated cells, nothing
    /// quoted. The data file has no header line to know it by.
    static bool looksLikeDataFile(QByteArrayView head, bool whole);

    /// Loads the file whole, as the program loads its own; false with error()
    /// set. `cutRows` tells whether some line had more than eleven cells: the
    /// loader keeps eleven, so such a file is better read as a plain table.
    bool open(const QString &path, TextEncoding encoding, bool &cutRows);

    QStringList sheetNames() const override { return {m_name}; }
    bool rewind(int sheet) override;
    bool next(QStringList &cells, qint64 &rowNumber) override;
    qint64 done() const override { return m_row; }
    qint64 total() const override { return std::max<qint64>(m_table.rowCount(), 1); }
    QString error() const override { return m_error; }
    std::optional<TextFormat> textFormat() const override { return m_format; }
    bool holdsCustomerColumns() const override { return true; }

private:
    store::CustomerTable m_table;
    QString m_name;
    TextFormat m_format {TextEncoding::Gb18030, Separator::Tab};
    qsizetype m_row = 0;
    QString m_error;
};

} // namespace importing
