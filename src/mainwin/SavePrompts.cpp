// What the saves ask and tell the user: the load's report, an unread file's overwrite, a failed save.
#include "mainwin/SavePrompts.h"

#include "mainwin/Log.h"
#include "mainwin/OutsideChanges.h"
#include "platform/MessageBoxes.h"
#include "platform/Platform.h"
#include "store/ChangeKeeper.h"
#include "store/CustomerTable.h"
#include "store/DataDirectory.h"
#include "store/DataFile.h"
#include "store/DataKeeper.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

#include <new>

namespace mainwin {

SavePrompts::SavePrompts(store::CustomerTable &table, store::ChangeKeeper &keeper, OutsideChanges &outside,
                         platform::Platform &platform, QByteArray encoding, QString dataDirectory, QMainWindow &window)
    : m_table(table)
    , m_keeper(keeper)
    , m_dataKeeper(qobject_cast<store::DataKeeper *>(&keeper))
    , m_outside(outside)
    , m_platform(platform)
    , m_encoding(std::move(encoding))
    , m_dataDirectory(std::move(dataDirectory))
    , m_dataFile(QDir(m_dataDirectory).filePath(QLatin1String(store::kDataFileName)))
    , m_window(window)
{ }

void SavePrompts::tellOpen(const store::OpenReport &report)
{
    const QString file = QDir::toNativeSeparators(m_dataFile);
    if (m_dataKeeper->isReadOnly()) {
        // One box, whatever else the load found: nothing is written here, ever.
        QString text = tr("客户数据文件以只读方式打开：\n%1\n\n%2\n\n"
                          "可以查看、查找、统计和导出客户，不能修改；程序不会在这个目录中写入任何文件。")
                           .arg(file, m_dataKeeper->readOnlyReason());
        if (!report.load.ok())
            text += tr("\n\n这个文件也无法读取（%1），列表是空的。").arg(report.load.error);
        else if (report.load.droppedText())
            text += tr("\n\n文件中有些内容没能显示（不符合 %1 编码的字节显示为“\uFFFD”，或一行多于 11 个单元格），"
                       "它们留在原文件中。")
                        .arg(QString::fromLatin1(m_encoding));
        m_platform.messageBoxes.warning(&m_window, platform::applicationTitle(), text);
        return;
    }
    if (!report.load.ok()) {
        // Keep going with an empty list, but never overwrite the file unasked.
        m_platform.messageBoxes.warning(&m_window, platform::applicationTitle(),
                                        tr("无法读取客户数据文件：\n%1\n\n原因：%2\n\n"
                                           "程序将以空的客户列表启动。保存前会先询问，以免覆盖原文件。")
                                            .arg(file, report.load.error));
        return;
    }
    if (!report.load.droppedText())
        return;
    // What the table cannot hold is named, and where the file as it was is kept.
    QStringList what;
    if (report.load.invalidBytes)
        what << tr("有不符合 %1 编码的字节，它们显示为“\uFFFD”，保存时也会这样写入。")
                    .arg(store::encodingDescription(m_dataKeeper->format().written(), m_dataKeeper->format().bom));
    if (report.load.rowsCut > 0)
        what << tr("有 %1 行多于 11 个单元格，多出的部分没有读入，保存时不会写回。").arg(report.load.rowsCut);
    QString text = tr("客户数据文件 %1 中：\n").arg(file) + what.join(QLatin1Char('\n'));
    if (report.originalCopy.isEmpty())
        text += tr("\n\n无法另存原文件（%1），保存前会先询问，以免覆盖原文件。").arg(report.copyError);
    else if (report.copyReused)
        text += tr("\n\n原文件的副本以前已经保存为：\n%1").arg(QDir::toNativeSeparators(report.originalCopy));
    else
        text += tr("\n\n原文件已原样另存为：\n%1").arg(QDir::toNativeSeparators(report.originalCopy));
    m_platform.messageBoxes.warning(&m_window, platform::applicationTitle(), text);
}

bool SavePrompts::mayWriteUnreadFile()
{
    if (!m_dataKeeper || m_dataKeeper->mayOverwrite())
        return true; // the server keeps each change as it is made
    if (m_dataKeeper->isReadOnly())
        return false; // nothing to write, nobody to ask: opened read-only
    if (!m_dataKeeper->hasUnsavedChanges())
        return false; // the file still holds all it held: nothing to write, nothing to ask
    if (!m_platform.messageBoxes.confirm(
            &m_window, tr("提示"),
            tr("启动时没有完整读入客户数据文件：\n%1\n\n保存将用当前的 %2 条记录覆盖它。是否保存？")
                .arg(QDir::toNativeSeparators(m_dataFile))
                .arg(m_table.rowCount())))
        return false;
    m_dataKeeper->allowOverwrite();
    return true;
}

QString SavePrompts::failureText(const QString &error) const
{
    if (!m_dataKeeper)
        return tr("无法保存客户资料到%1：\n%2").arg(m_keeper.location(), error);
    return dataFileSaveFailure(m_dataFile, error);
}

void SavePrompts::saveOrTell(const QString &more)
{
    QString error;
    if (!mayWriteUnreadFile() || m_keeper.flush(&error))
        return;
    // Another program's change is settled first; put off, what follows goes on
    // with the file as it is.
    if (m_dataKeeper && m_dataKeeper->outsideChanged())
        m_outside.settleNow();
    else
        m_platform.messageBoxes.warning(&m_window, platform::applicationTitle(), failureText(error) + more);
}

bool SavePrompts::saveWithRetry()
{
    for (;;) {
        // Another program's change to the file: the user chooses, or this run's
        // table goes beside it; a copy that cannot be written is asked about as
        // a failed save is, never dropped with the program's end.
        QString error;
        QString failure;
        if (m_dataKeeper && m_dataKeeper->outsideChanged() && !m_outside.settleNow()) {
            if (m_outside.setAsideAtExit(&error))
                return true;
            failure
                = tr("客户数据文件 %1 被别的程序修改过，没有覆盖它；本次的客户资料也没能另存到它旁边。\n\n原因：%2\n")
                      .arg(QDir::toNativeSeparators(m_dataFile), error);
        } else if (m_keeper.flush(&error)) {
            return true;
        } else if (m_dataKeeper && m_dataKeeper->outsideChanged()) {
            continue;
        } else {
            failure = failureText(error);
        }
        // The buttons are named as the box shows them.
        const auto answer = m_platform.messageBoxes.show(
            &m_window, QMessageBox::Critical, platform::applicationTitle(),
            failure
                + tr("\n请解决问题后点“%1”；点“%2”则不保存直接退出，尚未保存的修改将会丢失。")
                      .arg(platform::standardButtonText(QMessageBox::Retry),
                           platform::standardButtonText(QMessageBox::Discard)),
            QMessageBox::Retry | QMessageBox::Discard, QMessageBox::Retry);
        if (answer != QMessageBox::Retry)
            return false;
    }
}

bool SavePrompts::saveUnasked()
{
    QString aside;
    QString error;
    const bool kept
        = m_dataKeeper ? m_dataKeeper->flushOrSetAside(m_platform.clock.now(), &aside, &error) : m_keeper.flush(&error);
    // Nobody to ask: the terminal or the session's log is the one place to say it.
    if (!aside.isEmpty())
        qCWarning(lcMainwin,
                  "The data file may not be overwritten (not read whole at start, or changed by another program);"
                  " the customers went beside it: %s",
                  qPrintable(aside));
    else if (!kept)
        qCWarning(lcMainwin, "The customers could not be saved at the end of the session: %s", qPrintable(error));
    return kept;
}

void SavePrompts::tellOutOfMemory()
{
    QString aside;
    QString error;
    bool kept = true;
    if (m_dataKeeper) {
        m_dataKeeper->setAutosave(false);
        kept = m_dataKeeper->setAside(m_platform.clock.now(), &aside, &error);
    }
    QString text = m_dataKeeper
        ? tr("内存不足，程序无法继续运行，将会关闭。\n\n客户数据文件保存着最后一次保存的内容：\n%1")
              .arg(QDir::toNativeSeparators(m_keeper.location()))
        : tr("内存不足，程序无法继续运行，将会关闭。\n\n已经保存到%1的修改不会丢失。").arg(m_keeper.location());
    if (!aside.isEmpty())
        text += tr("\n\n此后的修改另存为：\n%1").arg(QDir::toNativeSeparators(aside));
    else if (!kept)
        text += tr("\n\n此后的修改没能另存：%1").arg(error);
    try {
        m_platform.messageBoxes.warning(&m_window, platform::applicationTitle(), text);
    } catch (const std::bad_alloc &) {
        // Not even the box: said on the terminal already.
    }
}

bool SavePrompts::exportTable()
{
    const QString directory = store::documentsOrDataFolder(m_dataDirectory);
    const QString path = m_platform.fileDialogs.saveFileName(
        &m_window, tr("导出为 data.xls"), QDir(directory).filePath(QLatin1String(store::kDataFileName)),
        tr("客户数据文件 (*.xls);;所有文件 (*)"));
    if (path.isEmpty())
        return false;
    // The data file this copy keeps is written by its keeper only, one save at a time.
    if (m_dataKeeper && QFileInfo(path) == QFileInfo(m_dataFile))
        return saveWithRetry();
    QString error;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = store::SaveDataFile(m_table, path, store::DataFormat(m_encoding), &error);
    QGuiApplication::restoreOverrideCursor();
    if (!saved) {
        m_platform.messageBoxes.warning(
            &m_window, platform::applicationTitle(),
            tr("无法导出到文件：\n%1\n\n原因：%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    m_window.statusBar()->showMessage(
        tr("已导出 %1 位客户到 %2").arg(m_table.rowCount()).arg(QDir::toNativeSeparators(path)), 5000);
    return true;
}

} // namespace mainwin
