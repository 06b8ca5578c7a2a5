// Shared pieces of look.
#include "platform/Widgets.h"

#include <QLabel>
#include <QStatusBar>

namespace platform {

QFont songFont(double points)
{
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("AR PL UMing CN")});
    font.setPointSizeF(points);
    return font;
}

std::array<QLabel *, 4> addStatusPanels(QStatusBar *bar, const std::array<int, 4> &stretch)
{
    std::array<QLabel *, 4> panels {};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(bar);
        label->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        bar->addWidget(label, stretch[std::size_t(i)]);
        panels[std::size_t(i)] = label;
    }
    return panels;
}

} // namespace platform
