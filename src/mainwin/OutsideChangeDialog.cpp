// frmOutsideChange: another program changed data.xls while the program ran; the user chooses.
#include "mainwin/OutsideChangeDialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace mainwin {

namespace {

constexpr int kTextWidth = 420;
/// The title bar, the margins and the row of buttons: the height around the text.
constexpr int kAroundText = 130;

/// A scroll area as large as describe() makes it least: its text's width and
/// height, not a guess from the label's own.
class TextScroll final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override { return minimumSize(); }
};

} // namespace

OutsideChangeDialog::OutsideChangeDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOutsideChange"));
    setWindowTitle(tr("数据文件已被别的程序修改"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    // The text scrolls where the screen is lower than it (a scale of 3), rather
    // than run under the buttons.
    m_scroll = new TextScroll(this);
    m_scroll->setObjectName(QStringLiteral("scrOutsideChange"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("lblOutsideChange"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop); // beside the sign, as a box's text
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_scroll->setWidget(m_text);
    m_scroll->setMinimumWidth(kTextWidth);
    top->addWidget(m_scroll, 1);
    layout->addLayout(top);

    auto *buttons = new QDialogButtonBox(this);
    auto add = [&](const QString &text, const char *name, const QString &tip, Choice choice) {
        QPushButton *b = buttons->addButton(text, QDialogButtonBox::ActionRole);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, choice] { Q_EMIT chosen(choice); });
        return b;
    };
    m_merge
        = add(tr("合并进来"), "cmdMerge",
              tr("把外部文件中新增和改动的客户按 QQ 号码并入本程序的客户（一步，可以撤销），然后保存"), Choice::Merge);
    m_takeOutside
        = add(tr("用外部的版本"), "cmdTakeOutside",
              tr("改用外部的文件；本程序现在的客户先存为“替换前”历史版本（也可以撤销）"), Choice::TakeOutside);
    m_keepMine = add(tr("保留我的"), "cmdKeepMine",
                     tr("用本程序的客户覆盖外部的文件；外部的文件先存为“外部修改”历史版本"), Choice::KeepMine);
    m_later = buttons->addButton(tr("稍后再说"), QDialogButtonBox::RejectRole);
    m_later->setObjectName(QStringLiteral("cmdLater"));
    m_later->setToolTip(tr("暂不决定：自动保存继续暂停，单击状态栏中的红字可以再打开这个窗口"));
    m_later->setDefault(true); // a stray Enter writes over nothing
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void OutsideChangeDialog::describe(const QString &text, bool readable)
{
    m_text->setText(text);
    // A wrapped text's height depends on its width, which the dialog's size does
    // not ask for: the text's height at the width it has (its least before it is
    // shown) is the scroll area's, as far as the screen has room, so that
    // adjustSize() shows the whole text, longer or shorter.
    const int width = isVisible() ? m_scroll->viewport()->width() : kTextWidth;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() - kAroundText : QWIDGETSIZE_MAX;
    const int height = m_text->heightForWidth(width);
    m_scroll->setMinimumHeight(std::clamp(height, 0, std::max(room, 60)));
    // A Tab stop only where there is something to scroll with the keys.
    m_scroll->setFocusPolicy(height > m_scroll->minimumHeight() ? Qt::StrongFocus : Qt::NoFocus);
    m_text->resize(width, height); // now, not once the scroll area hears of it
    layout()->activate(); // the new least height taken before the size
    m_merge->setEnabled(readable);
    m_takeOutside->setEnabled(readable);
    // The dialog comes up by itself over a window the user types in: the keyboard
    // is on the choice that does nothing, so that a space bar pressed without
    // looking merges, takes or writes over no file. Tab goes on to the others.
    m_later->setFocus();
    adjustSize();
}

QString OutsideChangeDialog::text() const
{
    return m_text->text();
}

} // namespace mainwin
