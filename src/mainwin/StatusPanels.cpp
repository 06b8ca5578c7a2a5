// The main window's status bar: its four panels, which event writes which, and the red notices.
#include "mainwin/StatusPanels.h"

#include "history/UndoStack.h"
#include "mainwin/UndoParts.h"
#include "platform/Widgets.h"
#include "reportlist/ViewRowModel.h" // for UndoParts.h
#include "store/CustomerTable.h"
#include "store/Statistics.h"

#include <QLabel>
#include <QStatusBar>

#include <memory>

namespace mainwin {

namespace {

/// What an event does to one panel.
enum class Write : unsigned char {
    Keep,
    Clear,
    Selected, ///< "所选记录", when there is a current row
    Count,
    Handled,
    Revenue, ///< kept as it is while the table is empty
    RevenueInAll, ///< Revenue, only while the all-customers list is shown
    ClearThenRevenue,
    Found,
};

using W = Write;
// clang-format off
/// Which event writes which panel, in the order of StatusPanels::Event.
constexpr std::array<std::array<Write, 4>, 12> kWrites{{
    //  panel 1      panel 2   panel 3     panel 4
    {{W::Keep,     W::Count, W::Handled, W::Revenue}},          // FiguresChanged
    {{W::Keep,     W::Count, W::Keep,    W::Keep}},             // CustomerAdded
    {{W::Keep,     W::Count, W::Handled, W::Keep}},             // StatusesChanged
    {{W::Keep,     W::Count, W::Handled, W::RevenueInAll}},     // OthersChanged
    {{W::Keep,     W::Keep,  W::Handled, W::RevenueInAll}},     // HeldBackKept
    {{W::Clear,    W::Count, W::Handled, W::Keep}},             // DeletedFromMenu
    {{W::Keep,     W::Count, W::Clear,   W::Keep}},             // DeletedFromToolbar
    {{W::Keep,     W::Keep,  W::Keep,    W::ClearThenRevenue}}, // AllShown
    {{W::Clear,    W::Keep,  W::Keep,    W::Clear}},            // TodoShown
    {{W::Clear,    W::Keep,  W::Keep,    W::Found}},            // Found
    {{W::Selected, W::Keep,  W::Handled, W::Keep}},             // AllRowChosen
    {{W::Selected, W::Keep,  W::Keep,    W::Keep}},             // RowChosen
}};
// clang-format on

QLabel *redNotice(const char *name, QStatusBar *bar)
{
    auto *label = new QLabel(bar);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QStringLiteral("color: #c00000;"));
    label->hide();
    bar->addPermanentWidget(label);
    return label;
}

} // namespace

StatusPanels::StatusPanels(const store::CustomerTable &table, QStatusBar *bar, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_bar(bar)
{
    setObjectName(QStringLiteral("statusPanels"));
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    // Panels 1, 2 and 4 take 18 % of the width each, panel 3 the rest.
    const QList<QLabel *> panels = platform::addStatusPanels(bar, {18, 18, 46, 18});
    std::copy(panels.begin(), panels.end(), m_panels.begin());
    m_autosaveState = redNotice("autosaveState", bar);
    m_versionState = redNotice("versionState", bar);
}

void StatusPanels::note(Event event, qsizetype number, bool allShown)
{
    const std::array<Write, 4> &writes = kWrites[std::size_t(event)];
    for (std::size_t p = 0; p < writes.size(); ++p) {
        switch (writes[p]) {
        case Write::Keep:
            break;
        case Write::Clear:
            m_panels[p]->clear();
            break;
        case Write::Selected:
            writeSelected(number);
            break;
        case Write::Count:
            writeCount();
            break;
        case Write::Handled:
            writeHandled();
            break;
        case Write::RevenueInAll:
            if (allShown)
                writeRevenue();
            break;
        case Write::ClearThenRevenue:
            m_panels[p]->clear();
            writeRevenue();
            break;
        case Write::Revenue:
            writeRevenue();
            break;
        case Write::Found:
            m_panels[p]->setText(store::foundCountText(number));
            break;
        }
    }
}

void StatusPanels::writeCount()
{
    panel(2)->setText(store::customerCountText(m_table.rowCount()));
}

void StatusPanels::writeHandled()
{
    const qsizetype handled = m_table.handledCount();
    panel(3)->setText(store::handledCountsText(handled, m_table.rowCount() - handled));
}

void StatusPanels::writeRevenue()
{
    if (m_table.rowCount() == 0)
        return; // with no rows the panel keeps its text
    panel(4)->setText(store::totalRevenueText(store::totalRevenue(m_table)));
}

void StatusPanels::writeSelected(qsizetype row)
{
    if (row >= 0)
        panel(1)->setText(store::selectedRecordText(row + 1));
}

void StatusPanels::followSteps(history::UndoStack &undo)
{
    connect(&undo, &history::UndoStack::stepBegun, this, [this]() { m_before = PanelTextsPart::textsOf(m_panels); });
    connect(&undo, &history::UndoStack::stepEnding, this,
            [this, &undo]() { undo.addPart(std::make_unique<PanelTextsPart>(m_panels, m_before)); });
}

void StatusPanels::noteAutosave(const QString &error, bool shown)
{
    m_autosaveState->setText(tr("自动保存失败：%1（退出时会再保存一次）").arg(error));
    m_autosaveState->setVisible(shown);
}

void StatusPanels::hideAutosaveFailure()
{
    m_autosaveState->hide();
}

void StatusPanels::noteVersionKept(const QString &failure)
{
    m_versionState->setText(tr("历史版本未能保存：%1").arg(failure));
    m_versionState->setVisible(!failure.isEmpty());
}

void StatusPanels::noteReadOnly(const QString &reason)
{
    auto *state = new QLabel(tr("只读：数据目录不能写入"), m_bar);
    state->setObjectName(QStringLiteral("readOnlyState"));
    state->setToolTip(reason);
    state->setStyleSheet(QStringLiteral("QLabel { color: #c00000; padding: 0 6px; }"));
    m_bar->addPermanentWidget(state);
}

} // namespace mainwin
