// frmUploadData: toolbar, banner, menus, browser and the tip in the status bar.
#include "services/UploadDataWindow.h"

#include "platform/Platform.h"
#include "platform/Twips.h"
#include "platform/Widgets.h"
#include "webbrowser/WebBrowser.h"

#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>

namespace services {

namespace {
// Builds a window round an embedded browser and turns its buttons and menu entries into actions on
// the page, on a local file, or into signals for its owner. The constructor creates the area,
// buttons, banner, menus, browser and status panels, takes over the parent's geometry and starts
// the page last. After that the placing of banner and browser follows the area's resize events,
// which reach layoutControls through the event filter. kTop is in twips: at 15 to a logical pixel,
// 840 is 56 pixels.
constexpr double kTop = 840;
} // namespace

UploadDataWindow::UploadDataWindow(platform::Platform &platform, QString cloudDiskHost, QString dataDirectory,
                                   QWidget *parent)
    : QMainWindow(parent, Qt::Window)
    , m_platform(platform)
    , m_dataDirectory(std::move(dataDirectory))
{
    using platform::twips;
    setObjectName(QStringLiteral("frmUploadData"));
    setWindowTitle(tr("把数据备份到百度云盘"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/backup.svg")));

    m_area = new QWidget(this);
    setCentralWidget(m_area);
    // From here on a resize of the area runs layoutControls, which uses the banner and the browser
    // created further down. No such event may be delivered before both exist.
    m_area->installEventFilter(this);
    struct Button {
        const char *name;
        QString caption;
        const char *icon;
        double left;
    };
    const Button buttons[] = {{"cmdBack", tr("返回"), ":/icons/home.svg", 0},
                              {"cmdUpload", tr("上传"), ":/icons/backup.svg", 840},
                              {"cmdView", tr("查看"), ":/icons/find.svg", 1680},
                              {"cmdExit", tr("退出"), ":/icons/exit.svg", 2520}};
    for (const Button &b : buttons)
        platform::addToolButton(m_area, b.name, b.caption, QLatin1String(b.icon), b.left);
    // Looks buttons up by object name, so the names used below must match the table above; a miss
    // gives null and leaves that button unconnected.
    auto button = [this](const char *name) { return m_area->findChild<QToolButton *>(QLatin1String(name)); };
    connect(button("cmdBack"), &QToolButton::clicked, this, &QWidget::close);
    connect(button("cmdUpload"), &QToolButton::clicked, this, &UploadDataWindow::upload);
    connect(button("cmdView"), &QToolButton::clicked, this, &UploadDataWindow::view);
    connect(button("cmdExit"), &QToolButton::clicked, this, &QWidget::close);

    m_banner = platform::addBanner(m_area);
    // A QLabel has no clicked signal, so its mouse releases are caught in eventFilter.
    m_banner->installEventFilter(this);

    auto add = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    QMenu *manage = menuBar()->addMenu(tr("管理"));
    manage->setObjectName(QStringLiteral("mnuManage"));
    connect(add(manage, "mnuUploadData", tr("上传数据")), &QAction::triggered, this, &UploadDataWindow::upload);
    connect(add(manage, "mnuViewData", tr("查看数据")), &QAction::triggered, this, &UploadDataWindow::view);
    manage->addSeparator();
    connect(add(manage, "mnuExit", tr("退出")), &QAction::triggered, this, &QWidget::close);
    QMenu *help = menuBar()->addMenu(tr("帮助"));
    help->setObjectName(QStringLiteral("mnuhelpcontent"));
    connect(add(help, "mnuhelp", tr("帮助内容")), &QAction::triggered, this, &UploadDataWindow::helpRequested);
    connect(add(help, "mnuwebsite", tr("官方主页")), &QAction::triggered, this, &UploadDataWindow::homePageRequested);
    help->addSeparator();
    connect(add(help, "mnuabout", tr("关于")), &QAction::triggered, this, &UploadDataWindow::aboutRequested);

    m_browser = new platform::WebBrowser(m_area);
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    const QList<QLabel *> panels = platform::addStatusPanels(bar, {6, 94}); // 6 % and the rest
    // std::copy checks no bounds: m_panels has two places, so the widths above must stay at two
    // unless the array grows with them.
    std::copy(panels.begin(), panels.end(), m_panels);
    m_panels[0]->setText(tr("小贴士："));
    // The tip names the folder data.xls is really in: the data directory, which is
    // not where the program is installed.
    m_panels[1]->setText(tr("请将数据目录“%1”下的“data.xls”文件上传到百度网盘备份。步骤：点击“上传”按钮，"
                            "选择“data.xls”，点击“打开”。如查看需备份的文件，点击“查看”按钮。")
                             .arg(QDir::toNativeSeparators(m_dataDirectory)));
    m_panels[1]->setToolTip(m_panels[1]->text()); // all of it, where the bar is too short

    if (parent)
        setGeometry(parent->geometry()); // right over the main window
    // Closing slashes are cut so that exactly one stands before the path, however the host was
    // written.
    QString host = cloudDiskHost;
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    m_browser->navigate(QUrl(host + QStringLiteral("/disk/home")));
}

// Gives the browser the area's full width below the strip of kTop twips. An area 600 pixels high
// leaves it 544; one lower than the strip leaves it 0, never a negative height.
void UploadDataWindow::layoutControls()
{
    using platform::twips;
    const int width = m_area->width();
    platform::fitBanner(m_banner);
    const int top = twips(kTop);
    m_browser->setGeometry(0, top, width, std::max(0, m_area->height() - top));
}

// Judges the log-in by the page's text, inside the callback that delivers it: the upload caption
// means the page can take the click, its absence brings the request to log in. The answer to that
// message box is not used.
void UploadDataWindow::upload()
{
    m_browser->pageText([this](const std::optional<QString> &text) {
        if (!text)
            return; // no page yet
        // The caption is searched for in the text but the click goes to an element id, so both
        // must agree with the service's page.
        if (text->contains(QStringLiteral("上传文件")))
            m_browser->clickElement(QStringLiteral("barCmdUpload"));
        else
            m_platform.messageBoxes.show(this, QMessageBox::NoIcon, tr("提示"),
                                         tr("请先登录百度云盘再点击此按钮上传！"), QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::Yes);
    });
}

void UploadDataWindow::view()
{
    const QString file = m_platform.fileDialogs.openFileName(
        this, tr("打开要备份的文件"), m_dataDirectory + QLatin1Char('/'), QStringLiteral("data.xls (data.xls)"));
    // An empty name means nothing was chosen. fromLocalFile takes the name as a path, so a '#' or
    // '%' in a folder name stays part of it.
    if (!file.isEmpty())
        m_platform.shell.openUrl(QUrl::fromLocalFile(file));
}

// Only watches the events: the result comes from the base class, so the area still handles its
// resize and the banner its release.
bool UploadDataWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        layoutControls();
    else if (watched == m_banner && event->type() == QEvent::MouseButtonRelease)
        Q_EMIT homePageRequested();
    return QMainWindow::eventFilter(watched, event);
}

void UploadDataWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // Deletion waits for the event loop because this object is still handling its own event.
    // Pointers to the window held elsewhere dangle afterwards.
    deleteLater();
}

} // namespace services
