// frmQuickAdd: adding a customer from one line of free text.
#pragma once

#include "store/Settings.h"

#include <QDialog>

class QLineEdit;

namespace platform {
struct Platform;
}
namespace store {
class CustomerTable;
}

namespace entry {

class AddedNote;

/// Modeless; stays open with an empty box after each line. Deletes itself once closed.
class QuickAddDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickAddDialog)

public:
    QuickAddDialog(store::CustomerTable &table, platform::Platform &platform, const store::AppSettings &settings,
                   QWidget *parent = nullptr);

    /// "添加": parses the line and adds the customer it names.
    void add();

Q_SIGNALS:
    /// Panels 2 and 3 of the main window want writing.
    void figuresChanged();
    /// A customer went in at `row` of the table.
    void customerAdded(qsizetype row);

protected:
    void done(int result) override;

private:
    store::CustomerTable &m_table;
    platform::Platform &m_platform;
    store::AppSettings m_settings;
    QLineEdit *m_line = nullptr;
    AddedNote *m_added = nullptr; // "已添加：…" until the next "添加"
};

} // namespace entry
