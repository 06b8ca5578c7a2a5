// The data file's own encoding, told in the status bar and changed on request.
#include "mainwin/EncodingNotice.h"

#include "platform/MessageBoxes.h"
#include "store/DataKeeper.h"

#include <QDir>

namespace mainwin {

EncodingNotice::EncodingNotice(store::DataKeeper &keeper, platform::MessageBoxes &messageBoxes, QWidget *parent)
    : QToolButton(parent)
    , m_keeper(keeper)
    , m_messageBoxes(messageBoxes)
{
    setObjectName(QStringLiteral("encodingNotice"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &EncodingNotice::choose);
    connect(&keeper, &store::DataKeeper::formatChanged, this, &EncodingNotice::refresh);
    refresh();
}

void EncodingNotice::refresh()
{
    const store::DataFormat &format = m_keeper.format();
    // A file in the configured encoding, or one whose mark merely confirms it (a
    // UTF-8 BOM where UTF-8 is set), is nothing to tell.
    const bool own = store::hasOwnEncoding(format);
    const QString encoding = store::encodingDescription(format.written(), format.bom);
    setText(tr("文件编码：%1").arg(encoding));
    setToolTip(tr("客户数据文件是 %1 编码的，程序照原样读写它。单击可改用 %2 保存。")
                   .arg(encoding, QString::fromLatin1(format.encoding)));
    setAccessibleName(text());
    setVisible(own);
}

void EncodingNotice::choose()
{
    // Read-only, no save will ever write the file in another encoding: the
    // notice would go as if it had.
    QString refused;
    if (!m_keeper.mayChange(&refused)) {
        m_messageBoxes.warning(window(), tr("客户数据文件的编码"), refused);
        return;
    }
    const store::DataFormat format = m_keeper.format();
    const QString own = store::encodingDescription(format.written(), format.bom);
    const QString configured = QString::fromLatin1(format.encoding);
    const QString why = format.bom
        ? tr("文件开头有 %1 的字节顺序标记（BOM）").arg(store::encodingDescription(format.written(), false))
        : tr("文件中的文字都是 %1 编码").arg(own);
    const QString text = tr("客户数据文件 %1 是 %2 编码的，不是 settings.ini 中设定的 %4。\n\n"
                            "%3，所以程序按 %2 读入，保存时也照原样用 %2 写回。\n\n"
                            "要改用 %4 保存吗？改用后，这个文件就和本程序平常保存的一样，状态栏里的这条提示也会消失。")
                             .arg(QDir::toNativeSeparators(m_keeper.location()), own, why, configured);
    const QMessageBox::StandardButton answer = m_messageBoxes.choose(
        window(), QMessageBox::Question, tr("客户数据文件的编码"), text,
        {{QMessageBox::Yes, tr("改用 %1 保存").arg(configured)}, {QMessageBox::No, tr("保持 %1").arg(own)}},
        QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    store::DataFormat chosen(format.encoding);
    m_keeper.setFormat(chosen);
    // Saved now, so that the file is what the user chose; a file that may not
    // be overwritten yet takes it at its first save.
    QString error;
    if (m_keeper.mayOverwrite() && !m_keeper.flush(&error))
        m_messageBoxes.warning(window(), tr("客户数据文件的编码"),
                               tr("没能用 %1 保存客户数据文件：%2\n\n以后的保存都会用 %1。").arg(configured, error));
}

} // namespace mainwin
