// frmFind.
#include "find/FindDialog.h"

#include "platform/Modeless.h"
#include "platform/Twips.h"
#include "platform/WholeLines.h"
#include "platform/Widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace find {

FindDialog::FindDialog(platform::MessageBoxes &boxes, QWidget *parent)
    : QDialog(parent)
{
    using platform::twips;
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(tr("查找"));
    // CustomizeWindowHint turns off the default title bar hints, so only the title and the close
    // button named here are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_keyword = new QLineEdit(this);
    m_keyword->setObjectName(QStringLiteral("Text1"));
    platform::takeWholeLine(m_keyword, boxes); // a keyword cut short would find other customers
    m_keyword->setMinimumWidth(twips(3375));
    m_keyword->setPlaceholderText(tr("昵称、QQ号码、备注、分组或收入中的文字"));
    platform::setSpokenName(m_keyword, tr("关键词"));
    auto *search = new QPushButton(tr("查找"), this);
    search->setObjectName(QStringLiteral("Command1"));
    search->setFont(platform::songFont(9));
    search->setDefault(true); // Enter in the box searches, as the button does

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(twips(240), twips(240), twips(225), twips(240));
    row->addWidget(m_keyword);
    row->addWidget(search);
    // The window keeps to the layout's size hint, so the user cannot resize it.
    row->setSizeConstraint(QLayout::SetFixedSize);

    // The text is read at the click and goes out untrimmed, even when empty.
    connect(search, &QPushButton::clicked, this, [this]() { Q_EMIT searchRequested(m_keyword->text()); });
    // Sizing comes first so that the window is centred at its final size.
    adjustSize();
    platform::centreOnScreen(this);
}

QString FindDialog::keyword() const
{
    return m_keyword->text();
}

// Esc and the title bar's close button also arrive here, through reject(). deleteLater waits for
// the event loop, so handlers still running on the dialog can finish; the dialog must therefore be
// created with new.
void FindDialog::done(int result)
{
    QDialog::done(result);
    deleteLater();
}

} // namespace find
