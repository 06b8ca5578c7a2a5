// Shared pieces of look.
#include "platform/Widgets.h"

#include "platform/Twips.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolButton>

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

QList<QLabel *> addStatusPanels(QStatusBar *bar, std::initializer_list<int> stretch)
{
    QList<QLabel *> panels;
    for (const int share : stretch) {
        auto *label = new QLabel(bar);
        label->setObjectName(QStringLiteral("Panel%1").arg(panels.size() + 1));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
