// frmQuickAdd: adding a customer from one line of free text.
#pragma once

#include "entry/AddingDialog.h"
#include "store/Settings.h"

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
class QuickAddDialog final : public AddingDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickAddDialog)

public:
    QuickAddDialog(store::CustomerTable &table, platform::Platform &platform, const store::AppSettings &settings,
                   QWidget *parent = nullptr);

    /// "添加": parses the line and adds the customer it names.
    void add();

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
