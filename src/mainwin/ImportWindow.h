// frmImport: the preview of a file to import, its columns mapped to fields, the
// check (a dry run on a thread) and the import.
#pragma once

#include "importing/ColumnMapping.h"
#include "importing/ImportPlan.h"
#include "importing/SheetSource.h"
#include "store/DateTimeText.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressDialog;
class QPushButton;
class QTableWidget;
class QTimer;

namespace platform {
struct Platform;
}
namespace store {
class CustomerTable;
}

namespace mainwin {

/// Opens a file to import (importing::openSheet, or a stand-in in tests).
using SheetOpener = std::function<std::unique_ptr<importing::SheetSource>(
    const QString &path, const importing::OpenOptions &options, QString *error)>;

/**
 * Shows the file's first 20 rows with a box above each column to choose the
 * field it fills, the sheet, and for a text file its encoding and separator.
 * "检查" reads the whole file on a thread (progress and Cancel after a moment)
 * and shows what the import would do; "导入" then does it, as one step. The
 * window is modal to the main window; should the table change meanwhile (another
 * window, a reminder), the check is made again before anything is imported.
 * Closing it, however, changes nothing. Deletes itself once closed.
 */
class ImportWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportWindow)

public:
    static constexpr int kPreviewRows = 20;
    /// Columns offered for mapping; a row wider than this (a damaged or foreign
    /// file) has its further cells ignored.
    static constexpr int kMaxColumns = 100;

    ImportWindow(store::CustomerTable &table, platform::Platform &platform, store::DateTimeFormat dateTime,
                 QString path, std::unique_ptr<importing::SheetSource> source, SheetOpener opener,
                 QWidget *parent = nullptr);
    ~ImportWindow() override;

    /// "检查": the dry run, on a thread.
    void check();
    /// "导入": the checked plan into the table.
    void importChecked();

    const importing::ColumnMapping &mapping() const { return m_mapping; }
    /// The plan of the last check, while it still holds.
    const importing::ImportPlan *plan() const { return m_plan.get(); }
    bool isChecking() const { return m_job != nullptr; }
    /// Milliseconds a check runs before its progress dialog shows.
    void setProgressDelay(int milliseconds) { m_progressDelay = milliseconds; }
    /// Stops the check under way, as its Cancel button does (any thread).
    void cancelCheck();

Q_SIGNALS:
    /// Just before the import changes the table.
    void aboutToImport();
    /// The import is in the table; sent within its step.
    void imported();

protected:
    void done(int result) override;

private:
    struct Job;
    void buildOptions();
    QPushButton *addButton(const char *name, const QString &caption);
    void readPreview();
    void showPreview();
    void fillMappingRow();
    void chooseField(int column, int choice);
    void reopen();
    void chooseSheet(int sheet);
    void forgetCheck(const QString &why);
    void checkEnded(const std::shared_ptr<Job> &job);
    void showPlan();
    void tableChanged();
    void setChoicesEnabled(bool enabled);
    void tell(const QString &text);

    store::CustomerTable &m_table;
    platform::Platform &m_platform;
    store::DateTimeFormat m_dateTime;
    QString m_path;
    std::unique_ptr<importing::SheetSource> m_source;
    SheetOpener m_opener;
    importing::ColumnMapping m_mapping;
    QList<QStringList> m_firstRows; // the first rows of the file, titles and all
    QList<qint64> m_firstLines;
    std::unique_ptr<importing::ImportPlan> m_plan;
    std::shared_ptr<Job> m_job;
    int m_sheet = 0;
    int m_progressDelay = 500;
    bool m_applying = false;
    bool m_changedSinceCheck = false;

    QLabel *m_file = nullptr;
    QComboBox *m_sheets = nullptr;
    QComboBox *m_encoding = nullptr;
    QLabel *m_encodingGuess = nullptr;
    QComboBox *m_separator = nullptr;
    QCheckBox *m_titles = nullptr;
    QTableWidget *m_preview = nullptr;
    QComboBox *m_merge = nullptr;
    QLabel *m_summary = nullptr;
    QListWidget *m_problems = nullptr;
    QPushButton *m_check = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_cancel = nullptr;
    QProgressDialog *m_progress = nullptr;
    QTimer *m_progressTimer = nullptr;
};

} // namespace mainwin
