// The guard that puts a box back when Qt cut what came into it.
#include "platform/WholeLines.h"

#include "platform/MessageBoxes.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>

namespace platform {

namespace {

/// Remembers the box's last whole text; when Qt cuts an insertion at the limit
/// (it says so with inputRejected(), right after inserting what fitted and before
/// telling of the change), the box is given that text back and the user is told.
class WholeLineGuard final : public QObject
{
public:
    WholeLineGuard(QLineEdit *box, MessageBoxes &boxes)
        : QObject(box)
        , m_box(box)
        , m_boxes(boxes)
        , m_before(box->text())
    {
        setObjectName(QStringLiteral("wholeLineGuard"));
        connect(box, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (!m_refusing)
                m_before = text;
        });
        connect(box, &QLineEdit::inputRejected, this, &WholeLineGuard::refuse);
    }

private:
    void refuse()
    {
        // A validator's or a mask's refusal leaves the text short of the limit.
        if (m_refusing || m_box->text().size() < m_box->maxLength())
            return;
        m_refusing = true;
        // After the box has finished its change: restoring the text from within
        // it would pull the text from under the box's own hands.
        QMetaObject::invokeMethod(
            this,
            [this]() {
                m_box->setText(m_before);
                m_refusing = false;
                const QLocale chinese(QLocale::Chinese, QLocale::China);
                m_boxes.warning(m_box->window(), applicationTitle(),
                                QCoreApplication::translate("platform",
                                                            "文字太长：这一栏最多能放 %1 个字符。这次粘贴或输入的文字"
                                                            "超出了这个长度，没有放进去，框里的内容保持原样。")
                                    .arg(chinese.toString(kMaxBoxChars)));
            },
            Qt::QueuedConnection);
    }

    QLineEdit *m_box;
    MessageBoxes &m_boxes;
    QString m_before; // shares the box's text: no copy is made
    bool m_refusing = false;
};

} // namespace

void takeWholeLine(QLineEdit *box, MessageBoxes &boxes)
{
    if (box->findChild<QObject *>(QStringLiteral("wholeLineGuard"), Qt::FindDirectChildrenOnly))
        return; // guarded already
    box->setMaxLength(kMaxBoxChars);
    new WholeLineGuard(box, boxes);
}

void takeWholeLines(QWidget *window, MessageBoxes &boxes)
{
    for (QLineEdit *box : window->findChildren<QLineEdit *>())
        if (!qobject_cast<QAbstractSpinBox *>(box->parentWidget()))
            takeWholeLine(box, boxes);
}

} // namespace platform
