// The list draws the cell as ever, without its text; the text follows with the
// matched characters on a highlight.
#include "mainwin/MatchDelegate.h"

#include "store/Column.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace mainwin {

// Draws a cell in two passes when the query matches its text: the style paints everything but the
// text, then a text layout draws the text with the matched range highlighted. paint() gets that
// range from matchIn() on each call, and a cell without a match goes to the base class. setQuery()
// only stores the query, so a new one shows at the next repaint.
MatchDelegate::MatchDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

pinyin::Match MatchDelegate::matchIn(const pinyin::Query &query, int column, QStringView text)
{
    using store::Column;
    // Compares positions, so the searched columns must stay contiguous; outside them the empty
    // match makes paint() fall back.
    if (column < store::columnIndex(Column::Nickname) || column > store::columnIndex(Column::Revenue))
        return {};
    const auto kind
        = column == store::columnIndex(Column::Nickname) ? pinyin::TextKind::Nickname : pinyin::TextKind::Plain;
    return pinyin::match(query, text, kind);
}

void MatchDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const pinyin::Match m = m_query.isEmpty() ? pinyin::Match() : matchIn(m_query, index.column(), opt.text);
    if (!m) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString text = opt.text;
    // Otherwise the style would draw the text too, beneath the highlighted copy.
    opt.text.clear();
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(2, 0, -2, 0);
    QTextLayout layout(text, opt.font);
    QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    QTextCharFormat marked;
    marked.setBackground(QColor(255, 220, 80));
    marked.setForeground(Qt::black);
    // The offsets count from the start of opt.text, the string matched and laid out: start 2,
    // length 3 marks characters 2 to 4.
    layout.setFormats({{int(m.start), int(m.length), marked}});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Far wider than a cell; the clip below cuts long text, without an ellipsis.
    line.setLineWidth(1e6);
    layout.endLayout();

    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    painter->save();
    painter->setClipRect(rect);
    QPen pen(selected ? opt.palette.color(group, QPalette::HighlightedText) : opt.palette.color(group, QPalette::Text));
    // A selected row ignores the model's colour, keeping its text readable on the selection.
    if (!selected && index.data(Qt::ForegroundRole).canConvert<QBrush>())
        pen.setBrush(index.data(Qt::ForegroundRole).value<QBrush>());
    painter->setPen(pen);
    // Centres the line: height 14 in a rect of 20 starts 3 below its top.
    const qreal y = rect.top() + (rect.height() - line.height()) / 2;
    layout.draw(painter, QPointF(rect.left(), y));
    painter->restore();
}

} // namespace mainwin
