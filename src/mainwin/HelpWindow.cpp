// frmHelp: readme.txt, read-only, in a window that can be resized and maximised.
#include "mainwin/HelpWindow.h"

#include "platform/Modeless.h"

#include <QFontDatabase>
#include <QIcon>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace mainwin {

HelpWindow::HelpWindow(const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(tr("帮助内容"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    setWindowFlags(Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    auto *browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("helpText"));
    browser->setAccessibleName(windowTitle());
    // The help text lines its columns up with blanks: a fixed-width face keeps them in line.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), font.family()});
    browser->setFont(font);
    browser->setPlainText(text);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);

    resize(800, 600);
    platform::centreOnScreen(this);
}

void HelpWindow::done(int result)
{
    QDialog::done(result);
    deleteLater();
}

} // namespace mainwin
