// The openers of frmMain's other windows and what each window is connected to.
#include "mainwin/WindowHub.h"

#include "entry/AddDialog.h"
#include "entry/DetailWindow.h"
#include "entry/QuickAddDialog.h"
#include "fileerrors/FileErrors.h"
#include "find/FindDialog.h"
#include "history/VersionKeeper.h"
#include "mainwin/AboutDialog.h"
#include "mainwin/HelpWindow.h"
#include "mainwin/HistoryWindow.h"
#include "mainwin/TeamConnectDialog.h"
#include "platform/Modeless.h"
#include "platform/OpenAddress.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "platform/WholeLines.h"
#include "remind/ReminderEditor.h"
#include "remind/ReminderRows.h"
#include "remind/TodayWindow.h"
#include "reportlist/TableRowList.h"
#include "reportlist/VisibleList.h"
#include "services/MailRecipients.h"
#include "services/SendMailWindow.h"
#include "services/UploadDataWindow.h"
#include "stats/StatsWindow.h"
#include "store/DataDirectory.h"
#include "store/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>
#include <QWidget>

#include <cerrno>

namespace mainwin {

namespace {

// Opens the program's secondary windows over the main window and passes on what they report. Most
// openers hand platform::openModeless() a QPointer slot and a factory; the factory makes the
// window and connects its signals to the hub's own, which the main window listens to. Openers of
// windows that edit customers ask m_mayChange first and return null when it refuses. The windows
// share the table, the visible list, the platform services and the settings, all held by
// reference. setVersions() and setStatsScope() have to be called before the windows that use their
// values are opened.
QString title()
{
    return platform::applicationTitle();
}

} // namespace

// The hub is a QObject child of `window` and is deleted with it. The table, list, platform and
// settings are kept as references, so they have to stay valid for as long as the hub or a window
// made from them uses them.
WindowHub::WindowHub(store::CustomerTable &table, reportlist::VisibleList &rows, platform::Platform &platform,
                     const store::AppSettings &settings, QString dataDirectory, std::function<bool()> mayChange,
                     QWidget &window)
    : QObject(&window)
    , m_table(table)
    , m_rows(rows)
    , m_platform(platform)
    , m_settings(settings)
    , m_dataDirectory(std::move(dataDirectory))
    , m_mayChange(std::move(mayChange))
    , m_window(window)
    , m_openSheet(importing::openSheet)
{
    setObjectName(QStringLiteral("windowHub"));
    m_reminderRows = new remind::ReminderRows(m_table, this);
}

// Nothing is deleted by hand: the opened windows are children of m_window, and m_reminderRows is a
// child of the hub.
WindowHub::~WindowHub() = default;

entry::AddDialog *WindowHub::openAddDialog()
{
    if (!m_mayChange())
        return nullptr;
    // The connections are made inside the factory, which runs only when a window is made. Made
    // after openModeless() instead, they would be added again at each opening, and one added
    // customer would be announced several times.
    return platform::openModeless(m_addDialog, [this]() {
        const QString history = QDir(m_dataDirectory).filePath(QStringLiteral("qqhao.ini"));
        auto *dialog = new entry::AddDialog(m_table, m_platform, m_settings, history, m_historyProblems, &m_window);
        connect(dialog, &entry::AddDialog::figuresChanged, this,
                [this]() { Q_EMIT panelsEvent(StatusPanels::Event::CustomerAdded); });
        connect(dialog, &entry::AddDialog::customerAdded, this, &WindowHub::customerAdded);
        return dialog;
    });
}

entry::QuickAddDialog *WindowHub::openQuickAdd()
{
    if (!m_mayChange())
        return nullptr;
    return platform::openModeless(m_quickAdd, [this]() {
        auto *dialog = new entry::QuickAddDialog(m_table, m_platform, m_settings, &m_window);
        connect(dialog, &entry::QuickAddDialog::figuresChanged, this,
                [this]() { Q_EMIT panelsEvent(StatusPanels::Event::StatusesChanged); });
        connect(dialog, &entry::QuickAddDialog::customerAdded, this, &WindowHub::customerAdded);
        return dialog;
    });
}

// The signal goes out at each call, also when the dialog is already open and only comes forward.
// Slots connected directly have finished before the dialog shows. Searching changes no customer,
// so m_mayChange is not asked.
find::FindDialog *WindowHub::openFind()
{
    Q_EMIT findOpening();
    return platform::openModeless(m_find, [this]() {
        auto *dialog = new find::FindDialog(m_platform.messageBoxes, &m_window);
        connect(dialog, &find::FindDialog::searchRequested, this, &WindowHub::searchRequested);
        return dialog;
    });
}

find::FindDialog *WindowHub::findDialog() const
{
    return m_find;
}

// Each field has its own slot in m_editors, so editors of different fields can be open side by
// side. The number of `field` is the index, so a new field needs a larger array.
entry::FieldEditor *WindowHub::openFieldEditor(entry::FieldEditor::Field field)
{
    using entry::FieldEditor;
    if (!m_mayChange())
        return nullptr;
    const qsizetype row = m_rows.currentRow();
    // currentRow() is -1 when no row is current; the length then counts as 0 and the limit below
    // does not apply.
    const qsizetype length = row >= 0 ? m_rows.cell(row, FieldEditor::columnOf(field)).size() : 0;
    // The limit is checked only while this field has no editor, since an existing one is not
    // filled from the current cell here. A text of exactly kMaxEditableChars still passes; one
    // character more is refused with a message.
    if (!m_editors[int(field)] && length > FieldEditor::kMaxEditableChars) {
        m_platform.messageBoxes.warning(&m_window, title(),
                                        tr("这一格有 %1 个字符，太长了，无法在编辑框中修改。").arg(length));
        return nullptr;
    }
    return platform::openModeless(m_editors[int(field)], [this, field]() {
        return new entry::FieldEditor(field, m_table, m_rows, m_platform, m_settings, &m_window);
    });
}

entry::DetailWindow *WindowHub::openDetailWindow()
{
    return platform::openModeless(
        m_detail, [this]() { return new entry::DetailWindow(m_rows, m_platform, m_settings.chatLinkHost, &m_window); });
}

// Takes an id rather than a row number, because rows can move or go between the moment a list was
// filled and the click. TodayWindow's customerOpened signal is connected straight to this method.
entry::DetailWindow *WindowHub::openDetailWindowFor(store::RowId id)
{
    const std::vector<qsizetype> rows = m_table.rowsWithIds({id});
    if (rows.empty())
        return nullptr;
    // The window is filled once; asked for another customer, it is made anew.
    if (m_detail && m_detail->isVisible())
        m_detail->close();
    // Stands in for m_rows as a list of this one customer, so the window shows it whatever the
    // main list has as its current row. It lives only until this method returns; the window must
    // not keep a reference to it.
    const reportlist::TableRowList customer(m_table, rows.front());
    return platform::openModeless(
        m_detail, [&]() { return new entry::DetailWindow(customer, m_platform, m_settings.chatLinkHost, &m_window); });
}

remind::ReminderEditor *WindowHub::openReminderEditor()
{
    if (!m_mayChange())
        return nullptr;
    return platform::openModeless(m_remindEditor, [this]() {
        return new remind::ReminderEditor(m_table, m_rows, m_platform, m_settings.dateTime, &m_window);
    });
}

remind::TodayWindow *WindowHub::openToday()
{
    return platform::openModeless(m_today, [this]() {
        auto *window = new remind::TodayWindow(m_table, *m_reminderRows, m_platform, m_settings.dateTime, &m_window);
        connect(window, &remind::TodayWindow::customerOpened, this, &WindowHub::openDetailWindowFor);
        return window;
    });
}

services::UploadDataWindow *WindowHub::openUpload()
{
    return platform::openModeless(m_upload, [this]() {
        auto *window = new services::UploadDataWindow(m_platform, m_settings.cloudDiskHost, m_dataDirectory, &m_window);
        connect(window, &services::UploadDataWindow::helpRequested, this, &WindowHub::openHelp);
        // The window itself is passed on, so that a message about a missing browser stands over it
        // and not over the main window.
        connect(window, &services::UploadDataWindow::homePageRequested, this,
                [this, window]() { openHomePage(window); });
        connect(window, &services::UploadDataWindow::aboutRequested, this, &WindowHub::openAbout);
        return window;
    });
}

// The clipboard is filled at each call, whether the mail window is new or already open, so the
// addresses can be pasted even if the page does not take them.
services::SendMailWindow *WindowHub::sendMail()
{
    QStringList numbers;
    for (const qsizetype row : m_rows.selectedRows())
        numbers << m_rows.cell(row, store::Column::Qq).toString();
    const QString recipients = services::mailRecipients(numbers, m_settings.mailDomain);
    m_platform.clipboard.setText(recipients);
    services::SendMailWindow *window = platform::openModeless(
        m_sendMail, [&]() { return new services::SendMailWindow(m_settings.mailHost, recipients, &m_window); });
    window->setRecipients(recipients); // an open window takes the new text for its next page
    return window;
}

// Only chooses the file. The m_mayChange question and the opening are in openImport(), so a path
// that comes without the dialog passes the same checks.
void WindowHub::importCustomers()
{
    QString directory = m_importDirectory;
    if (directory.isEmpty())
        directory = store::documentsOrDataFolder(m_dataDirectory);
    const QString path = m_platform.fileDialogs.openFileName(
        &m_window, tr("导入客户"), directory,
        tr("表格文件 (*.xlsx *.xls *.csv *.txt *.tsv);;Excel 文件 (*.xlsx *.xls);;CSV 或文本文件 (*.csv *.txt *.tsv)"
           ";;客户数据文件 (data.xls);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    // Kept before the file is opened, so the next dialog starts in this folder even if the import
    // fails: after D:/lists/a.csv it starts in D:/lists. It is held in memory only.
    m_importDirectory = QFileInfo(path).absolutePath();
    openImport(path);
}

ImportWindow *WindowHub::openImport(const QString &path)
{
    if (!m_mayChange())
        return nullptr;
    // A hidden window does not count as open and is replaced below. While one is visible, the new
    // `path` is dropped and the running import stays as it is.
    if (m_import && m_import->isVisible()) {
        m_import->raise();
        m_import->activateWindow();
        return m_import; // one import at a time
    }
    QString error;
    // The file is opened before any window is made, so a failure leaves m_import untouched and
    // only shows the reason.
    std::unique_ptr<importing::SheetSource> source = m_openSheet(path, {}, &error);
    if (!source) {
        m_platform.messageBoxes.warning(&m_window, title(),
                                        tr("无法导入这个文件：\n%1\n\n%2").arg(QDir::toNativeSeparators(path), error));
        return nullptr;
    }
    m_import
        = new ImportWindow(m_table, m_platform, m_settings.dateTime, path, std::move(source), m_openSheet, &m_window);
    // The table as it was before the import is kept as a version: one for the
    // whole import, however many customers it adds or changes.
    connect(m_import, &ImportWindow::aboutToImport, this, [this]() {
        // m_versions is read when the import starts, not when the window opens. It is null in team
        // mode, and an empty table has nothing worth keeping.
        if (m_versions && m_table.rowCount() > 0)
            m_versions->keepTable(history::VersionKind::BeforeImport);
    });
    connect(m_import, &ImportWindow::imported, this,
            [this]() { Q_EMIT panelsEvent(StatusPanels::Event::FiguresChanged); });
    m_import->show();
    return m_import;
}

TeamConnectDialog *WindowHub::openTeamConnect(const QString &settingsPath)
{
    // The pointer alone tells whether the dialog is open: WA_DeleteOnClose has it deleted after
    // closing, which clears the QPointer. An open dialog stays on the settings path it was made
    // with.
    if (m_teamConnect) {
        m_teamConnect->raise();
        m_teamConnect->activateWindow();
        return m_teamConnect;
    }
    m_teamConnect = new TeamConnectDialog(settingsPath, &m_window);
    platform::takeWholeLines(m_teamConnect, m_platform.messageBoxes);
    m_teamConnect->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks the main window while the dialog is open, yet show() returns at once, so the result
    // arrives through accepted().
    m_teamConnect->setWindowModality(Qt::WindowModal);
    connect(m_teamConnect, &QDialog::accepted, this, &WindowHub::teamConnected);
    m_teamConnect->show();
    return m_teamConnect;
}

HistoryWindow *WindowHub::openHistory()
{
    if (!m_versions) {
        m_platform.messageBoxes.message(&m_window, title(),
                                        tr("历史版本是 data.xls 的版本。团队模式下，每一次修改由团队数据库记录"
                                           "（谁、何时、改前改后），请向管理员查询。"));
        return nullptr;
    }
    return platform::openModeless(m_history, [this]() {
        auto *window = new HistoryWindow(m_table, *m_versions, m_platform, m_settings.dateTime, &m_window);
        connect(window, &HistoryWindow::restoreRequested, this, &WindowHub::restoreRequested);
        return window;
    });
}

void WindowHub::restoreEnded()
{
    // The user may have closed the window while the restore ran; the QPointer is null then.
    if (m_history)
        m_history->restoreEnded();
}

stats::StatsWindow *WindowHub::openStats()
{
    return platform::openModeless(m_stats, [this]() {
        return new stats::StatsWindow(m_table, m_platform, m_settings.dateTime, m_statsScope, &m_window);
    });
}

void WindowHub::listChanged()
{
    if (m_stats)
        m_stats->noteListChange();
}

void WindowHub::openHelp()
{
    const QString path = platform::findResource(QStringLiteral("readme.txt"));
    if (path.isEmpty()) {
        m_platform.messageBoxes.warning(&m_window, title(), tr("找不到帮助文件 readme.txt。"));
        return;
    }
    if (m_platform.shell.openUrl(QUrl::fromLocalFile(path)))
        return;
    // No program on this desktop opens text files: the help shows in a window of ours.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The reason is built before tr() and the message box run, since they may overwrite errno.
        const QString reason = fileerrors::fileErrorReason(errno, file.errorString());
        m_platform.messageBoxes.warning(
            &m_window, title(), tr("无法读取帮助文件：\n%1\n\n原因：%2").arg(QDir::toNativeSeparators(path), reason));
        return;
    }
    // Ours is UTF-8; one saved by a Chinese Windows editor is GB18030.
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() gives a lazy result, and storing it in a QString does the decoding. With `auto`
    // here, hasError() would be asked before a byte was read. The GB18030 bytes D6 D0 (中) show the
    // difference: D6 starts a two-byte UTF-8 sequence, D0 cannot continue it, so the text is
    // decoded again.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QStringDecoder("GB18030").decode(bytes);
    // `text` is captured by reference, which holds because the factory runs within this call. A
    // help window already open keeps its text.
    platform::openModeless(m_help, [this, &text]() { return new HelpWindow(text, &m_window); });
}

void WindowHub::openHomePage(QWidget *from)
{
    platform::openAddress(m_platform, from, QUrl(m_settings.homePage));
}

AboutDialog *WindowHub::openAbout()
{
    return platform::openModeless(m_about, [this]() {
        return new AboutDialog(m_platform, m_settings.homePage, m_settings.contactEmail, &m_window);
    });
}

} // namespace mainwin
