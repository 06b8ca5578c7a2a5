// Message boxes: every box the program shows goes through here.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <utility>

class QWidget;

namespace platform {

/// The program's title: the main window's caption, and the title of every message
/// box that names no other.
QString applicationTitle();

/// The caption a box gives one of its standard buttons ("重试", "丢弃" in Chinese),
/// without its shortcut mark: a text that names a button names it as it is shown.
QString standardButtonText(QMessageBox::StandardButton button);

class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;

    /// Shows a modal box and returns the button the user chose.
    virtual QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                             const QString &text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
        = 0;

    /// A box whose buttons carry captions of the program's own ("只读打开本地副本"),
    /// each standing for a standard button, which is what the user's choice returns.
    using Captions = QList<std::pair<QMessageBox::StandardButton, QString>>;
    virtual QMessageBox::StandardButton choose(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                               const QString &text, const Captions &buttons,
                                               QMessageBox::StandardButton defaultButton)
    {
        QMessageBox::StandardButtons all;
        for (const auto &[button, caption] : buttons)
            all |= button;
        return show(parent, icon, title, text, all, defaultButton);
    }

    /// choose(), with `details` (another program's own words, for whoever helps
    /// the user) behind the box's 显示详情 button rather than in its text.
    virtual QMessageBox::StandardButton chooseWithDetails(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                          const QString &text, const QString &details,
                                                          const Captions &buttons,
                                                          QMessageBox::StandardButton defaultButton)
    {
        return choose(parent, icon, title, details.isEmpty() ? text : text + QStringLiteral("\n\n") + details, buttons,
                      defaultButton);
    }

    void information(QWidget *parent, const QString &title, const QString &text)
    {
        show(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
    }
    void warning(QWidget *parent, const QString &title, const QString &text)
    {
        show(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
    }
    /// A plain box with an OK button.
    void message(QWidget *parent, const QString &title, const QString &text)
    {
        show(parent, QMessageBox::NoIcon, title, text, QMessageBox::Ok, QMessageBox::Ok);
    }
    /// Yes and No; only Yes goes on.
    bool confirm(QWidget *parent, const QString &title, const QString &text)
    {
        return show(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    }
};

class QtMessageBoxes final : public MessageBoxes
{
public:
    QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override;
    QMessageBox::StandardButton choose(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                       const QString &text, const Captions &buttons,
                                       QMessageBox::StandardButton defaultButton) override;
    QMessageBox::StandardButton chooseWithDetails(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                  const QString &text, const QString &details, const Captions &buttons,
                                                  QMessageBox::StandardButton defaultButton) override;
};

} // namespace platform
