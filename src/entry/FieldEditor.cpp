// The three field editors.
#include "entry/FieldEditor.h"

#include "entry/FieldEdit.h"
#include "platform/Modeless.h"
#include "platform/Platform.h"
#include "platform/Twips.h"
#include "platform/WholeLines.h"
#include "platform/Widgets.h"
#include "reportlist/VisibleList.h"
#include "store/CustomerTable.h"
#include "store/DateTimeText.h"
#include "store/UserStep.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace entry {

// Edits one field in a small window built around m_text for the remark or around m_combo for group
// and revenue; the other pointer stays null, which is how value() and the constructor tell the two
// apart. Both the button and Enter lead to confirm(), which writes through writeCurrentRowField
// into whichever row is then current and closes only if something was written. The table, list and
// platform are references that must outlive the window, while the settings are a copy taken at
// opening.
store::Column FieldEditor::columnOf(Field field)
{
    switch (field) {
    case Field::Remark:
        return store::Column::Remark;
    case Field::Group:
        return store::Column::Group;
    case Field::Revenue:
        return store::Column::Revenue;
    }
    return store::Column::Remark;
}

FieldEditor::FieldEditor(Field field, store::CustomerTable &table, reportlist::VisibleList &list,
                         platform::Platform &platform, const store::AppSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_field(field)
    , m_table(table)
    , m_list(list)
    , m_platform(platform)
    , m_settings(settings)
{
    using platform::twips;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *ok = new QPushButton(tr("确定"), this);
    ok->setDefault(true);
    auto *grid = new QGridLayout(this);

    if (field == Field::Remark) {
        setObjectName(QStringLiteral("frmEditBeizhu"));
        setWindowTitle(tr("编辑备注"));
        ok->setObjectName(QStringLiteral("cmdEditBeizhu"));
        m_text = new QPlainTextEdit(this);
        m_text->setObjectName(QStringLiteral("Text1"));
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_text->setTabChangesFocus(true);
        m_text->setFixedSize(twips(5580), twips(1800));
        m_text->installEventFilter(this);
        auto *tip = new QLabel(tr("小贴士：连续输入，不能换行。否则会导致数据出错。"), this);
        tip->setObjectName(QStringLiteral("Label1"));
        platform::setSpokenName(m_text, tr("备注"));
        grid->addWidget(m_text, 0, 0, 1, 2);
        grid->addWidget(tip, 1, 0);
        grid->addWidget(ok, 1, 1);
        connect(m_text, &QPlainTextEdit::textChanged, this, &FieldEditor::keepOnOneLine);
    } else {
        const bool group = field == Field::Group;
        setObjectName(group ? QStringLiteral("frmFenzu") : QStringLiteral("frmEditRevenue"));
        setWindowTitle(QStringLiteral("Form1"));
        ok->setObjectName(QStringLiteral("Command1"));
        m_combo = new QComboBox(this);
        m_combo->setObjectName(QStringLiteral("Combo1"));
        m_combo->setEditable(true);
        platform::takeWholeLines(m_combo, m_platform.messageBoxes); // before the cell goes in: it may be long
        m_combo->setInsertPolicy(QComboBox::NoInsert);
        m_combo->setCompleter(nullptr);
        m_combo->setFont(platform::songFont(10.5));
        m_combo->setMinimumWidth(twips(group ? 3000 : 1800));
        platform::setSpokenName(m_combo, group ? tr("分组") : tr("收入"));
        grid->addWidget(m_combo, 0, 0);
        if (!group) {
            auto *unit = new QLabel(tr("元"), this);
            unit->setObjectName(QStringLiteral("Label1"));
            grid->addWidget(unit, 0, 1);
        }
        grid->addWidget(ok, 0, 2);
    }
    grid->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok, &QPushButton::clicked, this, &FieldEditor::confirm);

    const qsizetype row = m_list.currentRow();
    const QString current = row >= 0 ? m_list.cell(row, columnOf(field)).toString() : QString();
    m_loaded = reportlist::currentRowCells(m_table, m_list, {columnOf(field)});
    // The editor is opened to type a new value: the box has the focus with its text
    // selected, so the first key typed replaces the old value.
    if (m_text) {
        m_text->setPlainText(current);
        m_text->selectAll();
        m_text->setFocus();
    } else {
        m_combo->setEditText(current);
        m_combo->lineEdit()->selectAll();
        m_combo->setFocus();
    }
    adjustSize();
    platform::centreOnScreen(this);
}

QString FieldEditor::value() const
{
    return m_text ? m_text->toPlainText() : m_combo->currentText();
}

void FieldEditor::keepOnOneLine()
{
    // A remark is one cell of one line of the data file: line breaks and tabs
    // become blanks as they are typed or pasted, so the box shows what is stored.
    const QString text = m_text->toPlainText();
    QString clean = text;
    for (QChar &c : clean)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u' ';
    if (clean == text)
        return;
    // setPlainText moves the cursor to the start, so it has to be put back. Each replaced
    // character became exactly one blank, so positions still match: with "ab", a tab and "c", a
    // cursor at 3 returns to 3.
    const int cursor = m_text->textCursor().position();
    // Keeps setPlainText from emitting textChanged and so calling this slot again.
    const QSignalBlocker block(m_text);
    m_text->setPlainText(clean);
    QTextCursor at = m_text->textCursor();
    at.setPosition(std::min<int>(cursor, int(clean.size())));
    m_text->setTextCursor(at);
}

bool FieldEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Enter cannot break the line, so it confirms, as in the other editors.
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            confirm();
            // Swallows the key, or the box would still insert a line break. confirm() may have
            // closed the editor by now, but deleteLater keeps it alive until control is back in
            // the event loop.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FieldEditor::confirm()
{
    if (!m_table.userMayChange())
        return; // told why; the editor stays open with its text
    std::optional<QString> stamp;
    if (m_field != Field::Revenue)
        stamp = store::minuteStamp(m_platform.clock.now(), m_settings.dateTime);
    bool written = false;
    {
        const QString names[] = {tr("编辑备注"), tr("编辑分组"), tr("编辑收入")};
        store::UserStep step(m_table, names[int(m_field)]);
        written = writeCurrentRowField(m_table, m_list, columnOf(m_field), value(), stamp, m_loaded);
    }
    if (!written) {
        // Every row went while the editor stood open: keep the text, let the user
        // pick a row and confirm again.
        m_platform.messageBoxes.message(
            this, platform::applicationTitle(),
            tr("列表中没有选中的客户，没有修改任何记录。\n请在列表中点选一位客户后再按“确定”。"));
        return;
    }
    accept();
}

void FieldEditor::done(int result)
{
    QDialog::done(result);
    // Not a plain delete: confirm() and eventFilter() may still be on the stack when accept() gets
    // here.
    deleteLater();
}

} // namespace entry
