// The four small charts of the statistics window, drawn with QPainter.
#pragma once

#include "statsfigures/Figures.h"

#include <QImage>
#include <QWidget>

namespace stats {

/// A chart on the window's base colour, in the window's font, antialiased; it can
/// give itself as a picture at the screen's pixel ratio.
class Chart : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Chart)

public:
    explicit Chart(QWidget *parent = nullptr);
    /// What the chart shows now, as drawn on screen.
    QImage picture();
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    /// Draws the chart in `area` (logical pixels).
    virtual void draw(QPainter &painter, const QRect &area) = 0;
    /// A line of text's height in the chart's font.
    int lineHeight() const;
    QColor accent() const; // handled, revenue, the first series
    QColor second() const; // pending, the second series
};

/// Revenue by group: horizontal bars, largest first, each with its total and share.
class GroupChart final : public Chart
{
    Q_OBJECT
public:
    using Chart::Chart;
    void setFigures(const Figures &figures);
    QSize sizeHint() const override;

protected:
    void draw(QPainter &painter, const QRect &area) override;

private:
    std::vector<GroupRevenue> m_groups;
    double m_total = 0;
};

/// Handled and pending: a ring with both counts and shares.
class StatusChart final : public Chart
{
    Q_OBJECT
public:
    using Chart::Chart;
    void setFigures(const Figures &figures);
    QSize sizeHint() const override;

protected:
    void draw(QPainter &painter, const QRect &area) override;

private:
    qsizetype m_handled = 0;
    qsizetype m_pending = 0;
};

/// Customers by stars and by potential, side by side.
class RatingChart final : public Chart
{
    Q_OBJECT
public:
    using Chart::Chart;
    void setFigures(const Figures &figures);
    QSize sizeHint() const override;

protected:
    void draw(QPainter &painter, const QRect &area) override;

private:
    RatingCounts m_stars;
    RatingCounts m_potential;
};

/// Customers added (by the modified time) and handled per month, as columns.
class MonthChart final : public Chart
{
    Q_OBJECT
public:
    using Chart::Chart;
    void setFigures(const Figures &figures);
    QSize sizeHint() const override;

protected:
    void draw(QPainter &painter, const QRect &area) override;

private:
    QDate m_first;
    MonthCounts m_added;
    MonthCounts m_handled;
};

/// A count and its share of `whole`: "7（28.0%）".
QString countAndShare(qsizetype count, qsizetype whole);

} // namespace stats
