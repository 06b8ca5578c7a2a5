// What an xlsx workbook says before its sheets are read: where each sheet is,
// the shared strings, which cell styles show dates.
#pragma once

#include "importing/ZipArchive.h"
#include "store/TextList.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace importing {

class XlsxWorkbook final
{
    Q_DISABLE_COPY_MOVE(XlsxWorkbook)

public:
    /// Bounds on the shared strings, which must be held while a sheet is read.
    static constexpr qsizetype kMaxSharedStrings = 16 * 1024 * 1024;
    /// Memory the shared strings may take, each entry's own cost counted.
    static constexpr qint64 kMaxSharedBytes = qint64(256) << 20;
    static constexpr qint64 kEntryBytes = sizeof(qsizetype);

    struct Sheet {
        QString name;
        QString entry; ///< the worksheet's XML inside the zip
    };

    explicit XlsxWorkbook(ZipArchive &zip)
        : m_zip(zip)
    { }

    /// Reads the workbook, its sheets' places, strings and styles; false with
    /// error() set.
    bool load();

    const std::vector<Sheet> &sheets() const { return m_sheets; }
    /// End to end in one buffer: a sheet of a million customers has millions
    /// of them, and a string object each would cost more than their text.
    const store::TextList &sharedStrings() const { return m_strings; }
    /// Days to add to a date serial: a workbook from an old Mac counts from 1904.
    int dateOffset() const { return m_date1904 ? 1462 : 0; }
    bool isDateStyle(int style) const
    {
        return style >= 0 && std::size_t(style) < m_dateStyles.size() && m_dateStyles[std::size_t(style)];
    }
    QString error() const { return m_error; }

private:
    struct Relation {
        QString id;
        QString type;
        QString target;
    };

    bool readRelations(const QString &entry, const QString &baseDir, std::vector<Relation> &out);
    bool readSheetList(const QString &entry, const std::vector<Relation> &relations);
    bool readSharedStrings(const QString &entry);
    bool readStyles(const QString &entry);

    ZipArchive &m_zip;
    std::vector<Sheet> m_sheets;
    store::TextList m_strings;
    std::vector<bool> m_dateStyles;
    bool m_date1904 = false;
    QString m_error;
};

} // namespace importing
