// A CSV, TSV or plain text table, read a block at a time.
#pragma once

#include "importing/SheetSource.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

namespace importing {

class CsvSource final : public SheetSource
{
    Q_DISABLE_COPY_MOVE(CsvSource)

public:
    /// Reads `file` (open, at its start) with the encoding and separator of
    /// `options`, each detected where it says Detect.
    CsvSource(std::unique_ptr<QFile> file, const OpenOptions &options, const QString &name = {});

    /// The separator that the first lines of a file use outside quotes: the
    /// one found the same number of times on most lines (comma when none is).
    static Separator detectSeparator(QByteArrayView head);

    /// The most a record may hold, in characters: one line of a hundred
    /// megabytes must not take the machine's memory.
    static constexpr qsizetype kMaxRecordChars = 1 << 20;
    /// The most cells a record may hold, as many as a sheet has columns.
    static constexpr qsizetype kMaxColumns = 16384;

    QStringList sheetNames() const override;
    bool rewind(int sheet) override;
    bool next(QStringList &cells, qint64 &rowNumber) override;
    qint64 done() const override { return std::min(m_done, total()); } // a file may grow while it is read
    qint64 total() const override { return std::max<qint64>(m_size, 1); }
    QString error() const override { return m_error; }
    std::optional<TextFormat> textFormat() const override { return m_format; }
    /// Whether the first record is this program's export's title row: then the
    /// apostrophe the export put before a cell that would run as a formula in a
    /// spreadsheet comes off every later cell, so the file reads back as it was.
    bool isOwnExport() const { return m_ownExport; }

private:
    enum class Step { Row, More, End, Fault };

    Step parseRecord(QStringList &cells, qint64 &rowNumber);
    Step parseQuoted(qsizetype &i, qint64 &line, qint64 rowNumber, QString &cell);
    bool fill();
    void fail(const QString &text);

    std::unique_ptr<QFile> m_file;
    QString m_name;
    TextFormat m_format;
    QChar m_separator = u',';
    QStringDecoder m_decoder;
    QByteArray m_block;
    QString m_buffer; ///< decoded text not yet cut into records, from m_pos on
    qsizetype m_pos = 0;
    qint64 m_line = 1; ///< the line of the file at m_pos
    qint64 m_size = 0;
    qint64 m_done = 0;
    bool m_eof = false;
    qint64 m_records = 0; ///< records read since the start
    bool m_ownExport = false;
    QString m_error;
};

} // namespace importing
