// The statistics window's charts.
#include "stats/Charts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace stats {

namespace {

// Paints the statistics as horizontal bars for groups and ratings, a ring of handled against
// pending customers, and paired columns for the months. Each chart's setFigures copies what it
// needs from Figures and asks for a repaint; paintEvent then prepares the painter and passes the
// area inside the margin to the chart's own draw. Sizes derive from the font's height, so the
// charts grow with the font. Shares are given to one decimal, 1 of 8 as 12.5%, and as a dash when
// the whole is not above zero.
QString shareText(double part, double whole)
{
    if (whole <= 0)
        return QStringLiteral("—");
    return QString::number(100.0 * part / whole, 'f', 1) + u'%';
}

/// A bar `length` long at most, for a value of `max` at most (nothing for values
/// not above zero).
int barLength(double value, double max, int length)
{
    // The negated comparisons also catch NaN, which then draws no bar.
    if (!(value > 0) || !(max > 0))
        return 0;
    // A positive value keeps at least one pixel, so a small one is still seen: 1 against a maximum
    // of 1000 over 300 pixels rounds to 0 and is raised to 1.
    return std::max(1, int(std::lround(length * std::min(1.0, value / max))));
}

/// One labelled horizontal bar: label at left in `labelWidth`, then the bar, then
/// its text.
void drawBar(QPainter &p, const QRect &row, int labelWidth, int bar, const QString &label, const QString &text,
             const QColor &colour)
{
    const QRect labelRect(row.left(), row.top(), labelWidth, row.height());
    p.setPen(p.pen().color());
    p.drawText(labelRect, Qt::AlignRight | Qt::AlignVCenter,
               p.fontMetrics().elidedText(label, Qt::ElideRight, labelWidth));
    const int gap = p.fontMetrics().averageCharWidth();
    // The bar takes the middle 60% of the row's height: in a row of 30 pixels it starts 6 down and
    // is 18 high.
    const QRectF barRect(row.left() + labelWidth + gap, row.top() + row.height() * 0.2, bar, row.height() * 0.6);
    p.fillRect(barRect, colour);
    // The text follows the bar's end, so callers subtract the widest text and two gaps from the
    // width before they work out bar lengths.
    const QRect textRect(int(barRect.right()) + gap, row.top(), row.right() - int(barRect.right()) - gap, row.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

QString ratingLabel(int marks, char16_t mark)
{
    return QString(marks, QChar(mark));
}

} // namespace

// 3 of 12 gives "3（25.0%）"; a whole of 0 gives "0（—）".
QString countAndShare(qsizetype count, qsizetype whole)
{
    return QString::number(count) + u'（' + shareText(double(count), double(whole)) + u'）';
}

Chart::Chart(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent fills the whole rectangle with the Base colour itself.
    setAutoFillBackground(false);
    // Qt makes the context menu from the actions added to the widget, so a chart without actions
    // shows none.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Renders through the same paintEvent as the screen, so the picture has the widget's present size,
// font and palette.
QImage Chart::picture()
{
    return grab().toImage();
}

QSize Chart::minimumSizeHint() const
{
    return QSize(lineHeight() * 12, lineHeight() * 6);
}

int Chart::lineHeight() const
{
    return fontMetrics().height();
}

QColor Chart::accent() const
{
    return palette().color(QPalette::Highlight);
}

QColor Chart::second() const
{
    // Waiting customers stand out in a warm colour beside the system's accent.
    return QColor(0xE0, 0x8A, 0x1E);
}

void Chart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    const int margin = lineHeight() / 2;
    draw(painter, rect().adjusted(margin, margin, -margin, -margin));
}

void GroupChart::setFigures(const Figures &figures)
{
    m_groups = figures.groups;
    // Shares are taken of the whole revenue, while bar lengths are scaled to the largest group, so
    // the longest bar need not mean 100%.
    m_total = store::revenueValue(figures.revenue);
    update();
}

QSize GroupChart::sizeHint() const
{
    // One row and a half line for each of kTopGroups and one row more, for the entry that sums up
    // the others; the last line covers the half-line margins above and below.
    return QSize(lineHeight() * 26, lineHeight() * 3 / 2 * (kTopGroups + 1) + lineHeight());
}

void GroupChart::draw(QPainter &p, const QRect &area)
{
    // Leaving here also keeps the row height below from dividing by zero.
    if (m_groups.empty()) {
        p.drawText(area, Qt::AlignCenter, tr("没有客户"));
        return;
    }
    const QFontMetrics metrics = p.fontMetrics();
    int labelWidth = 0;
    double max = 0;
    QStringList labels, texts;
    int textWidth = 0;
    for (const GroupRevenue &g : m_groups) {
        // isOthers is tested first, so that entry is not labelled as ungrouped when its group name
        // is empty.
        labels << (g.isOthers ? tr("其他") : g.group.isEmpty() ? tr("未分组") : g.group);
        texts << formatRevenue(g.total) + u'（' + shareText(g.value, m_total) + u'）';
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(labels.back()));
        textWidth = std::max(textWidth, metrics.horizontalAdvance(texts.back()));
        max = std::max(max, g.value);
    }
    // One long group name may take a quarter of the width at most; drawBar elides what does not
    // fit.
    labelWidth = std::min(labelWidth, area.width() / 4);
    const int gaps = 2 * metrics.averageCharWidth();
    // With 400 pixels, labels of 100, texts of 90 and gaps of 16, the longest bar gets 194 and its
    // text still ends inside the area.
    const int barSpace = std::max(0, area.width() - labelWidth - textWidth - gaps);
    // Rows are two lines high until the groups no longer fit, then share the height: 11 groups in
    // 200 pixels get 18 each.
    const int rowHeight = std::min(lineHeight() * 2, area.height() / int(m_groups.size()));
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        const QRect row(area.left(), area.top() + int(i) * rowHeight, area.width(), rowHeight);
        const QColor colour = m_groups[i].isOthers ? palette().color(QPalette::Mid) : accent();
        drawBar(p, row, labelWidth, barLength(m_groups[i].value, max, barSpace), labels[int(i)], texts[int(i)], colour);
    }
}

void StatusChart::setFigures(const Figures &figures)
{
    m_handled = figures.handled;
    m_pending = figures.pending;
    update();
}

QSize StatusChart::sizeHint() const
{
    return QSize(lineHeight() * 20, lineHeight() * 10);
}

void StatusChart::draw(QPainter &p, const QRect &area)
{
    const qsizetype whole = m_handled + m_pending;
    // The ring takes half the width at most, which leaves the rest for the legend.
    const int side = std::min(area.height(), area.width() / 2);
    const int thickness = std::max(4, side / 6);
    // The pen paints half its thickness on either side of the arc, so the rectangle is drawn in by
    // that half to keep the ring inside its square.
    const QRectF ring = QRectF(area.left(), area.top() + (area.height() - side) / 2.0, side, side)
                            .adjusted(thickness / 2.0, thickness / 2.0, -thickness / 2.0, -thickness / 2.0);
    // QPainter counts angles in sixteenths of a degree, a full circle being 5760. With 3 handled
    // and 1 pending the span is 4320, or 270 degrees.
    const int handledSpan = whole > 0 ? int(std::lround(360.0 * 16 * double(m_handled) / double(whole))) : 0;
    // Flat caps end each arc at its exact angle; other caps would run into the neighbouring
    // colour.
    auto arc = [&](int start, int span, const QColor &colour) {
        p.setPen(QPen(colour, thickness, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, start, span);
    };
    if (whole == 0) {
        arc(0, 360 * 16, palette().color(QPalette::Mid));
    } else {
        // Clockwise from twelve o'clock: handled first, then pending.
        arc(90 * 16, -handledSpan, accent());
        // Pending takes what is left of the circle instead of being rounded by itself, so the two
        // arcs close without gap or overlap. Negative spans run clockwise.
        arc(90 * 16 - handledSpan, -(360 * 16 - handledSpan), second());
    }
    // The arcs left a thick coloured pen, which the texts must not inherit.
    p.setPen(palette().color(QPalette::Text));
    p.drawText(ring, Qt::AlignCenter, tr("%1 位").arg(whole));

    const int legendLeft = int(ring.right()) + thickness + lineHeight();
    const QRect legend(legendLeft, area.top(), area.right() - legendLeft, area.height());
    const std::pair<QString, QColor> rows[] = {{tr("已处理：") + countAndShare(m_handled, whole), accent()},
                                               {tr("待处理：") + countAndShare(m_pending, whole), second()}};
    // Two rows with an empty line between them take three lines, so the first starts a line and a
    // half above the centre.
    const int top = legend.center().y() - lineHeight() * 3 / 2;
    for (int i = 0; i < 2; ++i) {
        const QRect row(legend.left(), top + i * lineHeight() * 2, legend.width(), lineHeight());
        p.fillRect(QRect(row.left(), row.top() + lineHeight() / 4, lineHeight() / 2, lineHeight() / 2), rows[i].second);
        p.drawText(row.adjusted(lineHeight(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, rows[i].first);
    }
}

void RatingChart::setFigures(const Figures &figures)
{
    m_stars = figures.stars;
    m_potential = figures.potential;
    update();
}

QSize RatingChart::sizeHint() const
{
    return QSize(lineHeight() * 26, lineHeight() * 10);
}

void RatingChart::draw(QPainter &p, const QRect &area)
{
    // Draws one titled bar list. Each call finds its own whole and maximum, so bars of equal
    // length in the two panels need not stand for equal counts.
    const auto panel = [&](const QRect &box, const QString &title, const RatingCounts &counts, char16_t mark) {
        std::vector<std::pair<QString, qsizetype>> rows;
        // Index 0 holds the count for one mark, so the row of three marks reads index 2.
        for (int marks = 3; marks >= 1; --marks)
            rows.emplace_back(ratingLabel(marks, mark), counts.marks[std::size_t(marks - 1)]);
        rows.emplace_back(tr("无"), counts.none);
        // Shown only when there is something in it; leaving out a zero does not change the whole
        // summed below.
        if (counts.other > 0)
            rows.emplace_back(tr("其他"), counts.other);
        qsizetype whole = 0, max = 0;
        for (const auto &row : rows) {
            whole += row.second;
            max = std::max(max, row.second);
        }
        p.drawText(QRect(box.left(), box.top(), box.width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter, title);
        const int labelWidth = p.fontMetrics().horizontalAdvance(ratingLabel(3, mark) + u' ');
        // The largest count also has the largest share, so its text serves as the width for all
        // rows.
        const int textWidth = p.fontMetrics().horizontalAdvance(countAndShare(max, whole) + u' ');
        const int barSpace = std::max(0, box.width() - labelWidth - textWidth - 2 * p.fontMetrics().averageCharWidth());
        // The title takes the first line. There are at least four rows, so the division is
        // defined.
        const int rowHeight = std::min(lineHeight() * 2, (box.height() - lineHeight()) / int(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QRect row(box.left(), box.top() + lineHeight() + int(i) * rowHeight, box.width(), rowHeight);
            drawBar(p, row, labelWidth, barLength(double(rows[i].second), double(max), barSpace), rows[i].first,
                    countAndShare(rows[i].second, whole), accent());
        }
    };
    const int half = area.width() / 2;
    const int gap = lineHeight();
    panel(QRect(area.left(), area.top(), half - gap / 2, area.height()), tr("星级"), m_stars, u'☆');
    // The right panel takes the remaining width, so an odd pixel goes to it and is not lost.
    panel(QRect(area.left() + half + gap / 2, area.top(), area.width() - half - gap / 2, area.height()), tr("潜力"),
          m_potential, u'⊙');
}

void MonthChart::setFigures(const Figures &figures)
{
    m_first = figures.firstMonth;
    m_added = figures.added;
    m_handled = figures.handledIn;
    update();
}

QSize MonthChart::sizeHint() const
{
    return QSize(lineHeight() * 40, lineHeight() * 12);
}

void MonthChart::draw(QPainter &p, const QRect &area)
{
    const int line = lineHeight();
    // Legend on top, month names and the cells without a month below.
    const QRect legend(area.left(), area.top(), area.width(), line);
    const QString names[] = {tr("新增（按修改时间）"), tr("已处理（按处理时间）")};
    const QColor colours[] = {accent(), second()};
    int x = legend.left();
    for (int s = 0; s < 2; ++s) {
        p.fillRect(QRect(x, legend.top() + line / 4, line / 2, line / 2), colours[s]);
        p.drawText(QRect(x + line, legend.top(), area.width(), line), Qt::AlignLeft | Qt::AlignVCenter, names[s]);
        x += line * 2 + p.fontMetrics().horizontalAdvance(names[s]);
    }
    // Customers outside the months shown are still accounted for here. For the added ones an empty
    // date and an unreadable one are summed as one figure; for the handled ones they stay apart.
    const QString outside = tr("新增：更早 %1，以后 %2，无日期 %3　已处理：更早 %4，以后 %5，无日期 %6，无处理时间 %7")
                                .arg(m_added.earlier)
                                .arg(m_added.later)
                                .arg(m_added.noDate + m_added.empty)
                                .arg(m_handled.earlier)
                                .arg(m_handled.later)
                                .arg(m_handled.noDate)
                                .arg(m_handled.empty);
    p.drawText(QRect(area.left(), area.bottom() - line, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(outside, Qt::ElideRight, area.width()));

    // Both series share one maximum, so their columns can be compared with each other.
    qsizetype max = 0;
    for (int m = 0; m < MonthCounts::kMonths; ++m)
        max = std::max({max, m_added.months[std::size_t(m)], m_handled.months[std::size_t(m)]});
    // The strip left of the plot is as wide as the largest number on the axis and a blank.
    const int axis = p.fontMetrics().horizontalAdvance(QString::number(max) + u' ');
    // Four lines are kept free: the legend and a gap above, the month names and the line of
    // outside counts below.
    const QRect plot(area.left() + axis, legend.bottom() + line, area.width() - axis, area.height() - 4 * line);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.topLeft(), plot.topRight());
    p.setPen(palette().color(QPalette::Text));
    if (max > 0) // no month counted: one "0", at the foot
        p.drawText(QRect(area.left(), plot.top() - line / 2, axis, line), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(max));
    p.drawText(QRect(area.left(), plot.bottom() - line / 2, axis, line), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("0"));
    const double slot = plot.width() / double(MonthCounts::kMonths);
    // Two bars of 0.38 after an indent of 0.1 leave 0.14 of the slot free: in a slot of 30 pixels
    // they run from 3 to 25.8. In very narrow slots a bar stays one pixel wide.
    const double bar = std::max(1.0, slot * 0.38);
    for (int m = 0; m < MonthCounts::kMonths; ++m) {
        const double left = plot.left() + m * slot + slot * 0.1;
        const qsizetype counts[] = {m_added.months[std::size_t(m)], m_handled.months[std::size_t(m)]};
        for (int s = 0; s < 2; ++s) {
            // Without any counted month the heights are 0, which avoids dividing by zero.
            const double height = max > 0 ? plot.height() * double(counts[s]) / double(max) : 0;
            p.fillRect(QRectF(left + s * bar, plot.bottom() - height, bar, height), colours[s]);
        }
        // addMonths carries over the end of a year, so the index alone is enough.
        const QDate month = m_first.addMonths(m);
        // Naming one month in three gives each name three slots, centred on its own month, and the
        // boxes meet without overlapping.
        if (m % 3 == 2) // the present month always named
            p.drawText(QRectF(plot.left() + m * slot - slot, plot.bottom() + 2, slot * 3, line), Qt::AlignHCenter,
                       QStringLiteral("%1-%2").arg(month.year()).arg(month.month()));
    }
}

} // namespace stats
