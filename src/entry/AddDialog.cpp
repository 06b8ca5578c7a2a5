// frmAddItem: fields, QQ-number completion, the checks on "确定".
#include "entry/AddDialog.h"

#include "entry/AddedNote.h"
#include "entry/NewCustomer.h"
#include "platform/Modeless.h"
#include "platform/Platform.h"
#include "platform/Twips.h"
#include "platform/WholeLines.h"
#include "platform/Widgets.h"
#include "qqnumber/QqNumber.h"
#include "store/CustomerTable.h"
#include "store/UserStep.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace entry {

using qqnumber::checkQqNumber;
using qqnumber::QqNumberCheck;

namespace {

QComboBox *makeCombo(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr); // completion is the dialog's own, from the history
    box->setFont(platform::songFont(10.5));
    return box;
}

QLineEdit *makeEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setFont(platform::songFont(10.5));
    return edit;
}

/// A key that types characters: printable text, with no Ctrl, Alt or Meta held
/// (those make shortcuts: Ctrl+V pastes a whole number that must stand as pasted).
/// Backspace, Delete, Enter, Tab and Esc carry control characters, arrows and
/// function keys none.
bool isTypingKey(const QKeyEvent &event)
{
    const QString text = event.text();
    if (text.isEmpty() || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

AddDialog::AddDialog(store::CustomerTable &table, platform::Platform &platform, const store::AppSettings &settings,
                     QString historyPath, HistoryFileProblems &problems, QWidget *parent)
    : AddingDialog(parent)
    , m_table(table)
    , m_platform(platform)
    , m_settings(settings)
    , m_historyPath(std::move(historyPath))
    , m_problems(problems)
{
    setObjectName(QStringLiteral("frmAddItem"));
    setWindowTitle(tr("添加"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_qq = makeCombo(this, "CBoxqqhao");
    m_nickname = makeEdit(this, "TextNicheng");
    m_remark = makeEdit(this, "TextBeizhu");
    m_group = makeCombo(this, "CBoxFenzu");
    m_revenue = makeCombo(this, "CBoxRevenue");
    platform::takeWholeLines(this, m_platform.messageBoxes);
    auto *ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("CmdAddItem"));
    ok->setDefault(true);
    // Enter presses the focused button, 取消 too, and otherwise "确定".
    auto *cancel = new QPushButton(tr("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdcancle"));

    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        platform::setSpokenName(buddy, text);
        return l;
    };
    auto *grid = new QGridLayout(this);
    grid->addWidget(label(tr("QQ号："), m_qq), 0, 0);
    grid->addWidget(m_qq, 0, 1);
    grid->addWidget(label(tr("昵称："), m_nickname), 0, 2);
    grid->addWidget(m_nickname, 0, 3);
    grid->addWidget(label(tr("备注："), m_remark), 1, 0);
    grid->addWidget(m_remark, 1, 1, 1, 3);
    grid->addWidget(label(tr("分组："), m_group), 2, 0);
    grid->addWidget(m_group, 2, 1);
    grid->addWidget(label(tr("收入："), m_revenue), 2, 2);
    grid->addWidget(m_revenue, 2, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addSpacing(24);
    buttons->addWidget(cancel);
    buttons->addStretch();
    m_added = new AddedNote(this);
    grid->addWidget(m_added, 3, 0, 1, 4);
    grid->addLayout(buttons, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // About the designed client area of 5460 x 2535 twips, whatever the font.
    for (QWidget *box : {static_cast<QWidget *>(m_qq), static_cast<QWidget *>(m_nickname),
                         static_cast<QWidget *>(m_group), static_cast<QWidget *>(m_revenue)})
        box->setMinimumWidth(platform::twips(1800));

    connect(ok, &QPushButton::clicked, this, &AddDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &AddDialog::reject);
    // Keys reach the combo box, which hands them to its line edit directly; the
    // line edit's own filter serves keys sent to it alone.
    m_qq->installEventFilter(this);
    m_qq->lineEdit()->installEventFilter(this);

    QString error;
    if (!m_history.load(m_historyPath, m_settings.encoding, &error))
        reportHistoryProblem(tr("读取"), error);
    showHistory(QString());
    adjustSize();
    platform::centreOnScreen(this);
}

void AddDialog::showHistory(const QString &current)
{
    m_qq->clear();
    m_qq->addItems(m_history.entries());
    if (current.isEmpty()) {
        m_qq->setCurrentIndex(-1);
        m_qq->setEditText(QString());
    } else {
        m_qq->setCurrentIndex(int(m_history.entries().indexOf(current)));
    }
}

void AddDialog::complete()
{
    QLineEdit *edit = m_qq->lineEdit();
    const QString typed = edit->text();
    const QString entry = m_history.completionFor(typed);
    if (entry.isEmpty())
        return;
    // The completed tail is selected, so the next key typed replaces it.
    edit->setText(entry);
    edit->setSelection(int(typed.size()), int(entry.size() - typed.size()));
}

void AddDialog::noteKeyPress(const QKeyEvent &event)
{
    // A modifier pressed on its own changes nothing: Shift held while typing a
    // character still lets that character's release complete.
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return;
    default:
        break;
    }
    m_typed = isTypingKey(event);
    m_textBeforeKey = m_qq->lineEdit()->text();
}

void AddDialog::completeAfterInputMethod(const QInputMethodEvent &event)
{
    // Characters that an input method commits arrive without a key release of
    // their own; completion follows once the box holds them.
    if (event.commitString().isEmpty())
        return;
    const QString before = m_qq->lineEdit()->text();
    QMetaObject::invokeMethod(
        this,
        [this, before]() {
            if (m_qq->lineEdit()->text() != before)
                complete();
        },
        Qt::QueuedConnection);
}

bool AddDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_qq || watched == m_qq->lineEdit()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            noteKeyPress(*static_cast<QKeyEvent *>(event));
            break;
        case QEvent::KeyRelease:
            // Only a character typed completes: completing after Ctrl+A, an arrow
            // or Home would put back a tail the user chose to replace or leave.
            if (m_typed && m_qq->lineEdit()->text() != m_textBeforeKey) {
                m_typed = false;
                complete();
            }
            break;
        case QEvent::InputMethod:
            completeAfterInputMethod(*static_cast<QInputMethodEvent *>(event));
            break;
        case QEvent::FocusOut:
            m_typed = false; // a key released elsewhere typed nothing here
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AddDialog::tell(const QString &text)
{
    m_platform.messageBoxes.message(this, platform::applicationTitle(), text);
}

void AddDialog::confirm()
{
    if (!m_table.userMayChange())
        return; // told why; what was typed stays
    const QString qq = m_qq->currentText();
    m_added->clearNote();
    if (!qq.isEmpty() && m_table.lastRowWithQq(qq) >= 0) {
        tell(tr("此QQ已经添加！请不要重复添加。"));
        return; // nothing else, the status bar included
    }

    const QqNumberCheck check = checkQqNumber(qq);
    if (check == QqNumberCheck::Empty) {
        tell(tr("必须输入QQ号码！"));
    } else if (check == QqNumberCheck::NotDigits) {
        tell(tr("只能输入QQ号码，不能包含其他字符！"));
    } else if (check == QqNumberCheck::WrongLength) {
        tell(tr("你输入的可能不是有效的QQ号！"));
        m_qq->setEditText(QString());
        m_nickname->clear();
        m_remark->clear();
    } else {
        m_history.confirm(qq);
        showHistory(qq);
        store::UserStep step(m_table, tr("添加客户 %1").arg(qq));
        const NewCustomer customer {m_nickname->text(), qq, m_remark->text(), m_group->currentText(),
                                    m_revenue->currentText()};
        const qsizetype at = m_table.appendRow(newCustomerRow(customer, m_platform.clock.now(), m_settings.dateTime));
        m_added->showCustomer(customer.nickname, qq);
        Q_EMIT customerAdded(at);
        tellFigures(); // within the step: undo gives the figures back too
        return;
    }
    tellFigures();
}

void AddDialog::tellFigures()
{
    Q_EMIT figuresChanged();
}

void AddDialog::reportHistoryProblem(const QString &what, const QString &error)
{
    if (m_problems.reported)
        return;
    m_problems.reported = true;
    m_platform.messageBoxes.warning(
        this, platform::applicationTitle(),
        tr("无法%1QQ号码记录文件：\n%2\n\n原因：%3\n\n这不影响添加客户，只是最近输入的QQ号码不能保留。")
            .arg(what, QDir::toNativeSeparators(m_historyPath), error));
}

void AddDialog::done(int result)
{
    QString error;
    if (!m_history.save(m_historyPath, m_settings.encoding, &error))
        reportHistoryProblem(tr("写入"), error);
    QDialog::done(result);
    deleteLater();
}

} // namespace entry
