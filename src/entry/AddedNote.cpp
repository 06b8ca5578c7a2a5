// The "已添加" line of the add dialogs.
#include "entry/AddedNote.h"

#include <QResizeEvent>

namespace entry {

// Keeps the whole line in m_text and displays only what fits, so each resize cuts afresh from the
// full text, not from an already shortened one.
AddedNote::AddedNote(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("lblAdded"));
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumHeight(fontMetrics().height());
}

void AddedNote::showCustomer(const QString &nickname, const QString &qq)
{
    m_text = tr("已添加：%1（%2）").arg(nickname, qq);
    setToolTip(m_text);
    fit();
}

void AddedNote::clearNote()
{
    m_text.clear();
    setToolTip(QString());
    clear();
}

void AddedNote::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void AddedNote::fit()
{
    const int room = contentsRect().width();
    // Without any width yet the full text is set; the next resize cuts it.
    setText(room > 0 ? fontMetrics().elidedText(m_text, Qt::ElideRight, room) : m_text);
}

} // namespace entry
