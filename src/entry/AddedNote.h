// The line an add dialog shows once a customer is in: "已添加：昵称（QQ号）".
#pragma once

#include <QLabel>

namespace entry {

/**
 * One line of plain text (a nickname is never read as markup), as wide as the
 * dialog lets it be: a long nickname is cut with "…" and never widens the
 * dialog; the line's height is kept while it is empty, so the dialog does not
 * jump when it appears.
 */
class AddedNote final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddedNote)

public:
    explicit AddedNote(QWidget *parent = nullptr);

    void showCustomer(const QString &nickname, const QString &qq);
    void clearNote();
    /// The whole line, however much of it there is room for.
    QString fullText() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    QString m_text;
};

} // namespace entry
