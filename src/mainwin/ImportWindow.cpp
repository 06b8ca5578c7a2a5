// frmImport: preview, mapping, the check on a thread and the import.
#include "mainwin/ImportWindow.h"

#include "platform/Modeless.h"
#include "platform/Platform.h"
#include "store/CustomerTable.h"
#include "store/Threads.h"
#include "store/UserStep.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace mainwin {

namespace {

using importing::Separator;
using importing::TextEncoding;

// The item data of a column that is not imported; fields count from 0, so it matches none of them.
constexpr int kIgnored = -1;
// Longest text shown in a preview cell or header; the import itself does not use it.
constexpr qsizetype kShownChars = 200;

QComboBox *makeCombo(QWidget *parent, const char *name, const QString &spokenName)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(spokenName);
    return box;
}

} // namespace

/// A check under way: the thread fills the plan, the window reads it once done.
struct ImportWindow::Job {
    // Made on the thread; checkEnded() moves it into the window.
    std::unique_ptr<importing::ImportPlan> plan;
    std::atomic<bool> cancel = false;
    std::atomic<qint64> done = 0;
    // Starts at 1, so that the bar has something to divide by before the first report.
    std::atomic<qint64> total = 1;
    importing::ReadOutcome outcome = importing::ReadOutcome::Done;
    QString error;
};

// Takes over the source and keeps the opener, with which reopen() reads the same path in another
// encoding or with another separator. The table and the platform are held by reference and must
// outlive the window.
ImportWindow::ImportWindow(store::CustomerTable &table, platform::Platform &platform, store::DateTimeFormat dateTime,
                           QString path, std::unique_ptr<importing::SheetSource> source, SheetOpener opener,
                           QWidget *parent)
    : QDialog(parent)
    , m_table(table)
    , m_platform(platform)
    , m_dateTime(std::move(dateTime))
    , m_path(std::move(path))
    , m_source(std::move(source))
    , m_opener(std::move(opener))
{
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(tr("导入客户"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    m_file = new QLabel(tr("文件：%1").arg(QDir::toNativeSeparators(m_path)), this);
    m_file->setObjectName(QStringLiteral("lblFile"));
    // A file name with characters such as < or & is shown as it is and not taken for rich text.
    m_file->setTextFormat(Qt::PlainText);
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_file);
    // Called here because it adds its row to the end of the layout, which puts it between the
    // file's name and the preview.
    buildOptions();

    m_preview = new QTableWidget(this);
    m_preview->setObjectName(QStringLiteral("tblPreview"));
    m_preview->setAccessibleName(tr("文件的前 %1 行").arg(kPreviewRows));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setTabKeyNavigation(false); // Tab leaves the table for the next control
    m_preview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    layout->addWidget(m_preview, 1);

    auto *mergeRow = new QHBoxLayout;
    m_merge = makeCombo(this, "cboMerge", tr("已有的客户"));
    // The order must be that of importing::MergeChoice: check() casts the chosen index to it.
    m_merge->addItems({tr("跳过"), tr("只填空白"), tr("覆盖")});
    m_merge->setToolTip(tr("跳过：已有的客户保持原样。\n只填空白：文件中的内容只填入客户资料中空白的格子。\n"
                           "覆盖：文件中的内容替换客户资料（文件中空白的格子不改动）。"));
    auto *mergeLabel = new QLabel(tr("QQ号码已有的客户(&M)："), this);
    mergeLabel->setBuddy(m_merge);
    mergeRow->addWidget(mergeLabel);
    mergeRow->addWidget(m_merge);
    mergeRow->addStretch();
    layout->addLayout(mergeRow);

    m_summary = new QLabel(tr("请为每一列选择导入到哪一项，然后点“检查”。"), this);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    m_problems = new QListWidget(this);
    m_problems->setObjectName(QStringLiteral("lstProblems"));
    m_problems->setAccessibleName(tr("有问题的行"));
    m_problems->setMaximumHeight(120);
    layout->addWidget(m_problems);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    layout->addLayout(buttons);
    m_check = addButton("cmdDryRun", tr("检查"));
    m_import = addButton("cmdImport", tr("导入"));
    m_cancel = addButton("cmdCancel", tr("取消"));
    for (QPushButton *b : {m_check, m_import, m_cancel})
        buttons->addWidget(b);
    // Enabled by showPlan(), when a check has found something to import.
    m_import->setEnabled(false);
    m_check->setDefault(true);

    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(50);
    connect(m_progressTimer, &QTimer::timeout, this, [this]() {
        // In thousandths: 300 done of 1200 gives 250. The lower bound of 1 keeps a total of 0 from
        // dividing by zero.
        if (m_job && m_progress)
            m_progress->setValue(int(m_job->done.load() * 1000 / std::max<qint64>(1, m_job->total.load())));
    });
    connect(m_check, &QPushButton::clicked, this, &ImportWindow::check);
    connect(m_import, &QPushButton::clicked, this, &ImportWindow::importChecked);
    connect(m_cancel, &QPushButton::clicked, this, &ImportWindow::reject);
    // The plan is built for one merge choice, so another choice needs another check.
    connect(m_merge, &QComboBox::currentIndexChanged, this, [this]() { forgetCheck({}); });

    // Any change of the table outdates a check made before it.
    using T = store::CustomerTable;
    // These three signals share one signature and fit in one list; the others differ and are
    // connected one by one.
    for (auto signal : {&T::rowsInserted, &T::rowsRemoved, &T::rowsChanged})
        connect(&table, signal, this, &ImportWindow::tableChanged);
    connect(&table, &T::cellChanged, this, &ImportWindow::tableChanged);
    connect(&table, &T::layoutChanged, this, &ImportWindow::tableChanged);
    connect(&table, &T::reset, this, &ImportWindow::tableChanged);

    // Comes after the widgets are made: it fills the preview and the title box, may write to the
    // summary, and ends the tab order at m_merge.
    readPreview();
    resize(860, 600);
    platform::centreOnScreen(this);
}

ImportWindow::~ImportWindow()
{
    // Makes the reader stop soon, so that the wait below is short.
    cancelCheck();
    // The thread reads the source, which goes with the window: let it end first.
    for (QThread *thread : findChildren<QThread *>(Qt::FindDirectChildrenOnly))
        thread->wait();
}

// Makes the button without placing it; the caller adds it to a layout.
QPushButton *ImportWindow::addButton(const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Builds the row of reading options and sets them to what the source reports. The window's layout
// must already exist and be a QVBoxLayout.
void ImportWindow::buildOptions()
{
    auto *row = new QHBoxLayout;
    auto labelled = [this, row](const QString &caption, QWidget *box) {
        auto *label = new QLabel(caption, this);
        // The buddy gives the label's shortcut its target, and the loop below uses it to find
        // which box a label belongs to.
        label->setBuddy(box);
        row->addWidget(label);
        row->addWidget(box);
    };
    m_sheets = makeCombo(this, "cboSheet", tr("工作表"));
    m_sheets->addItems(m_source->sheetNames());
    labelled(tr("工作表(&S)："), m_sheets);
    m_encoding = makeCombo(this, "cboEncoding", tr("编码"));
    // Each item carries its enum value as data, so findData() and reopen() do not depend on the
    // order of the items.
    m_encoding->addItem(QStringLiteral("UTF-8"), int(TextEncoding::Utf8));
    m_encoding->addItem(tr("GB18030（GBK）"), int(TextEncoding::Gb18030));
    m_encoding->addItem(tr("Big5（繁体中文）"), int(TextEncoding::Big5));
    m_encoding->addItem(QStringLiteral("UTF-16 LE"), int(TextEncoding::Utf16Le));
    m_encoding->addItem(QStringLiteral("UTF-16 BE"), int(TextEncoding::Utf16Be));
    labelled(tr("编码(&E)："), m_encoding);
    // What the program made of the file's bytes, until the user chooses otherwise.
    m_encodingGuess = new QLabel(tr("（自动识别）"), this);
    m_encodingGuess->setObjectName(QStringLiteral("lblEncodingGuess"));
    m_encodingGuess->setToolTip(tr("编码是程序按文件内容识别的。如果预览中的文字是乱码，请换一种编码。"));
    row->addWidget(m_encodingGuess);
    m_separator = makeCombo(this, "cboSeparator", tr("分隔符"));
    m_separator->addItem(tr("逗号"), int(Separator::Comma));
    m_separator->addItem(tr("制表符"), int(Separator::Tab));
    m_separator->addItem(tr("分号"), int(Separator::Semicolon));
    labelled(tr("分隔符(&P)："), m_separator);
    m_titles = new QCheckBox(tr("第一行是列标题(&T)"), this);
    m_titles->setObjectName(QStringLiteral("chkTitles"));
    row->addWidget(m_titles);
    row->addStretch();
    qobject_cast<QVBoxLayout *>(layout())->addLayout(row);

    // A workbook of one sheet has nothing to choose; a workbook has no encoding.
    const bool sheets = m_sheets->count() > 1;
    // Empty for a source that is not text; the encoding and separator boxes are then hidden.
    const std::optional<importing::TextFormat> format = m_source->textFormat();
    for (int i = 0; i < row->count(); ++i) {
        QWidget *w = row->itemAt(i)->widget();
        // A label stands for its buddy, any other widget for itself. The stretch gives null and
        // the guess label has no buddy, so neither is touched here.
        const QWidget *box = w && qobject_cast<QLabel *>(w) ? qobject_cast<QLabel *>(w)->buddy() : w;
        if (box == m_sheets)
            w->setVisible(sheets);
        else if (box == m_encoding || box == m_separator)
            w->setVisible(format.has_value());
    }
    // Set before the signals are connected, or showing the format would already open the file
    // again.
    if (format) {
        m_encoding->setCurrentIndex(m_encoding->findData(int(format->encoding)));
        m_separator->setCurrentIndex(m_separator->findData(int(format->separator)));
    }
    m_encodingGuess->setVisible(format && format->encodingGuessed);
    connect(m_sheets, &QComboBox::currentIndexChanged, this, &ImportWindow::chooseSheet);
    connect(m_encoding, &QComboBox::currentIndexChanged, this, &ImportWindow::reopen);
    connect(m_separator, &QComboBox::currentIndexChanged, this, &ImportWindow::reopen);
    // The rows need no second reading: the first one moves between the header and the preview, and
    // the chosen fields stay.
    connect(m_titles, &QCheckBox::toggled, this, [this](bool titles) {
        m_mapping.setFirstRowIsTitles(titles);
        forgetCheck({});
        showPreview();
    });
}

// Reads the first rows of the chosen sheet and starts a new mapping from them, so fields chosen by
// hand before are dropped.
void ImportWindow::readPreview()
{
    m_firstRows.clear();
    m_firstLines.clear();
    if (m_source->rewind(m_sheet)) {
        QStringList cells;
        qint64 line = 0;
        // Reads one row more than is shown, so that kPreviewRows are left when the first holds
        // titles.
        while (m_firstRows.size() <= kPreviewRows && m_source->next(cells, line)) {
            if (cells.size() > kMaxColumns)
                cells.resize(kMaxColumns);
            m_firstRows << cells;
            m_firstLines << line;
        }
    }
    if (!m_source->error().isEmpty())
        m_summary->setText(tr("无法读取这个文件：%1").arg(m_source->error()));
    // A source that holds customer columns gets the fixed mapping, any other a guess from its
    // first row. An empty file gives value(0) an empty list.
    m_mapping = m_source->holdsCustomerColumns() ? importing::ColumnMapping::customerColumns()
                                                 : importing::ColumnMapping::fromFirstRow(m_firstRows.value(0));
    qsizetype widest = 0;
    for (const QStringList &row : std::as_const(m_firstRows))
        widest = std::max(widest, row.size());
    // Later rows may be wider than the first. With 3 columns mapped and a row of 5 cells, column 4
    // is set to the field it already has, which widens the mapping to 5.
    if (widest > m_mapping.columnCount())
        m_mapping.setField(int(widest) - 1, m_mapping.field(int(widest) - 1)); // every column gets a box
    // The toggled handler would forget the check and draw the preview a second time.
    const QSignalBlocker quiet(m_titles);
    m_titles->setChecked(m_mapping.firstRowIsTitles());
    showPreview();
}

// Draws the rows already read according to the mapping; it does not touch the file.
void ImportWindow::showPreview()
{
    const bool titles = m_mapping.firstRowIsTitles();
    const int columns = m_mapping.columnCount();
    const qsizetype first = titles ? 1 : 0;
    // With titles, 4 rows read leave 3 to show; for an empty file the inner bound turns -1 into 0.
    const qsizetype rows = std::min<qsizetype>(kPreviewRows, std::max<qsizetype>(0, m_firstRows.size() - first));
    m_preview->clear();
    m_preview->setColumnCount(columns);
    // Row 0 holds the boxes that choose the fields, so row r of the file's data stands in table
    // row r + 1.
    m_preview->setRowCount(int(rows) + 1);
    QStringList headers;
    for (int c = 0; c < columns; ++c) {
        const QString title = titles ? m_firstRows[0].value(c) : QString();
        // A column without a title is named by its number, counted from 1.
        headers << (title.isEmpty() ? tr("第%1列").arg(c + 1) : title.left(kShownChars));
    }
    m_preview->setHorizontalHeaderLabels(headers);
    QStringList lineNumbers {tr("导入为")};
    for (qsizetype r = 0; r < rows; ++r) {
        // The line as the source reports it and not the preview's own count, so that the user can
        // find it in the file.
        lineNumbers << QString::number(m_firstLines[first + r]);
        const QStringList &cells = m_firstRows[first + r];
        for (int c = 0; c < cells.size() && c < columns; ++c) {
            // A cell of a whole page would only slow the table down: its start shows.
            auto *item
                = new QTableWidgetItem(cells[c].size() > kShownChars ? cells[c].left(kShownChars) + u'…' : cells[c]);
            m_preview->setItem(int(r) + 1, c, item);
        }
    }
    m_preview->setVerticalHeaderLabels(lineNumbers);
    fillMappingRow();
}

// Makes the boxes where they are missing and brings each into line with the mapping. The mapping
// is what counts; the boxes just show it.
void ImportWindow::fillMappingRow()
{
    QWidget *previous = m_preview;
    for (int c = 0; c < m_mapping.columnCount(); ++c) {
        auto *box = qobject_cast<QComboBox *>(m_preview->cellWidget(0, c));
        if (!box) {
            box = new QComboBox;
            box->setObjectName(QStringLiteral("cboField%1").arg(c + 1));
            box->setAccessibleName(tr("第%1列导入为").arg(c + 1));
            box->addItem(tr("忽略"), kIgnored);
            for (int f = 0; f < store::kColumnCount; ++f)
                box->addItem(importing::fieldTitle(store::columnAt(f)), f);
            m_preview->setCellWidget(0, c, box);
            connect(box, &QComboBox::currentIndexChanged, this, [this, c](int index) { chooseField(c, index); });
        }
        const std::optional<store::Column> field = m_mapping.field(c);
        // Otherwise setting a box would call chooseField(), which calls this method again.
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(box->findData(field ? store::columnIndex(*field) : kIgnored));
        // Tab goes from the preview through the boxes from left to right, and then on to the merge
        // box.
        setTabOrder(previous, box);
        previous = box;
    }
    setTabOrder(previous, m_merge);
    m_preview->resizeColumnsToContents();
}

void ImportWindow::chooseField(int column, int index)
{
    auto *box = qobject_cast<QComboBox *>(m_preview->cellWidget(0, column));
    const int field = box ? box->itemData(index).toInt() : kIgnored;
    // No field means that the column is ignored.
    m_mapping.setField(column, field == kIgnored ? std::nullopt : std::optional(store::columnAt(field)));
    forgetCheck({});
    // Sets all the boxes from the mapping again, and not just the one the user changed.
    fillMappingRow();
}

// Opens the file anew with the chosen encoding and separator. The present source stays in use
// until the new one is open, so a failure loses neither the preview nor the mapping.
void ImportWindow::reopen()
{
    importing::OpenOptions options;
    options.encoding = TextEncoding(m_encoding->currentData().toInt());
    options.separator = Separator(m_separator->currentData().toInt());
    QString error;
    std::unique_ptr<importing::SheetSource> source = m_opener(m_path, options, &error);
    if (!source) {
        tell(tr("无法按这种设置读取文件：\n%1\n\n%2").arg(QDir::toNativeSeparators(m_path), error));
        // The boxes show how the file is read still.
        if (const std::optional<importing::TextFormat> format = m_source->textFormat()) {
            // Putting the boxes back must not call reopen() again.
            const QSignalBlocker quietEncoding(m_encoding);
            const QSignalBlocker quietSeparator(m_separator);
            m_encoding->setCurrentIndex(m_encoding->findData(int(format->encoding)));
            m_separator->setCurrentIndex(m_separator->findData(int(format->separator)));
        }
        return;
    }
    // Destroys the old source. No check can be reading it, because setChoicesEnabled() locks these
    // boxes while one runs.
    m_source = std::move(source);
    const std::optional<importing::TextFormat> format = m_source->textFormat();
    m_encodingGuess->setVisible(format && format->encodingGuessed);
    m_sheet = 0;
    // Before readPreview(), whose message about a read error would otherwise be overwritten in the
    // summary.
    forgetCheck({});
    readPreview();
}

void ImportWindow::chooseSheet(int sheet)
{
    // A combo box reports -1 when nothing is selected; that counts as the first sheet.
    m_sheet = std::max(sheet, 0);
    forgetCheck({});
    readPreview();
}

// Drops the plan and disables the import together, so that the button never offers a plan that no
// longer holds. An empty reason stands for a changed setting.
void ImportWindow::forgetCheck(const QString &why)
{
    m_plan.reset();
    m_import->setEnabled(false);
    m_check->setDefault(true);
    m_problems->clear();
    m_summary->setText(why.isEmpty() ? tr("设置已改变，请点“检查”。") : why);
}

void ImportWindow::tableChanged()
{
    // The import's own changes must not drop the plan that is being applied.
    if (m_applying)
        return;
    // Noted even without a plan: a check may be running on a snapshot that this change has just
    // outdated, and checkEnded() looks at the flag.
    m_changedSinceCheck = true;
    if (m_plan)
        forgetCheck(tr("客户资料在检查之后有了变化，请重新检查。"));
}

// Just raises the flag. m_job stays set until checkEnded(), so no second check can start while the
// thread still reads the source.
void ImportWindow::cancelCheck()
{
    if (m_job)
        m_job->cancel = true;
}

// Checks the whole sheet against a snapshot of the table and changes no customer. The outcome
// arrives in checkEnded().
void ImportWindow::check()
{
    if (m_job)
        return;
    if (m_firstRows.isEmpty()) {
        tell(m_sheets->count() > 1 ? tr("这个工作表中没有任何行。") : tr("这个文件中没有任何行。"));
        return;
    }
    // Existing customers are recognised by their QQ number, so one column must supply it.
    if (m_mapping.columnOf(store::Column::Qq) < 0) {
        tell(tr("请先在表格上方的下拉框中选定哪一列是QQ号码。"));
        return;
    }
    forgetCheck(tr("正在检查……"));
    auto job = std::make_shared<Job>();
    m_job = job;
    // Cleared before the snapshot is taken below, so that any later change of the table counts.
    m_changedSinceCheck = false;
    // The thread reads m_source by reference; with the boxes locked, reopen() cannot replace it.
    setChoicesEnabled(false);

    m_progress = new QProgressDialog(tr("正在检查文件中的客户……"), tr("取消"), 0, 1000, this);
    m_progress->setObjectName(QStringLiteral("dlgProgress"));
    m_progress->setWindowTitle(tr("导入客户"));
    m_progress->setWindowModality(Qt::WindowModal);
    // Without these two the dialog would close or reset itself on reaching 1000, before
    // checkEnded() has the outcome.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(m_progressDelay);
    m_progress->setValue(0);
    connect(m_progress, &QProgressDialog::canceled, this, &ImportWindow::cancelCheck);
    m_progressTimer->start();

    // The snapshot is taken here, the table's rows indexed on the thread.
    importing::SheetSource &source = *m_source;
    // Rows, mapping, merge choice and time stamp are copied into the work here, on the window's
    // thread. The source is the one thing it shares with the window. The lambda is mutable so that
    // it can move the rows and the mapping on into the plan.
    auto *thread = new store::WorkThread([job, &source, sheet = m_sheet, rows = m_table.snapshot(), mapping = m_mapping,
                                          choice = importing::MergeChoice(m_merge->currentIndex()),
                                          stamp = store::minuteStamp(m_platform.clock.now(), m_dateTime)]() mutable {
        job->plan = std::make_unique<importing::ImportPlan>(std::move(rows), std::move(mapping), choice, stamp);
        job->outcome = importing::readSheet(
            source, sheet, *job->plan, &job->cancel,
            [&job](qint64 done, qint64 total) {
                job->total = total;
                job->done = done;
            },
            &job->error);
    });
    thread->setParent(this);
    // Runs on the window's thread, since the window is the context; the job held here keeps the
    // plan alive until it is moved out.
    connect(thread, &store::WorkThread::done, this, [this, thread, job]() {
        thread->deleteLater();
        checkEnded(job);
    });
    // Comes last, when the parent that the destructor searches by and the connection are both in
    // place.
    thread->startOrRunHere();
}

void ImportWindow::checkEnded(const std::shared_ptr<Job> &job)
{
    // Frees the window for another check; the caller's share keeps the job alive to the end of
    // this method.
    m_job.reset();
    m_progressTimer->stop();
    if (m_progress) {
        m_progress->deleteLater();
        // Set to null at once, as deleteLater() destroys the dialog later and the timer's handler
        // tests this pointer.
        m_progress = nullptr;
    }
    setChoicesEnabled(true);
    switch (job->outcome) {
    case importing::ReadOutcome::Cancelled:
        forgetCheck(tr("检查已取消，没有导入任何客户。"));
        return;
    case importing::ReadOutcome::Failed:
        forgetCheck(tr("无法读取这个文件：%1").arg(job->error));
        tell(tr("无法读取文件：\n%1\n\n%2\n\n没有导入任何客户。").arg(QDir::toNativeSeparators(m_path), job->error));
        return;
    case importing::ReadOutcome::Done:
        break;
    }
    // The plan was worked out from the snapshot, so it is dropped if the table has changed since.
    if (m_changedSinceCheck) {
        forgetCheck(tr("检查期间客户资料有了变化，请重新检查。"));
        return;
    }
    m_plan = std::move(job->plan);
    showPlan();
}

void ImportWindow::showPlan()
{
    QString text = m_plan->summary();
    // problemCount() is the total and problems() the part that was kept: with 350 found and 100
    // kept, the text says that the first 100 are listed.
    if (m_plan->problemCount() > m_plan->problems().size())
        text += tr("（下面只列出前 %1 个问题）").arg(m_plan->problems().size());
    if (m_plan->added() + m_plan->updated() == 0)
        text += tr("。没有要导入的客户。");
    m_summary->setText(text);
    m_problems->clear();
    for (const importing::ImportProblem &p : m_plan->problems())
        m_problems->addItem(p.text);
    const bool anything = m_plan->added() + m_plan->updated() > 0;
    // A plan that neither adds nor updates anyone is shown, but cannot be imported.
    m_import->setEnabled(anything);
    if (anything) {
        // Enter now imports, until forgetCheck() makes the check the default again.
        m_import->setDefault(true);
        m_import->setFocus();
    }
}

void ImportWindow::importChecked()
{
    // The table is asked last, because userMayChange() may tell the user why not, which makes no
    // sense without a plan to import.
    if (!m_plan || m_job || !m_table.userMayChange())
        return;
    // Copied for the closing message, which comes after the plan is gone.
    const qsizetype added = m_plan->added();
    const qsizetype updated = m_plan->updated();
    Q_EMIT aboutToImport();
    bool applied = false;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Keeps tableChanged() from forgetting the plan while apply() works with it.
        m_applying = true;
        // The step lasts until the end of this block, so undo takes the import back as one, and it
        // is over before a message box opens.
        store::UserStep step(m_table, tr("导入 %n 位客户"));
        applied = m_plan->apply(m_table);
        if (applied)
            Q_EMIT imported(); // within the step: undo gives the figures back too
        m_applying = false;
        QApplication::restoreOverrideCursor();
    }
    // The window stays open, so that the user can check again.
    if (!applied) {
        forgetCheck(tr("客户资料在检查之后有了变化，请重新检查。"));
        return;
    }
    m_plan.reset();
    m_platform.messageBoxes.information(this, windowTitle(),
                                        tr("已导入：新增 %1 位客户，更新 %2 位客户。").arg(added).arg(updated));
    accept();
}

// Both accept() and reject() end here, so closing the window by either way also cancels a check
// under way; the destructor then waits for its thread.
void ImportWindow::done(int result)
{
    cancelCheck();
    QDialog::done(result);
}

// The preview is locked as a whole, and with it the field boxes in its first row.
void ImportWindow::setChoicesEnabled(bool enabled)
{
    // While a check reads the file, what it reads by stays as it is.
    for (QWidget *w :
         {static_cast<QWidget *>(m_check), static_cast<QWidget *>(m_sheets), static_cast<QWidget *>(m_encoding),
          static_cast<QWidget *>(m_separator), static_cast<QWidget *>(m_titles), static_cast<QWidget *>(m_preview),
          static_cast<QWidget *>(m_merge)})
        w->setEnabled(enabled);
}

// Warns under the window's own title, through the platform's message boxes.
void ImportWindow::tell(const QString &text)
{
    m_platform.messageBoxes.warning(this, windowTitle(), text);
}

} // namespace mainwin
