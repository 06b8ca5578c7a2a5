// frmFind: the keyword box and its button.
#pragma once

#include <QDialog>

class QLineEdit;

namespace platform {
class MessageBoxes;
}

namespace find {

/// Modeless. "查找" and Enter in the box ask for a search with the box's text;
/// the main window runs it. The dialog deletes itself once closed. A keyword too
/// long for the box is refused through `boxes`.
class FindDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindDialog)

public:
    explicit FindDialog(platform::MessageBoxes &boxes, QWidget *parent = nullptr);

    QString keyword() const;

Q_SIGNALS:
    void searchRequested(const QString &keyword);

protected:
    void done(int result) override;

private:
    QLineEdit *m_keyword = nullptr;
};

} // namespace find
