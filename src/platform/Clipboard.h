// The system clipboard: text and pictures.
#pragma once

#include <QImage>
#include <QString>

namespace platform {

// Puts the clipboard behind an abstract interface, which the Platform struct holds by reference,
// so that another implementation can take the place of the QGuiApplication one.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
    virtual void setImage(const QImage &image) = 0;
};

class SystemClipboard final : public Clipboard
{
public:
    QString text() const override;
    void setText(const QString &text) override;
    void setImage(const QImage &image) override;
};

} // namespace platform
