// "文件编码：UTF-8（带 BOM）": the status bar's word that data.xls keeps an encoding of its own.
#pragma once

#include <QToolButton>

namespace platform {
class MessageBoxes;
}
namespace store {
class DataKeeper;
}

namespace mainwin {

/**
 * Shown while the data file is read and written in another encoding than the
 * one settings.ini names (a byte order mark or its bytes said so). A click
 * tells which and why, and offers to save it in the configured encoding from
 * now on: chosen, the file is saved so at once, and the notice goes.
 */
class EncodingNotice final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EncodingNotice)

public:
    EncodingNotice(store::DataKeeper &keeper, platform::MessageBoxes &messageBoxes, QWidget *parent = nullptr);

    /// The question a click asks.
    void choose();

private:
    void refresh();

    store::DataKeeper &m_keeper;
    platform::MessageBoxes &m_messageBoxes;
};

} // namespace mainwin
