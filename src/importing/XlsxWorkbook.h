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
    /// The memory the shared strings may take (they are held while a sheet is
    /// read), their text and each entry's place counted as allocated: as many
    /// bytes as kSharedRatio times the part's packed size, any amount up to
    /// kSharedRatioFreeBytes, never more than kMaxSharedBytes. A sheet's strings
    /// of 324 MB as XML take 231 MB from 14 MB packed (16.5 times); a bomb of
    /// one-letter strings would take 300 times its packed size and more.
    static constexpr qint64 kSharedRatio = 64;
    static constexpr qint64 kSharedRatioFreeBytes = qint64(64) << 20;
    static constexpr qint64 kMaxSharedBytes = qint64(1) << 30;
    static constexpr qint64 kEntryBytes = sizeof(qsizetype);
    /// The most relations a part may list: a workbook has one a sheet and a few more.
    static constexpr qsizetype kMaxRelations = 65536;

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
