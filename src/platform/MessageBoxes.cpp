// Message boxes shown with QMessageBox.
#include "platform/MessageBoxes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

namespace platform {

QString applicationTitle()
{
    return QCoreApplication::translate("platform", "澜栖QQ客户管理系统");
}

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

namespace {

/// The caption of a box's details button as Qt shows it ("显示详情"), without its dots.
QString detailsButtonText()
{
    QString text = QCoreApplication::translate("QMessageBox", "Show Details...");
    while (text.endsWith(u'.') || text.endsWith(u'\u2026'))
        text.chop(1);
    return text.trimmed();
}

/// Puts `text` in `box`, as much of it as the screen has room for: a box grows
/// with its text and cannot be made smaller than it, so a text too long for the
/// screen (a long list of names, a long path) shows its beginning, and the whole
/// of it in the part that opens with the details button, which scrolls. The box
/// keeps room for that part below it: opened, it still fits the screen.
void setFittingText(QMessageBox &box, const QString &text)
{
    const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const QFontMetrics metrics(box.font());
    const int lineHeight = std::max(1, metrics.lineSpacing());
    // About the width a box's text takes before it wraps.
    const int perLine = std::max(8, 420 / std::max(1, metrics.horizontalAdvance(QChar(0x4E2D))));
    // The box's title, icon and buttons, the details part (a hundred pixels and
    // its margins) and the lines that say where the rest is take about 300
    // pixels; the text takes at most half the screen.
    const int height = screen ? screen->availableGeometry().height() : 0;
    const int roomLines = height > 0 ? std::max(3, std::min(height - 300, height / 2) / lineHeight) : 20;
    int lines = 0;
    qsizetype cut = -1;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        lines += 1 + int((end - start) / perLine);
        if (lines > roomLines && cut < 0)
            cut = start + std::max<qsizetype>(0, std::min<qsizetype>(end - start, perLine * 2));
        start = end + 1;
    }
    if (cut < 0) {
        box.setText(text);
        return;
    }
    box.setText(text.left(std::max<qsizetype>(cut, 1))
                + QCoreApplication::translate("platform", "……\n\n（全文见“%1”。）").arg(detailsButtonText()));
    box.setDetailedText(text);
}

} // namespace

QMessageBox::StandardButton QtMessageBoxes::show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                 const QString &text, QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, QString(), buttons, parent);
    setFittingText(box, text);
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
    QMessageBox box(icon, title, QString(), QMessageBox::NoButton, parent);
    setFittingText(box, text);
    // A text too tall for the screen is whole in the details already; the
    // reason behind it comes after it there.
    if (!details.isEmpty())
        box.setDetailedText(box.detailedText().isEmpty() ? details
                                                         : box.detailedText() + QStringLiteral("\n\n") + details);
    for (const auto &[button, caption] : buttons) {
        box.addButton(button);
        box.button(button)->setText(caption);
    }
    box.setDefaultButton(defaultButton);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace platform
