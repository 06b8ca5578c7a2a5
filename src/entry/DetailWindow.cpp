// frmDetail.
#include "entry/DetailWindow.h"

#include "entry/FieldEditor.h"
#include "platform/Modeless.h"
#include "platform/Platform.h"
#include "platform/Twips.h"
#include "platform/WholeLines.h"
#include "platform/Widgets.h"
#include "reportlist/VisibleList.h"
#include "services/ChatLink.h"
#include "store/ShownText.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace entry {

DetailWindow::DetailWindow(const reportlist::VisibleList &list, platform::Platform &platform, QString chatLinkHost,
                           QWidget *parent)
    : QDialog(parent)
    , m_platform(platform)
    , m_chatLinkHost(std::move(chatLinkHost))
{
    using platform::twips;
    using store::Column;
    setObjectName(QStringLiteral("frmDetail"));
    setWindowTitle(tr("查看"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    const qsizetype row = list.currentRow();
    // Nothing typed here is stored, so a cell too long to lay out shows its beginning.
    auto text = [&](Column column) {
        return row >= 0 ? store::shownText(list.cell(row, column), FieldEditor::kMaxEditableChars) : QString();
    };
    auto *grid = new QGridLayout(this);
    auto labelFor = [this](const QString &caption, QWidget *box) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(box);
        platform::setSpokenName(box, caption);
        return label;
    };
    auto addLine = [&](int at, const QString &label, const char *name, Column column) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        platform::takeWholeLine(edit, m_platform.messageBoxes); // the cell shown whole, up to the box's most
        edit->setText(text(column));
        edit->setCursorPosition(0);
        m_boxes.append(edit);
        grid->addWidget(labelFor(label, edit), at, 0);
        grid->addWidget(edit, at, 1);
        return edit;
    };
    addLine(0, tr("昵称："), "Text1", Column::Nickname);
    m_qq = addLine(1, tr("QQ号："), "Text2", Column::Qq);
    auto *remark = new QPlainTextEdit(text(Column::Remark), this);
    remark->setObjectName(QStringLiteral("Text3"));
    m_boxes.append(remark);
    remark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    remark->setTabChangesFocus(true);
    remark->setMinimumHeight(twips(1700));
    grid->addWidget(labelFor(tr("备注："), remark), 2, 0, Qt::AlignTop);
    grid->addWidget(remark, 2, 1, 1, 2);
    addLine(3, tr("分组："), "Text4", Column::Group);
    addLine(4, tr("收入："), "Text5", Column::Revenue);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setPixmap(QIcon(QStringLiteral(":/icons/chat.svg")).pixmap(twips(480), twips(480)));
    m_picture->setCursor(Qt::PointingHandCursor);
    m_picture->setToolTip(tr("与此QQ号聊天"));
    m_picture->setAccessibleName(m_picture->toolTip());
    m_picture->installEventFilter(this);
    grid->addWidget(m_picture, 1, 2);
    grid->setColumnMinimumWidth(1, twips(3900));
    grid->setSizeConstraint(QLayout::SetFixedSize);
    useMenuColour();
    adjustSize();
    platform::centreOnScreen(this);
}

void DetailWindow::useMenuColour()
{
    // Nothing typed here is stored: the boxes wear the menus' colours, not the white
    // of boxes whose text is kept (and the menus' text colour, readable on it).
    const QPalette menu = QApplication::palette("QMenu");
    for (QWidget *box : std::as_const(m_boxes)) {
        // Starts from the box's own palette, so roles other than Base and Text stay as they are.
        QPalette palette = box->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Base, menu.color(group, QPalette::Window));
            palette.setColor(group, QPalette::Text, menu.color(group, QPalette::WindowText));
        }
        box->setPalette(palette);
    }
}

void DetailWindow::changeEvent(QEvent *event)
{
    // The desktop's colours changed (another theme): follow them.
    if (event->type() == QEvent::ApplicationPaletteChange)
        useMenuColour();
    QDialog::changeEvent(event);
}

void DetailWindow::openChat()
{
    m_platform.shell.openUrl(services::chatLink(m_chatLinkHost, m_qq->text()));
}

bool DetailWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The button is not tested, so a click with any of them opens the chat; the event still goes
    // on afterwards.
    if (watched == m_picture && event->type() == QEvent::MouseButtonRelease)
        openChat();
    return QDialog::eventFilter(watched, event);
}

void DetailWindow::done(int result)
{
    QDialog::done(result);
    // The close box and Esc arrive here by way of reject(). Deletion waits for the event loop, so
    // code of this window that is still running can finish.
    deleteLater();
}

} // namespace entry
