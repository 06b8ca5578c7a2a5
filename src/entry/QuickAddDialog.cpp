// frmQuickAdd: the line box, the format hints and "添加".
#include "entry/QuickAddDialog.h"

#include "entry/AddedNote.h"
#include "entry/NewCustomer.h"
#include "entry/QuickAddParser.h"
#include "platform/Modeless.h"
#include "platform/Platform.h"
#include "platform/Twips.h"
#include "platform/WholeLines.h"
#include "platform/Widgets.h"
#include "store/CustomerTable.h"
#include "store/UserStep.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace entry {

QuickAddDialog::QuickAddDialog(store::CustomerTable &table, platform::Platform &platform,
                               const store::AppSettings &settings, QWidget *parent)
    : AddingDialog(parent)
    , m_table(table)
    , m_platform(platform)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("frmQuickAdd"));
    setWindowTitle(tr("快捷添加"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_line = new QLineEdit(this);
    m_line->setObjectName(QStringLiteral("Textqqhao"));
    platform::takeWholeLine(m_line, m_platform.messageBoxes); // a line pasted from a chat can be long
    m_line->setMinimumWidth(platform::twips(4400));
    m_line->setPlaceholderText(tr("例如：张三 12345678 老客户"));
    platform::setSpokenName(m_line, tr("昵称+QQ号码+备注"));
    auto *add = new QPushButton(tr("添加"), this);
    add->setObjectName(QStringLiteral("CmdQuickAdd"));
    add->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_line, 0, 0, 1, 2);
    grid->addWidget(add, 0, 2);
    grid->addWidget(new QLabel(tr("格式：昵称+QQ号码+备注。"), this), 1, 0);
    grid->addWidget(new QLabel(tr("或者：昵称+QQ号码。"), this), 1, 1);
    grid->addWidget(new QLabel(tr("或者：QQ号码+备注。"), this), 2, 0);
    grid->addWidget(new QLabel(tr("或者：QQ号码。"), this), 2, 1);
    m_added = new AddedNote(this);
    grid->addWidget(m_added, 3, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(add, &QPushButton::clicked, this, &QuickAddDialog::add);
    adjustSize();
    platform::centreOnScreen(this);
}

void QuickAddDialog::add()
{
    if (!m_table.userMayChange())
        return; // told why; the line stays
    const QString title = platform::applicationTitle();
    std::optional<store::UserStep> step; // from the customer on, the figures shown after it included
    m_added->clearNote();
    if (m_line->text().isEmpty()) {
        m_platform.messageBoxes.message(this, title, tr("必须输入QQ号码！"));
    } else {
        // Text pasted with line breaks is joined into one line, and the box shows it so.
        QString line = m_line->text();
        line.remove(u'\n').remove(u'\r');
        m_line->setText(line);

        const QuickAddResult found
            = parseQuickAddLine(line, [this](const QString &qq) { return m_table.lastRowWithQq(qq) >= 0; });
        switch (found.outcome) {
        case QuickAddResult::Outcome::Duplicate:
            // The line stays in the box for correction; the figures are as they were.
            m_platform.messageBoxes.message(this, tr("提示"), tr("此QQ已经添加！请不要重复添加。"));
            return;
        case QuickAddResult::Outcome::NoNumber:
            m_platform.messageBoxes.message(this, title, tr("你没有输入QQ号！"));
            break;
        case QuickAddResult::Outcome::Added: {
            step.emplace(m_table, tr("快捷添加客户 %1").arg(found.qq));
            const NewCustomer customer {found.nickname, found.qq, found.remark, {}, {}};
            const qsizetype at
                = m_table.appendRow(newCustomerRow(customer, m_platform.clock.now(), m_settings.dateTime));
            m_added->showCustomer(found.nickname, found.qq);
            Q_EMIT customerAdded(at);
            break;
        }
        }
    }
    m_line->clear();
    m_line->setFocus();
    Q_EMIT figuresChanged();
}

void QuickAddDialog::done(int result)
{
    QDialog::done(result);
    // The close box and Esc come here through reject(), so closing the window also frees it.
    deleteLater();
}

} // namespace entry
