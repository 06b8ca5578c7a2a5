// Many short texts in one buffer: the old and new cells of a change record.
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace store {

/**
 * A list of texts kept end to end in one string, so that a record of ten thousand
 * changed cells costs two allocations that grow, not ten thousand strings.
 */
class TextList final
{
public:
    void append(QStringView text)
    {
        m_text.append(text);
        m_ends.push_back(m_text.size());
    }
    void reserve(qsizetype texts, qsizetype chars)
    {
        m_ends.reserve(std::size_t(texts));
        m_text.reserve(chars);
    }
    qsizetype size() const { return qsizetype(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    QStringView at(qsizetype i) const
    {
        const qsizetype start = i == 0 ? 0 : m_ends[std::size_t(i - 1)];
        return QStringView(m_text).sliced(start, m_ends[std::size_t(i)] - start);
    }
    /// The memory the list holds.
    qsizetype bytes() const
    {
        return m_text.capacity() * qsizetype(sizeof(QChar)) + qsizetype(m_ends.capacity() * sizeof(qsizetype));
    }

private:
    QString m_text;
    std::vector<qsizetype> m_ends;
};

} // namespace store
