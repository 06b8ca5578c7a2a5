// Shared pieces of look.
#include "platform/Widgets.h"

#include "platform/Twips.h"

#include <QIcon>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

namespace platform {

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
    button->setGeometry(twips(leftTwips), 0, twips(855), twips(855));
    return button;
}

QLabel *addBanner(QWidget *area)
{
    auto *banner = new QLabel(area);
    banner->setObjectName(QStringLiteral("Image1"));
    const QSize size(twips(7020), twips(900));
    banner->setPixmap(QIcon(QStringLiteral(":/banner.svg")).pixmap(size));
    banner->setFixedSize(size);
    banner->setCursor(Qt::PointingHandCursor);
    banner->setToolTip(QObject::tr("访问官方主页"));
    return banner;
}

} // namespace platform
