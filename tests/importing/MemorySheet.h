// A file to import that is rows held in memory, for the tests.
#pragma once

#include "importing/SheetSource.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace testing {

class MemorySheet final : public importing::SheetSource
{
public:
    struct Sheet {
        QString name;
        QList<QStringList> rows;
    };

    explicit MemorySheet(QList<QStringList> rows)
        : m_sheets {{QStringLiteral("Sheet1"), std::move(rows)}}
    { }
    explicit MemorySheet(QList<Sheet> sheets)
        : m_sheets(std::move(sheets))
    { }

    QStringList sheetNames() const override
    {
        QStringList names;
        for (const Sheet &s : m_sheets)
            names << s.name;
        return names;
    }
    bool rewind(int sheet) override
    {
        if (sheet < 0 || sheet >= m_sheets.size())
            return false;
        m_sheet = sheet;
        m_next = 0;
        m_error.clear();
        ++rewinds;
        return true;
    }
    bool next(QStringList &cells, qint64 &rowNumber) override
    {
        const QList<QStringList> &rows = m_sheets[m_sheet].rows;
        if (m_next >= rows.size())
            return false;
        rowNumber = m_next + 1;
        if (onRow)
            onRow(rowNumber);
        if (rowNumber == failAtRow) {
            m_error = failure;
            return false;
        }
        cells = rows[m_next++];
        return true;
    }
    qint64 done() const override { return m_next; }
    qint64 total() const override { return std::max<qint64>(1, m_sheets[m_sheet].rows.size()); }
    QString error() const override { return m_error; }
    std::optional<importing::TextFormat> textFormat() const override { return format; }

    /// Runs before row `rowNumber` is given (on whatever thread reads).
    std::function<void(qint64 rowNumber)> onRow;
    /// Reading this row fails with `failure`.
    qint64 failAtRow = -1;
    QString failure = QStringLiteral("文件在第 3 行损坏。");
    /// Set: the source is a text file read so.
    std::optional<importing::TextFormat> format;
    int rewinds = 0;

private:
    QList<Sheet> m_sheets;
    int m_sheet = 0;
    qsizetype m_next = 0;
    QString m_error;
};

} // namespace testing
