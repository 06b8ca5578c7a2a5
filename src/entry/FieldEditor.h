// frmEditBeizhu, frmFenzu, frmEditRevenue: one field of the current row.
#pragma once

#include "platform/WholeLines.h"
#include "store/Column.h"
#include "store/ReadCheck.h"
#include "store/Settings.h"

#include <QDialog>

class QComboBox;
class QPlainTextEdit;

namespace platform {
struct Platform;
}
namespace store {
class CustomerTable;
} // namespace store
namespace reportlist {
class VisibleList;
}

namespace entry {

/**
 * Modeless. Loads the field of the visible list's current row when it is made;
 * "确定" writes the box's text into the row that is current at that moment and
 * closes. The close box closes without writing. Deletes itself once closed.
 * What it loaded goes with the write: a customer whose field was changed
 * meanwhile (a colleague, another window) is not overwritten but held back for
 * the user to choose (store::ReadCheck).
 */
class FieldEditor final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FieldEditor)

public:
    enum class Field { Remark, Group, Revenue };
    /// The longest cell an editor opens on: a box laying out more (a cell of a
    /// file whose line ends were lost) would hold the window up for minutes, and a
    /// box that showed only the beginning would write the rest away.
    static constexpr qsizetype kMaxEditableChars = platform::kMaxBoxChars;

    static store::Column columnOf(Field field);

    FieldEditor(Field field, store::CustomerTable &table, reportlist::VisibleList &list, platform::Platform &platform,
                const store::AppSettings &settings, QWidget *parent = nullptr);

    QString value() const;
    void confirm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void keepOnOneLine();

    Field m_field;
    store::CustomerTable &m_table;
    reportlist::VisibleList &m_list;
    platform::Platform &m_platform;
    store::AppSettings m_settings;
    QPlainTextEdit *m_text = nullptr; // the remark
    QComboBox *m_combo = nullptr; // group or revenue
    store::ReadCells m_loaded; // the field as the box was filled with it
};

} // namespace entry
