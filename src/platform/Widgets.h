// Small pieces of look that several windows share.
#pragma once

#include <QFont>
#include <QLabel>
#include <QList>

class QStatusBar;
class QToolButton;
class QWidget;

namespace platform {

/// The least width of the program's progress boxes, which have no parent to take
/// a width from: the window manager's title bar shows their title whole
/// ("澜栖QQ客户管理系统") beside its buttons.
inline constexpr int kProgressBoxWidth = 360;

/// 宋体 at `points`, or the nearest CJK serif face where 宋体 is missing.
QFont songFont(double points);

/**
 * A sunken text panel of a status bar (addStatusPanels()). While the bar has
 * room for every panel's text and every notice beside them, no panel is made
 * narrower than its text; where it has not (a small screen), the panels give
 * way before the notices, and a panel too narrow for its text ends it in "…",
 * the whole being its tooltip: a count or a sum is never shown cut short, as if
 * it were smaller ("总客户数：2" for 22).
 */
class StatusPanel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusPanel)

public:
    explicit StatusPanel(QWidget *parent = nullptr);

    /// The text as it is shown at the panel's width.
    QString shownText() const;
    /// Whether the panel keeps at least its text's width (set by its bar).
    void setKeepsText(bool keeps);
    /// Its text's width; none while it has no text, as a panel of stretch 0
    /// then takes no room.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect textRect() const;

    bool m_keepsText = true;
};

/// Sunken text panels (StatusPanel) in `bar`, one per `stretch`, sharing its
/// width by them (a panel of stretch 0 keeps its own width); named Panel1,
/// Panel2 and so on.
QList<QLabel *> addStatusPanels(QStatusBar *bar, std::initializer_list<int> stretch);

/// A toolbar button of the classic layout: 855 twips square at the top of `area`,
/// `leftTwips` from its left, the picture above the caption.
QToolButton *addToolButton(QWidget *area, const char *name, const QString &caption, const QString &icon,
                           double leftTwips);

/// The name a screen reader announces for `box` (its label, without the colon);
/// also given to the line edit inside an editable combo box or a date-time box.
void setSpokenName(QWidget *box, const QString &name);

/// The banner picture `Image1` (7020 x 900 twips) with a hand pointer; the window
/// places it with fitBanner() and acts on its click.
QLabel *addBanner(QWidget *area);

/// Puts the banner at the right edge of its area, beside the toolbar buttons and
/// never over them: whole where there is room, smaller where there is less, and
/// hidden where even half its size would not fit. Call on every resize of the area.
void fitBanner(QLabel *banner);

} // namespace platform
