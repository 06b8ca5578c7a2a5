// An old binary Excel workbook (xls), read through the freexl library.
#pragma once

#include "importing/SheetSource.h"

namespace importing {

class XlsSource final : public SheetSource
{
    Q_DISABLE_COPY_MOVE(XlsSource)

public:
    XlsSource() = default;
    ~XlsSource() override;

    /// Opens the workbook (the library reads it whole; an xls holds at most
    /// 65,536 rows) and starts on its first sheet; false with error() set.
    bool open(const QString &path);

    QStringList sheetNames() const override { return m_names; }
    bool rewind(int sheet) override;
    bool next(QStringList &cells, qint64 &rowNumber) override;
    qint64 done() const override { return m_row; }
    qint64 total() const override { return std::max<qint64>(m_rows, 1); }
    QString error() const override { return m_error; }

private:
    QString cellText(unsigned row, unsigned short column, bool &ok);

    const void *m_handle = nullptr;
    QStringList m_names;
    unsigned m_rows = 0;
    unsigned short m_columns = 0;
    unsigned m_row = 0;
    QString m_error;
};

} // namespace importing
