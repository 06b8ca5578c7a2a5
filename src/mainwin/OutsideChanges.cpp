// Another program's change to data.xls: the red notice, frmOutsideChange and the choice.
#include "mainwin/OutsideChanges.h"

#include "history/VersionKeeper.h"
#include "importing/OutsideMerge.h"
#include "mainwin/CustomerWorkspace.h"
#include "mainwin/StatusPanels.h"
#include "platform/MessageBoxes.h"
#include "platform/Platform.h"
#include "store/CustomerTable.h"
#include "store/DataKeeper.h"
#include "store/DateTimeText.h"
#include "store/Settings.h"
#include "store/UserStep.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace mainwin {

QString dataFileSaveFailure(const QString &path, const QString &error)
{
    return QCoreApplication::translate("mainwin::MainWindow",
                                       "无法保存客户数据到文件：\n%1\n\n原因：%2\n\n原文件保持不变。")
        .arg(QDir::toNativeSeparators(path), error);
}

OutsideChanges::OutsideChanges(store::CustomerTable &table, platform::Platform &platform,
                               const store::AppSettings &settings, CustomerWorkspace &workspace, StatusPanels &panels,
                               QString dataFile, QStatusBar &bar, QWidget &window, std::function<bool()> windowClosed)
    : QObject(&window)
    , m_table(table)
    , m_platform(platform)
    , m_settings(settings)
    , m_workspace(workspace)
    , m_panels(panels)
    , m_dataFile(std::move(dataFile))
    , m_bar(bar)
    , m_window(window)
    , m_windowClosed(std::move(windowClosed))
{
    m_state = new QToolButton(&m_bar);
    m_state->setObjectName(QStringLiteral("outsideState"));
    m_state->setAutoRaise(true);
    m_state->setStyleSheet(QStringLiteral("color: #c00000;"));
    // Short: beside the four panels on a screen 800 wide (a scale of 2), the
    // panels' counts stay whole. A click opens the choice again.
    m_state->setText(tr("data.xls 被外部修改，自动保存已暂停"));
    m_state->setToolTip(tr("别的程序修改了 data.xls。为了不覆盖它的修改，本程序暂不保存，你的修改都还在。\n"
                           "单击这里选择：合并进来、用外部的版本或保留我的。"));
    m_state->setCursor(Qt::PointingHandCursor);
    m_state->hide();
    connect(m_state, &QToolButton::clicked, this, &OutsideChanges::open);
    m_bar.addPermanentWidget(m_state);
}

void OutsideChanges::setKeeper(store::DataKeeper &keeper)
{
    m_keeper = &keeper;
    connect(m_keeper, &store::DataKeeper::outsideChangeFound, this, &OutsideChanges::found);
}

void OutsideChanges::found()
{
    m_state->show();
    m_panels.hideAutosaveFailure(); // not a failure: the notice says what waits
    // After what found it (an autosave's end, a save on demand) has returned; the
    // dialog stays made once settled, hidden, and comes again for the next change.
    QTimer::singleShot(0, this, [this]() {
        if (!m_windowClosed() && m_keeper && m_keeper->outsideChanged() && !(m_dialog && m_dialog->isVisible()))
            open();
    });
}

OutsideChangeDialog *OutsideChanges::open()
{
    if (!m_keeper || !m_keeper->outsideChanged())
        return nullptr;
    if (!m_dialog) {
        m_dialog = new OutsideChangeDialog(&m_window);
        OutsideChangeDialog *dialog = m_dialog;
        connect(dialog, &OutsideChangeDialog::chosen, this,
                [this, dialog](OutsideChangeDialog::Choice choice) { settle(*dialog, choice); });
    }
    describe(*m_dialog);
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    return m_dialog;
}

void OutsideChanges::describe(OutsideChangeDialog &dialog, const QString &note)
{
    store::CustomerTable outside;
    const store::LoadResult read = m_keeper->readFileNow(outside, &m_seen);
    const bool readable = read.status == store::LoadResult::Status::Read && m_seen.identity.isRegular();
    QString now;
    if (readable)
        now = tr("外部的文件现在有 %1 位客户，本程序中有 %2 位。").arg(outside.rowCount()).arg(m_table.rowCount());
    else if (read.status == store::LoadResult::Status::Missing)
        now = tr("外部的文件已被删除。本程序中有 %1 位客户。").arg(m_table.rowCount());
    else
        now = tr("外部的文件现在无法读取：%1。本程序中有 %2 位客户。").arg(read.error).arg(m_table.rowCount());
    QString text = tr("客户数据文件\n%1\n在本程序运行期间被别的程序修改了。为了不覆盖别人的修改，自动保存已暂停；"
                      "你在本程序中的客户资料都还在，之后的修改也会保留。\n\n%2\n\n")
                       .arg(QDir::toNativeSeparators(m_dataFile), now);
    if (!note.isEmpty())
        text += note + QStringLiteral("\n\n");
    // Only the ways on that are offered now.
    if (readable)
        text += tr("请选择：\n"
                   "• 合并进来：把外部文件中新增和改动的客户按 QQ 号码并入本程序的客户（一步，可以撤销），然后保存；"
                   "本程序改过的客户保留本程序的；\n"
                   "• 用外部的版本：改用外部的文件，本程序现在的客户先存为“替换前”历史版本；\n"
                   "• 保留我的：用本程序的客户覆盖外部的文件；\n"
                   "• 稍后再说：暂不决定，自动保存继续暂停，单击状态栏中的红字可以再打开这个窗口。\n"
                   "无论选哪一项，外部的文件都先存为“外部修改”历史版本。");
    else
        text += tr("请选择：\n"
                   "• 保留我的：用本程序的客户重新写入客户数据文件；\n"
                   "• 稍后再说：暂不决定，自动保存继续暂停，单击状态栏中的红字可以再打开这个窗口。\n"
                   "外部的文件可以读取时，才能选择合并进来或用外部的版本。");
    dialog.describe(text, readable);
}

bool OutsideChanges::settle(OutsideChangeDialog &dialog, OutsideChangeDialog::Choice choice)
{
    using Choice = OutsideChangeDialog::Choice;
    if (!m_keeper || !m_keeper->outsideChanged())
        return true;
    // The choice is about the file the dialog described: changed again since, it
    // is described anew and asked again.
    auto outside = std::make_unique<store::CustomerTable>();
    store::FileState now;
    const store::LoadResult read = m_keeper->readFileNow(*outside, &now);
    const bool same = now.identity == m_seen.identity || (now.hash && now.hash == m_seen.hash);
    const bool readable = read.status == store::LoadResult::Status::Read && now.identity.isRegular();
    if (!same || (!readable && choice != Choice::KeepMine)) {
        describe(dialog, tr("外部的文件刚才又有了变化（见上），请重新选择。"));
        return false;
    }
    // Whatever is chosen, nothing of the other program's file is lost: where it
    // cannot be kept as a version first, nothing is written over it.
    if (now.identity.isRegular()) {
        QString notKept;
        const QMetaObject::Connection why = connect(m_versions, &history::VersionKeeper::keepFailed, this,
                                                    [&notKept](const QString &reason) { notKept = reason; });
        const bool kept = m_versions->keepDataFile(history::VersionKind::Outside);
        disconnect(why);
        if (!kept && choice != Choice::TakeOutside) {
            describe(dialog,
                     tr("外部的文件没能先存为“外部修改”历史版本：%1\n"
                        "为了不丢失别的程序的修改，没有覆盖它。请解决这个问题后再选择，"
                        "或者选择“用外部的版本”。")
                         .arg(notKept.isEmpty() ? tr("原因不明") : notKept));
            return false;
        }
    }
    QString done;
    switch (choice) {
    case Choice::KeepMine:
    case Choice::Merge: {
        importing::OutsideMerge merge;
        if (choice == Choice::Merge) {
            bool everything = false;
            const QSet<QString> changedHere = m_keeper->changedSinceSaved(&everything);
            merge = importing::planOutsideMerge(m_table.snapshot(), outside->snapshot(), changedHere, everything,
                                                store::minuteStamp(m_platform.clock.now(), m_settings.dateTime));
        }
        if (!m_keeper->keepMineOver(now)) {
            describe(dialog, tr("外部的文件刚才又有了变化（见上），请重新选择。"));
            return false;
        }
        if (merge.plan) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            {
                store::UserStep step(m_table, tr("合并外部的修改"));
                merge.plan->apply(m_table);
                m_panels.note(StatusPanels::Event::FiguresChanged);
            }
            QApplication::restoreOverrideCursor();
            done = tr("已合并外部的修改：新增 %1 位，更新 %2 位").arg(merge.plan->added()).arg(merge.plan->updated());
            if (merge.keptOurs > 0)
                done += tr("；本程序上次保存后改过的 %1 位客户保留本程序的内容").arg(merge.keptOurs);
            if (merge.sharedNumber > 0)
                done += tr("；%1 行的 QQ 号码有不止一位客户在用，分不清是哪一位，没有合并（在“外部修改”历史版本中）")
                            .arg(merge.sharedNumber);
            if (merge.plan->problemCount() > 0)
                done += tr("；%1 行没有有效的 QQ 号码或号码重复，没有合并（在“外部修改”历史版本中）")
                            .arg(merge.plan->problemCount());
        } else if (now.identity.isRegular()) {
            done = tr("已保留本程序的客户资料；外部的文件存为“外部修改”历史版本");
        } else {
            done = tr("已保留本程序的客户资料"); // a folder, a pipe, a link to nothing: no file to keep
        }
        break;
    }
    case Choice::TakeOutside: {
        const qsizetype rows = outside->rowCount();
        {
            // One step, as a restore: the table's replacement keeps this run's
            // customers as a "替换前" version first, and 撤销 brings them back.
            store::UserStep step(m_table, tr("用外部的版本"));
            m_table.takeRowsOf(*outside);
            m_workspace.showAllCustomers();
            m_panels.note(StatusPanels::Event::FiguresChanged);
        }
        m_keeper->takeOutsideFile(now, read);
        done = tr("已改用外部的文件，共 %1 位客户；本程序原来的客户存为“替换前”历史版本").arg(rows);
        break;
    }
    }
    m_state->hide();
    dialog.accept();
    m_bar.showMessage(done, 8000);
    if (choice != Choice::TakeOutside) {
        QString error;
        if (!m_keeper->flush(&error) && !m_keeper->outsideChanged())
            m_platform.messageBoxes.warning(&m_window, platform::applicationTitle(),
                                            dataFileSaveFailure(m_dataFile, error));
    }
    return true;
}

bool OutsideChanges::settleNow()
{
    OutsideChangeDialog *dialog = open();
    if (!dialog)
        return true;
    // Modal now: the program waits for the answer (exit, 备份, hiding in the tray).
    dialog->hide();
    dialog->exec();
    return !m_keeper->outsideChanged();
}

bool OutsideChanges::setAsideAtExit(QString *error)
{
    QString aside;
    const bool kept = m_keeper->flushOrSetAside(m_platform.clock.now(), &aside, error);
    if (!aside.isEmpty()) // where this run's customers are now: a box with the sign that says so
        m_platform.messageBoxes.information(
            &m_window, platform::applicationTitle(),
            tr("客户数据文件 %1 被别的程序修改过，没有覆盖它。\n\n"
               "本次的客户资料已另存为：\n%2")
                .arg(QDir::toNativeSeparators(m_dataFile), QDir::toNativeSeparators(aside)));
    return kept;
}

} // namespace mainwin
