// Shared pieces of look.
#include "platform/Widgets.h"

#include "platform/Twips.h"

#include <QEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace platform {

namespace {
// The classic layout, in twips.
constexpr double kToolButtonSize = 855;
constexpr double kBannerWidth = 7020;
constexpr double kBannerHeight = 900;
// Room kept free between the last toolbar button and the banner.
constexpr double kBannerGap = 120;
} // namespace

QFont songFont(double points)
{
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("AR PL UMing CN")});
    font.setPointSizeF(points);
    return font;
}

StatusPanel::StatusPanel(QWidget *parent)
    : QLabel(parent)
{ }

QRect StatusPanel::textRect() const
{
    // Where QLabel puts a plain text: inside the frame and the margin, indented
    // by half an "x" when there is a frame and no indent of its own.
    const int indent = this->indent() >= 0 ? this->indent()
        : frameWidth() > 0                 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                                           : 0;
    return contentsRect().adjusted(margin() + indent, margin(), -margin(), -margin());
}

QString StatusPanel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, textRect().width()));
}

void StatusPanel::setKeepsText(bool keeps)
{
    if (keeps == m_keepsText)
        return;
    m_keepsText = keeps;
    updateGeometry();
}

QSize StatusPanel::sizeHint() const
{
    const QSize whole = QLabel::sizeHint();
    return text().isEmpty() ? QSize(0, whole.height()) : whole;
}

QSize StatusPanel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    return m_keepsText && !text().isEmpty() ? whole : QSize(0, whole.height());
}

void StatusPanel::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QFrame::paintEvent(event); // the sunken frame, then the shortened text in it
    QPainter painter(this);
    style()->drawItemText(&painter, textRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}

bool StatusPanel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString shown = shownText();
        if (shown != text())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

namespace {

/// Tells a bar's panels whether the bar has room for every text in it, the
/// panels' and the notices' beside them, each time what it holds or its width
/// changes: the layout shares the bar by the panels' stretch, at least each
/// panel's text where there is room, and the notices' before the panels' where
/// there is not.
class PanelRoom final : public QObject
{
public:
    explicit PanelRoom(QStatusBar *bar)
        : QObject(bar)
        , m_bar(bar)
    {
        setObjectName(QStringLiteral("panelRoom"));
        bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            share();
        return false;
    }

private:
    void share()
    {
        QLayout *layout = m_bar->layout();
        if (!layout)
            return;
        // What the bar's layout needs now, with the panels that keep their texts
        // at those widths and the others at none, and those others' texts.
        int needed = layout->minimumSize().width();
        const QList<StatusPanel *> panels = m_bar->findChildren<StatusPanel *>(Qt::FindDirectChildrenOnly);
        for (const StatusPanel *panel : panels)
            if (!panel->isHidden() && panel->minimumSizeHint().width() == 0)
                needed += panel->QLabel::minimumSizeHint().width();
        const bool room = needed <= m_bar->width();
        for (StatusPanel *panel : panels)
            panel->setKeepsText(room);
    }

    QStatusBar *m_bar;
};

} // namespace

QList<QLabel *> addStatusPanels(QStatusBar *bar, std::initializer_list<int> stretch)
{
    if (!bar->findChild<PanelRoom *>(QStringLiteral("panelRoom"), Qt::FindDirectChildrenOnly))
        new PanelRoom(bar);
    QList<QLabel *> panels;
    for (const int share : stretch) {
        auto *label = new StatusPanel(bar);
        label->setObjectName(QStringLiteral("Panel%1").arg(panels.size() + 1));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        bar->addWidget(label, share);
        panels.append(label);
    }
    return panels;
}

QToolButton *addToolButton(QWidget *area, const char *name, const QString &caption, const QString &icon,
                           double leftTwips)
{
    auto *button = new QToolButton(area);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(28, 28));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setGeometry(twips(leftTwips), 0, twips(kToolButtonSize), twips(kToolButtonSize));
    button->setAccessibleName(caption);
    return button;
}

void setSpokenName(QWidget *box, const QString &name)
{
    QString spoken = name;
    if (spoken.endsWith(u'：') || spoken.endsWith(u':'))
        spoken.chop(1);
    box->setAccessibleName(spoken);
    if (auto *inner = box->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly))
        inner->setAccessibleName(spoken);
}

QLabel *addBanner(QWidget *area)
{
    auto *banner = new QLabel(area);
    banner->setObjectName(QStringLiteral("Image1"));
    banner->setCursor(Qt::PointingHandCursor);
    banner->setToolTip(QObject::tr("访问官方主页"));
    fitBanner(banner);
    return banner;
}

void fitBanner(QLabel *banner)
{
    QWidget *area = banner->parentWidget();
    int toolbarRight = 0;
    for (const QToolButton *button : area->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        toolbarRight = std::max(toolbarRight, button->geometry().right() + 1);

    // The banner is decoration and a second way to the home page (帮助 > 官方主页);
    // the buttons are the program, so the banner gives way. Under half its size
    // its lettering could no longer be read, and it goes.
    const QSize whole(twips(kBannerWidth), twips(kBannerHeight));
    const int room = area->width() - toolbarRight - twips(kBannerGap);
    const double scale = std::min(1.0, double(room) / whole.width());
    if (scale < 0.5) {
        banner->hide();
        return;
    }
    const QSize size(int(whole.width() * scale), int(whole.height() * scale));
    const QPixmap shown = banner->pixmap();
    if (banner->size() != size || shown.isNull() || shown.devicePixelRatio() != banner->devicePixelRatioF()) {
        banner->setPixmap(QIcon(QStringLiteral(":/banner.svg")).pixmap(size, banner->devicePixelRatioF()));
        banner->setFixedSize(size);
    }
    // A smaller banner sits in the middle of the toolbar's height.
    const int top = std::max(0, (twips(kToolButtonSize) - size.height()) / 2);
    banner->move(area->width() - size.width(), top);
    banner->show();
}

} // namespace platform
