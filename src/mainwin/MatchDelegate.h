// Paints the characters a filter query matched in a list's searched columns.
#pragma once

#include "pinyin/Matcher.h"

#include <QStyledItemDelegate>

namespace mainwin {

class MatchDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MatchDelegate)

public:
    explicit MatchDelegate(QObject *parent = nullptr);

    /// The query whose matches are marked; an empty one marks nothing.
    void setQuery(const pinyin::Query &query) { m_query = query; }
    /// Where `query` matches a cell of `column` (nickname to revenue), if anywhere.
    static pinyin::Match matchIn(const pinyin::Query &query, int column, QStringView text);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    pinyin::Query m_query;
};

} // namespace mainwin
