// The export command: save dialog, progress dialog, message boxes.
#include "export/ExportCommand.h"

#include "export/CsvWriter.h"
#include "export/XlsxWriter.h"
#include "platform/Platform.h"
#include "reportlist/VisibleList.h"
#include "store/Threads.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>

#include <algorithm>
#include <memory>

namespace exporting {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("exporting", text);
}

/// A modal progress dialog that appears when the writing takes longer than a
/// moment. Its Cancel stops the writing; while the last step runs on a thread of
/// its own, the dialog stays up until that step ends.
class DialogProgress final : public Progress
{
public:
    DialogProgress(QWidget *parent, const QString &label, qsizetype total, int delay)
        : m_dialog(label, tr("取消"), 0, int(std::max<qsizetype>(total, 1)), parent)
    {
        m_dialog.setObjectName(QStringLiteral("exportProgress"));
        m_dialog.setWindowTitle(platform::applicationTitle());
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(delay);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        // Cancel only asks: the dialog stays until the writer has stopped.
        QObject::disconnect(&m_dialog, &QProgressDialog::canceled, &m_dialog, nullptr);
        QObject::connect(&m_dialog, &QProgressDialog::canceled, &m_dialog, [this]() {
            m_cancelled = true;
            m_dialog.setLabelText(tr("正在取消…"));
        });
        m_dialog.setValue(0);
    }

    bool rowsWritten(qsizetype done, qsizetype) override
    {
        m_dialog.setValue(int(done)); // lets the dialog paint and take the Cancel
        return !m_cancelled;
    }

    bool finishing(const std::function<void()> &work) override
    {
        if (!m_cancelled)
            m_dialog.setLabelText(tr("正在生成文件…"));
        m_dialog.setRange(0, 0); // no steps to show: a busy bar
        QEventLoop loop;
        store::WorkThread thread(work);
        QObject::connect(&thread, &store::WorkThread::done, &loop, &QEventLoop::quit);
        thread.startOrRunHere();
        loop.exec();
        thread.wait();
        return !m_cancelled;
    }

private:
    QProgressDialog m_dialog;
    bool m_cancelled = false;
};

QString withSuffix(const QString &path, Format format)
{
    const QString suffix = format == Format::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
    if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0)
        return path;
    return path + u'.' + suffix;
}

} // namespace

QString chooseExportFile(QWidget *parent, const reportlist::VisibleList &list, platform::Platform &platform,
                         const ExportRequest &request)
{
    const bool xlsx = request.format == Format::Xlsx;
    const QString title = platform::applicationTitle();
    // Refused before a file is asked for.
    if (xlsx) {
        if (const QString refusal = tooManyRowsText(list.rowCount()); !refusal.isEmpty()) {
            platform.messageBoxes.warning(parent, title, refusal);
            return {};
        }
    }

    const QString chosen = platform.fileDialogs.saveFileName(
        parent, xlsx ? tr("导出为Excel") : tr("导出为CSV"), withSuffix(request.suggestedPath, request.format),
        xlsx ? tr("Excel 工作簿 (*.xlsx)") : tr("CSV 文件 (*.csv)"));
    if (chosen.isEmpty())
        return {};
    // The dialog asked about the name as typed; a suffix added here makes another
    // name, which is asked about here.
    const QString path = withSuffix(chosen, request.format);
    if (path != chosen && QFileInfo::exists(path)
        && !platform.messageBoxes.confirm(parent, title,
                                          tr("文件“%1”已存在。\n要替换它吗？").arg(QDir::toNativeSeparators(path))))
        return {};
    return path;
}

bool writeExportFile(QWidget *parent, const reportlist::VisibleList &list, platform::Platform &platform,
                     const ExportRequest &request, const QString &path)
{
    const qsizetype rows = list.rowCount();
    Outcome outcome;
    {
        DialogProgress progress(parent, tr("正在导出 %1 条记录到\n%2").arg(rows).arg(QDir::toNativeSeparators(path)),
                                rows, request.progressDelay);
        outcome = request.format == Format::Xlsx ? writeXlsx(list, path, request.sheetName, &progress)
                                                 : writeCsv(list, path, &progress);
    }
    if (outcome.status == Outcome::Status::Failed)
        platform.messageBoxes.warning(parent, platform::applicationTitle(),
                                      tr("无法导出到文件：\n%1\n\n原因：%2\n\n没有生成该文件；已有的同名文件保持不变。")
                                          .arg(QDir::toNativeSeparators(path), outcome.error));
    return outcome.ok();
}

} // namespace exporting
