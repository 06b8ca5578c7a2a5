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

// Finds a workbook's sheets, shared strings and date styles by following the relation parts inside
// the zip. load() goes from the package's relations to the workbook part, then to that part's own
// relations, whose targets lead to the sheets, strings and styles. Each reader makes its own
// ZipXmlStream, but they share one ZipArchive that keeps a single entry open, so the parts are
// read one after another and never interleaved. A reader that fails leaves its message in m_error
// and returns false, which load() passes on.
QString tr(const char *text)
{
    return QCoreApplication::translate("XlsxWorkbook", text);
}

/// A relation's target as an entry name: relative to the folder of the part
/// that names it, or from the package root when it starts with "/".
QString resolveTarget(const QString &baseDir, const QString &target)
{
    // With baseDir "xl/", the target "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml"
    // and "/xl/styles.xml" becomes "xl/styles.xml". cleanPath() folds "..", so "../custom/a.xml"
    // gives "custom/a.xml", a form the zip lookup can match.
    const QString path = target.startsWith(u'/') ? target.mid(1) : baseDir + target;
    return QDir::cleanPath(path);
}

QString relationsOf(const QString &entry)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". Without a slash the index is -1, so
    // the folder part is empty and "workbook.xml" gives "_rels/workbook.xml.rels".
    const qsizetype slash = entry.lastIndexOf(u'/');
    return entry.left(slash + 1) + QStringLiteral("_rels/") + entry.mid(slash + 1) + QStringLiteral(".rels");
}

QString folderOf(const QString &entry)
{
    // The trailing slash is kept because resolveTarget() joins by plain concatenation; an entry at
    // the root gives an empty folder.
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
            if (qsizetype(out.size()) >= kMaxRelations) {
                m_error = tr("文件中的“%1”部分列出了超过 %2 个关系，不像是正常的表格，已停止读取。")
                              .arg(entry)
                              .arg(kMaxRelations);
                return false;
            }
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
    QHash<QString, QString> worksheets; // relation id to entry
    for (const Relation &r : relations)
        if (r.type.endsWith(u"/worksheet") && !worksheets.contains(r.id))
            worksheets.insert(r.id, r.target);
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
        if (const auto found = worksheets.constFind(id); found != worksheets.cend()) {
            if (qsizetype(m_sheets.size()) >= kMaxRelations) {
                m_error = tr("这个工作簿列出了超过 %1 个工作表，不像是正常的表格，已停止读取。").arg(kMaxRelations);
                return false;
            }
            m_sheets.push_back({name, *found});
        }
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
    // Bounded by what the part really takes from the file, never by the counts it
    // states (which can say anything): the room grows as strings come, by steps
    // made here, so that what is allocated never passes the bound.
    const qint64 limit = std::min(std::max(m_zip.entryPacked() * kSharedRatio, kSharedRatioFreeBytes), kMaxSharedBytes);
    const auto cost = [](qint64 entries, qint64 chars) { return entries * kEntryBytes + chars * 2; };
    qint64 chars = 0;
    qint64 roomEntries = 0;
    qint64 roomChars = 0;
    QString text;
    while (xml.next()) {
        if (!xml.xml().isStartElement() || xml.xml().name() != u"si")
            continue;
        if (!xml.readText(text, CsvSource::kMaxRecordChars))
            break;
        const qint64 entries = m_strings.size() + 1;
        if (entries > roomEntries || chars + text.size() > roomChars) {
            // Half as much again of each (at least what this string needs), or
            // what is left under the bound.
            qint64 wantEntries = std::max(entries, roomEntries + std::max<qint64>(roomEntries / 2, 4096));
            qint64 wantChars = std::max(chars + text.size(), roomChars + std::max<qint64>(roomChars / 2, 1 << 16));
            if (cost(wantEntries, wantChars) > limit) {
                wantEntries = std::max(entries, roomEntries);
                wantChars = std::max(chars + text.size(), roomChars);
                const qint64 spare = (limit - cost(wantEntries, wantChars)) / 2;
                if (spare < 0) {
                    m_error = tr("文件中的共享文字表过于庞大（超过 %1 MB），不像是正常的表格，已停止读取。")
                                  .arg(limit >> 20);
                    m_strings = {};
                    return false;
                }
                wantEntries += spare / kEntryBytes;
                wantChars += spare / 2;
            }
            m_strings.reserve(wantEntries, wantChars);
            roomEntries = wantEntries;
            roomChars = wantChars;
        }
        m_strings.append(text);
        chars += text.size();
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
    // A workbook has one table of shared strings and one of styles: the first
    // named is read, once, however often it is named.
    bool strings = false;
    bool styles = false;
    for (const Relation &r : relations) {
        if (!strings && r.type.endsWith(u"/sharedStrings")) {
            strings = true;
            if (!readSharedStrings(r.target))
                return false;
        }
        if (!styles && r.type.endsWith(u"/styles")) {
            styles = true;
            if (!readStyles(r.target))
                return false;
        }
    }
    return true;
}

} // namespace importing
