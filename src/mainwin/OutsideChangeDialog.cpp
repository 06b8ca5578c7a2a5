// frmOutsideChange: another program changed data.xls while the program ran; the user chooses.
#include "mainwin/OutsideChangeDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace mainwin {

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
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("lblOutsideChange"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setMinimumWidth(420);
    top->addWidget(m_text, 1);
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
    m_merge = add(tr("合并进来"), "cmdMerge", tr("把外部文件中新增和改动的客户按 QQ 号码并入本程序的客户（一步，可以撤销），然后保存"),
                  Choice::Merge);
    m_takeOutside = add(tr("用外部的版本"), "cmdTakeOutside",
                        tr("改用外部的文件；本程序现在的客户先存为“替换前”历史版本（也可以撤销）"), Choice::TakeOutside);
    m_keepMine = add(tr("保留我的"), "cmdKeepMine", tr("用本程序的客户覆盖外部的文件；外部的文件先存为“外部修改”历史版本"),
                     Choice::KeepMine);
    m_later = buttons->addButton(tr("稍后再说"), QDialogButtonBox::RejectRole);
    m_later->setObjectName(QStringLiteral("cmdLater"));
    m_later->setToolTip(tr("暂不决定：自动保存继续暂停，点状态栏中的红字可以再打开这个窗口"));
    m_later->setDefault(true); // a stray Enter writes over nothing
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void OutsideChangeDialog::describe(const QString &text, bool readable)
{
    m_text->setText(text);
    m_merge->setEnabled(readable);
    m_takeOutside->setEnabled(readable);
    // The dialog comes up by itself after an edit, while the user may be typing:
    // the keyboard starts on 稍后再说, so a space meant for the list chooses nothing.
    m_later->setFocus();
    adjustSize();
}

QString OutsideChangeDialog::text() const
{
    return m_text->text();
}

} // namespace mainwin
