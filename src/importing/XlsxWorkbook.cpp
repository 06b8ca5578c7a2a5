// The parts of an xlsx workbook read before its sheets.
#include "importing/XlsxWorkbook.h"

#include "importing/CellText.h"
#include "importing/CsvSource.h"
#include "importing/ZipXmlStream.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

namespace importing {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("XlsxWorkbook", text);
}

/// A relation's target as an entry name: relative to the folder of the part
/// that names it, or from the package root when it starts with "/".
QString resolveTarget(const QString &baseDir, const QString &target)
{
    const QString path = target.startsWith(u'/') ? target.mid(1) : baseDir + target;
    return QDir::cleanPath(path);
}

QString relationsOf(const QString &entry)
{
    const qsizetype slash = entry.lastIndexOf(u'/');
    return entry.left(slash + 1) + QStringLiteral("_rels/") + entry.mid(slash + 1) + QStringLiteral(".rels");
}

QString folderOf(const QString &entry)
{
    return entry.left(entry.lastIndexOf(u'/') + 1);
}

} // namespace

bool XlsxWorkbook::readRelations(const QString &entry, const QString &baseDir, std::vector<Relation> &out)
{
    ZipXmlStream xml(m_zip);
    if (!xml.open(entry)) {
        m_error = xml.error();
        return false;
    }
    while (xml.next()) {
        if (xml.xml().isStartElement() && xml.xml().name() == u"Relationship") {
            const QXmlStreamAttributes a = xml.xml().attributes();
            out.push_back({a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
                           resolveTarget(baseDir, a.value(QLatin1String("Target")).toString())});
        }
    }
    m_error = xml.error();
    return m_error.isEmpty();
}

bool XlsxWorkbook::readSheetList(const QString &entry, const std::vector<Relation> &relations)
{
    ZipXmlStream xml(m_zip);
    if (!xml.open(entry)) {
        m_error = xml.error();
        return false;
    }
    while (xml.next()) {
        if (xml.xml().isStartElement() && xml.xml().name() == u"workbookPr") {
            const QStringView date1904 = xml.xml().attributes().value(QLatin1String("date1904"));
            m_date1904 = date1904 == u"1" || date1904 == u"true";
        }
        if (!xml.xml().isStartElement() || xml.xml().name() != u"sheet")
            continue;
        QString name;
        QString id;
        for (const QXmlStreamAttribute &a : xml.xml().attributes()) {
            if (a.name() == u"name")
                name = a.value().toString();
            else if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                id = a.value().toString();
        }
        // Chart sheets and the like have a relation of another type: no cells.
        for (const Relation &r : relations)
            if (r.id == id && r.type.endsWith(u"/worksheet"))
                m_sheets.push_back({name, r.target});
    }
    if (!xml.error().isEmpty()) {
        m_error = xml.error();
        return false;
    }
    if (m_sheets.empty()) {
        m_error = tr("这个工作簿中没有工作表。");
        return false;
    }
    return true;
}

bool XlsxWorkbook::readSharedStrings(const QString &entry)
{
    ZipXmlStream xml(m_zip);
    if (!xml.open(entry)) {
        m_error = xml.error();
        return false;
    }
    qint64 bytes = 0;
    QString text;
    while (xml.next()) {
        if (!xml.xml().isStartElement() || xml.xml().name() != u"si")
            continue;
        if (!xml.readText(text, CsvSource::kMaxRecordChars))
            break;
        bytes += kEntryBytes + 2 * text.size();
        if (m_strings.size() >= kMaxSharedStrings || bytes > kMaxSharedBytes) {
            m_error = tr("文件中的共享文字表过于庞大（超过 %1 条或 256 MB），不像是正常的表格，已停止读取。")
                          .arg(kMaxSharedStrings);
            m_strings = {};
            return false;
        }
        m_strings.append(text);
    }
    m_error = xml.error();
    return m_error.isEmpty();
}

bool XlsxWorkbook::readStyles(const QString &entry)
{
    ZipXmlStream xml(m_zip);
    if (!xml.open(entry)) {
        m_error = xml.error();
        return false;
    }
    // The cell styles name their number formats by id; the formats of the
    // workbook's own are looked up once all is read, wherever the writer put them.
    QHash<int, bool> customDate;
    std::vector<int> styleFormats;
    bool inCellXfs = false;
    bool inNumFmts = false;
    while (xml.next()) {
        QXmlStreamReader &r = xml.xml();
        if (r.isStartElement() && r.name() == u"numFmts") {
            inNumFmts = true;
        } else if (r.isEndElement() && r.name() == u"numFmts") {
            inNumFmts = false;
        } else if (inNumFmts && r.isStartElement() && r.name() == u"numFmt") {
            // Only the workbook's formats: a conditional format's (dxf) may reuse an id.
            const int id = r.attributes().value(QLatin1String("numFmtId")).toInt();
            customDate.insert(id, isDateFormatCode(r.attributes().value(QLatin1String("formatCode"))));
        } else if (r.isStartElement() && r.name() == u"cellXfs") {
            inCellXfs = true;
        } else if (r.isEndElement() && r.name() == u"cellXfs") {
            inCellXfs = false;
        } else if (inCellXfs && r.isStartElement() && r.name() == u"xf") {
            if (styleFormats.size() < 1 << 20) // a sheet has no more styles than this; the rest are not dates
                styleFormats.push_back(r.attributes().value(QLatin1String("numFmtId")).toInt());
        }
    }
    m_dateStyles.reserve(styleFormats.size());
    for (const int id : styleFormats)
        m_dateStyles.push_back(customDate.contains(id) ? customDate.value(id) : isDateFormatId(id));
    m_error = xml.error();
    return m_error.isEmpty();
}

bool XlsxWorkbook::load()
{
    QString workbook = QStringLiteral("xl/workbook.xml");
    std::vector<Relation> package;
    if (m_zip.contains(QStringLiteral("_rels/.rels"))) {
        if (!readRelations(QStringLiteral("_rels/.rels"), QString(), package))
            return false;
        for (const Relation &r : package)
            if (r.type.endsWith(u"/officeDocument"))
                workbook = r.target;
    }
    if (!m_zip.contains(workbook)) {
        m_error = tr("这个 zip 文件不是 Excel 工作簿（xlsx）：其中没有工作簿部分。");
        return false;
    }
    std::vector<Relation> relations;
    if (!readRelations(relationsOf(workbook), folderOf(workbook), relations) || !readSheetList(workbook, relations))
        return false;
    for (const Relation &r : relations) {
        if (r.type.endsWith(u"/sharedStrings") && !readSharedStrings(r.target))
            return false;
        if (r.type.endsWith(u"/styles") && !readStyles(r.target))
            return false;
    }
    return true;
}

} // namespace importing
