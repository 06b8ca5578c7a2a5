// frmAbout, laid out as designed (twips).
#include "mainwin/AboutDialog.h"

#include "platform/Modeless.h"
#include "platform/OpenAddress.h"
#include "platform/Platform.h"
#include "platform/Twips.h"
#include "platform/Widgets.h"

#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace mainwin {

// Builds a fixed-size about box from widgets placed at coordinates in twips, and makes two plain
// labels behave as links. The constructor installs the dialog as event filter on both labels, and
// eventFilter() turns a mouse release on one of them into an openAddress() call. done() schedules
// the dialog's deletion, so it must be created with new and not used after closing. The platform
// is held by reference and has to outlive it.
AboutDialog::AboutDialog(platform::Platform &platform, QString homePage, QString contactEmail, QWidget *parent)
    : QDialog(parent)
    , m_platform(platform)
    , m_homePage(std::move(homePage))
    , m_contactEmail(std::move(contactEmail))
{
    using platform::twips;
    const QString title = platform::applicationTitle();
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("关于 ") + title);
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    // CustomizeWindowHint switches off the default title bar buttons, leaving just the title and
    // the close button named here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The widgets sit at absolute positions with no layout to move them, so the window must not be
    // resized.
    setFixedSize(twips(5100), twips(3015));

    auto place = [](QWidget *w, double left, double top, double width, double height) {
        w->setGeometry(twips(left), twips(top), twips(width), twips(height));
    };
    auto label
        = [this, &place](const char *name, const QString &text, double left, double top, double width, double height) {
              // The dialog is the parent and deletes the label; the returned pointer is for
              // further setup only.
              auto *l = new QLabel(text, this);
              l->setObjectName(QLatin1String(name));
              place(l, left, top, width, height);
              return l;
          };

    auto *icon = label("Image1", QString(), 360, 480, 480, 480);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/app.svg")).pixmap(twips(480), twips(480)));
    label("lblTitle", tr("名称： ") + title, 1200, 240, 3615, 255);
    label("lblVersion", tr("版本： ") + QStringLiteral(QQC_VERSION), 1200, 600, 2655, 255);
    auto *description = label("lblDescription", tr("简介：强大的QQ客户管理系统。小微企业适用。"), 1200, 960, 4005, 300);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label("Label2", tr("网站："), 1200, 1320, 600, 255);
    m_homeLink = label("Label1", m_homePage, 1800, 1320, 3200, 255);
    label("Label4", tr("邮箱："), 1200, 1680, 600, 255);
    m_mailLink = label("Label5", m_contactEmail, 1800, 1680, 3200, 255);
    for (QLabel *link : {m_homeLink, m_mailLink}) {
        link->setForegroundRole(QPalette::Highlight);
        link->setCursor(Qt::PointingHandCursor);
        // QLabel has no clicked signal, so the clicks are caught through the filter.
        link->installEventFilter(this);
    }
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    place(line, 0, 2040, 5100, 30);
    label("lblDisclaimer", QString(), 240, 2145, 3630, 825);

    auto *ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setFont(platform::songFont(9));
    ok->setDefault(true);
    place(ok, 4200, 2400, 735, 375);
    // accept() ends in done(), so the button takes the same path to deletion as any other way of
    // closing.
    connect(ok, &QPushButton::clicked, this, &AboutDialog::accept);
    // Comes last, when the size is already fixed.
    platform::centreOnScreen(this);
}

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // The label's text is itself the address to open, whereas the mail label shows a bare
        // address and needs the "mailto:" scheme added.
        if (watched == m_homeLink)
            platform::openAddress(m_platform, this, QUrl(m_homeLink->text()));
        else if (watched == m_mailLink)
            platform::openAddress(m_platform, this, QUrl(QStringLiteral("mailto:") + m_contactEmail));
    }
    // The event is not swallowed: the label still receives it after the address was opened.
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::done(int result)
{
    QDialog::done(result);
    // Deletion waits for the event loop, so a button's signal that led here can still return
    // through living objects.
    deleteLater();
}

} // namespace mainwin
