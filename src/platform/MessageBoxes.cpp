// Message boxes shown with QMessageBox.
#include "platform/MessageBoxes.h"

#include <QAbstractButton>
#include <QRegularExpression>

namespace platform {

QString standardButtonText(QMessageBox::StandardButton button)
{
    QMessageBox box;
    box.setStandardButtons(button);
    QString text = box.button(button)->text();
    // "&&" stands for one "&"; a lone "&" marks the shortcut.
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    // Translations put the shortcut after the word, as in "重试(R)".
    static const QRegularExpression shortcut(QStringLiteral("\\(\\w\\)$"));
    return text.remove(shortcut).trimmed();
}

QMessageBox::StandardButton QtMessageBoxes::show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                 const QString &text, QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // Paths and addresses in a box can be selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton QtMessageBoxes::choose(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                   const QString &text, const Captions &buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    return chooseWithDetails(parent, icon, title, text, {}, buttons, defaultButton);
}

QMessageBox::StandardButton QtMessageBoxes::chooseWithDetails(QWidget *parent, QMessageBox::Icon icon,
                                                              const QString &title, const QString &text,
                                                              const QString &details, const Captions &buttons,
                                                              QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    if (!details.isEmpty())
        box.setDetailedText(details);
    for (const auto &[button, caption] : buttons) {
        box.addButton(button);
        box.button(button)->setText(caption);
    }
    box.setDefaultButton(defaultButton);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace platform
