// frmUploadData: the cloud disk's page, through which the user backs data.xls up.
#pragma once

#include <QMainWindow>

class QLabel;

namespace platform {
struct Platform;
class WebBrowser;
} // namespace platform

namespace services {

/**
 * The cloud disk's home page in an embedded browser, with "上传" (presses the
 * page's own upload button once the user has logged in) and "查看" (opens a chosen
 * data.xls with its program). Help, home page and About are the main window's:
 * the window asks for them. Deletes itself once closed.
 */
class UploadDataWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadDataWindow)

public:
    UploadDataWindow(platform::Platform &platform, QString cloudDiskHost, QString dataDirectory,
                     QWidget *parent = nullptr);

    platform::WebBrowser *browser() const { return m_browser; }
    QLabel *panel(int number) const { return m_panels[number - 1]; }

    /// "上传": clicks the page's upload button, or asks the user to log in first.
    void upload();
    /// "查看": opens a chosen data.xls with its program.
    void view();

Q_SIGNALS:
    void helpRequested();
    void homePageRequested();
    void aboutRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutControls();

    platform::Platform &m_platform;
    QString m_dataDirectory;
    QWidget *m_area = nullptr;
    QLabel *m_banner = nullptr;
    platform::WebBrowser *m_browser = nullptr;
    QLabel *m_panels[2] = {};
};

} // namespace services
