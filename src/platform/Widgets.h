// Small pieces of look that several windows share.
#pragma once

#include <QFont>
#include <QList>

class QLabel;
class QStatusBar;
class QToolButton;
class QWidget;

namespace platform {

/// 宋体 at `points`, or the nearest CJK serif face where 宋体 is missing.
QFont songFont(double points);

/// Sunken text panels in `bar`, one per `stretch`, sharing its width by them (a
/// panel of stretch 0 keeps its own width); named Panel1, Panel2 and so on.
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
