// One customer row as its tab-joined line.
#include "store/CustomerRow.h"

namespace store {

namespace {
constexpr char16_t kTab = u'\t';
} // namespace

CustomerRow::CustomerRow()
    : m_text(kColumnCount - 1, QChar(kTab))
{ }

CustomerRow CustomerRow::fromCells(const QStringList &cells)
{
    CustomerRow row;
    row.m_text.clear();
    for (int k = 0; k < kColumnCount; ++k) {
        if (k > 0)
            row.m_text += QChar(kTab);
        if (k < cells.size())
            appendCleanCell(row.m_text, cells.at(k));
    }
    return row;
}

CustomerRow CustomerRow::fromLine(QStringView line)
{
    CustomerRow row;
    row.m_text.clear();
    appendNormalizedLine(row.m_text, line);
    return row;
}

QStringView CustomerRow::cellOfLine(QStringView line, int index)
{
    qsizetype start = 0;
    for (int k = index; k > 0; --k) {
        const qsizetype tab = line.indexOf(kTab, start);
        if (tab < 0)
            return {};
        start = tab + 1;
    }
    const qsizetype end = line.indexOf(kTab, start);
    return line.sliced(start, (end < 0 ? line.size() : end) - start);
}

void CustomerRow::setCell(Column column, QStringView text)
{
    m_text = replaceCell(m_text, columnIndex(column), text);
}

QString CustomerRow::replaceCell(QStringView line, int index, QStringView text)
{
    const QStringView old = cellOfLine(line, index);
    if (!old.data()) // the line has fewer cells; callers keep lines whole
        return line.toString();
    const qsizetype start = old.data() - line.data();
    QString rebuilt;
    rebuilt.reserve(line.size() - old.size() + text.size());
    rebuilt += line.first(start);
    appendCleanCell(rebuilt, text);
    rebuilt += line.sliced(start + old.size());
    return rebuilt;
}

void CustomerRow::appendCleanCell(QString &out, QStringView text)
{
    // The data file has no way to carry these inside a cell: one row is one line,
    // and cells are cut at tabs.
    // A half of a surrogate pair has no code in any encoding and would vanish
    // from the file without a word: it becomes the replacement character.
    const qsizetype from = out.size();
    out += text;
    for (qsizetype i = from; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c == u'\t' || c == u'\r' || c == u'\n')
            out[i] = QLatin1Char(' ');
        else if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
}

void CustomerRow::appendNormalizedLine(QString &out, QStringView line)
{
    int tabs = 0;
    qsizetype end = line.size();
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QChar(kTab) && ++tabs == kColumnCount) {
            end = i; // the eleventh tab starts the pieces that are dropped
            tabs = kColumnCount - 1;
            break;
        }
    }
    out += line.first(end);
    for (; tabs < kColumnCount - 1; ++tabs)
        out += QChar(kTab);
}

} // namespace store
