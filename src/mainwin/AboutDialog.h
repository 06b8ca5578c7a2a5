// frmAbout: the program's name, version, home page and contact address.
#pragma once

#include <QDialog>

class QLabel;

namespace platform {
struct Platform;
}

namespace mainwin {

/// Modeless; the two links open through the shell. Deletes itself once closed.
class AboutDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDialog)

public:
    AboutDialog(platform::Platform &platform, QString homePage, QString contactEmail, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    platform::Platform &m_platform;
    QString m_homePage;
    QString m_contactEmail;
    QLabel *m_homeLink = nullptr;
    QLabel *m_mailLink = nullptr;
};

} // namespace mainwin
