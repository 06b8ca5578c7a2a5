// frmDetail: one customer whole, and a picture that opens a chat with them.
#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace platform {
struct Platform;
}
namespace reportlist {
class VisibleList;
}

namespace entry {

/**
 * Modeless. Filled from the visible list's current row when it is made, and only
 * then: it does not follow later selections. Typed text is never stored; the
 * QQ-number box is what the chat picture uses. Deletes itself once closed.
 */
class DetailWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailWindow)

public:
    DetailWindow(const reportlist::VisibleList &list, platform::Platform &platform, QString chatLinkHost,
                 QWidget *parent = nullptr);

    /// The chat picture: opens the chat link for the QQ-number box's text.
    void openChat();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void done(int result) override;

private:
    void useMenuColour();

    platform::Platform &m_platform;
    QString m_chatLinkHost;
    QLineEdit *m_qq = nullptr;
    QList<QWidget *> m_boxes; // Text1 to Text5
    QLabel *m_picture = nullptr;
};

} // namespace entry
