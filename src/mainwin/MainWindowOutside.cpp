// frmMain and another program's change to data.xls: the red notice, frmOutsideChange and the choice.
#include "mainwin/MainWindow.h"

#include "history/VersionKeeper.h"
#include "importing/OutsideMerge.h"
#include "mainwin/CustomerWorkspace.h"
#include "mainwin/StatusPanels.h"
#include "platform/Platform.h"
#include "store/CustomerTable.h"
#include "store/DataKeeper.h"
#include "store/DateTimeText.h"
#include "store/UserStep.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace mainwin {

void MainWindow::buildOutsideState()
{
    m_outsideState = new QToolButton(statusBar());
    m_outsideState->setObjectName(QStringLiteral("outsideState"));
    m_outsideState->setAutoRaise(true);
    m_outsideState->setStyleSheet(QStringLiteral("color: #c00000;"));
    // Short: beside the four panels on a screen 800 wide (a scale of 2), the
    // panels' counts stay whole. A click opens the choice again.
    m_outsideState->setText(tr("data.xls 被外部修改，自动保存已暂停"));
    m_outsideState->setToolTip(tr("别的程序修改了 data.xls。为了不覆盖它的修改，本程序暂不保存，你的修改都还在。\n"
                                  "单击这里选择：合并进来、用外部的版本或保留我的。"));
    m_outsideState->setCursor(Qt::PointingHandCursor);
    m_outsideState->hide();
    connect(m_outsideState, &QToolButton::clicked, this, &MainWindow::openOutsideChange);
    statusBar()->addPermanentWidget(m_outsideState);
}

void MainWindow::outsideChangeFound()
{
    m_outsideState->show();
    m_statusPanels->hideAutosaveFailure(); // not a failure: the notice says what waits
    // After what found it (an autosave's end, a save on demand) has returned; the
    // dialog stays made once settled, hidden, and comes again for the next change.
    QTimer::singleShot(0, this, [this]() {
        if (!m_closed && m_dataKeeper && m_dataKeeper->outsideChanged()
            && !(m_outsideDialog && m_outsideDialog->isVisible()))
            openOutsideChange();
    });
}

OutsideChangeDialog *MainWindow::openOutsideChange()
{
    if (!m_dataKeeper || !m_dataKeeper->outsideChanged())
        return nullptr;
    if (!m_outsideDialog) {
        m_outsideDialog = new OutsideChangeDialog(this);
        OutsideChangeDialog *dialog = m_outsideDialog;
        connect(dialog, &OutsideChangeDialog::chosen, this,
                [this, dialog](OutsideChangeDialog::Choice choice) { settleOutsideChange(*dialog, choice); });
    }
    describeOutsideChange(*m_outsideDialog);
    m_outsideDialog->show();
    m_outsideDialog->raise();
    m_outsideDialog->activateWindow();
    return m_outsideDialog;
}

void MainWindow::describeOutsideChange(OutsideChangeDialog &dialog, const QString &note)
{
    store::CustomerTable outside;
    const store::LoadResult read = m_dataKeeper->readFileNow(outside, &m_outsideSeen);
    const bool readable = read.status == store::LoadResult::Status::Read && m_outsideSeen.identity.isRegular();
    QString now;
    if (readable)
        now = tr("外部的文件现在有 %1 位客户，本程序中有 %2 位。").arg(outside.rowCount()).arg(m_table.rowCount());
    else if (read.status == store::LoadResult::Status::Missing)
        now = tr("外部的文件已被删除。本程序中有 %1 位客户。").arg(m_table.rowCount());
    else
        now = tr("外部的文件现在无法读取：%1。本程序中有 %2 位客户。").arg(read.error).arg(m_table.rowCount());
    QString text = tr("客户数据文件\n%1\n在本程序运行期间被别的程序修改了。为了不覆盖别人的修改，自动保存已暂停；"
                      "你在本程序中的客户资料都还在，之后的修改也会保留。\n\n%2\n\n")
                       .arg(QDir::toNativeSeparators(dataFilePath()), now);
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

bool MainWindow::settleOutsideChange(OutsideChangeDialog &dialog, OutsideChangeDialog::Choice choice)
{
    using Choice = OutsideChangeDialog::Choice;
    if (!m_dataKeeper || !m_dataKeeper->outsideChanged())
        return true;
    // The choice is about the file the dialog described: changed again since, it
    // is described anew and asked again.
    auto outside = std::make_unique<store::CustomerTable>();
    store::FileState now;
    const store::LoadResult read = m_dataKeeper->readFileNow(*outside, &now);
    const bool same = now.identity == m_outsideSeen.identity || (now.hash && now.hash == m_outsideSeen.hash);
    const bool readable = read.status == store::LoadResult::Status::Read && now.identity.isRegular();
    if (!same || (!readable && choice != Choice::KeepMine)) {
        describeOutsideChange(dialog, tr("外部的文件刚才又有了变化（见上），请重新选择。"));
        return false;
    }
    // Whatever is chosen, nothing of the other program's file is lost: where it
    // cannot be kept as a version first, nothing is written over it.
    if (now.identity.isRegular()) {
        QString notKept;
        const QMetaObject::Connection why = connect(m_versions.get(), &history::VersionKeeper::keepFailed, this,
                                                    [&notKept](const QString &reason) { notKept = reason; });
        const bool kept = m_versions->keepDataFile(history::VersionKind::Outside);
        disconnect(why);
        if (!kept && choice != Choice::TakeOutside) {
            describeOutsideChange(dialog,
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
            const QSet<QString> changedHere = m_dataKeeper->changedSinceSaved(&everything);
            merge = importing::planOutsideMerge(m_table.snapshot(), outside->snapshot(), changedHere, everything,
                                                store::minuteStamp(m_platform.clock.now(), m_settings.dateTime));
        }
        if (!m_dataKeeper->keepMineOver(now)) {
            describeOutsideChange(dialog, tr("外部的文件刚才又有了变化（见上），请重新选择。"));
            return false;
        }
        if (merge.plan) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            {
                store::UserStep step(m_table, tr("合并外部的修改"));
                merge.plan->apply(m_table);
                m_statusPanels->note(StatusPanels::Event::FiguresChanged);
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
            m_workspace->showAllCustomers();
            m_statusPanels->note(StatusPanels::Event::FiguresChanged);
        }
        m_dataKeeper->takeOutsideFile(now, read);
        done = tr("已改用外部的文件，共 %1 位客户；本程序原来的客户存为“替换前”历史版本").arg(rows);
        break;
    }
    }
    m_outsideState->hide();
    dialog.accept();
    statusBar()->showMessage(done, 8000);
    if (choice != Choice::TakeOutside) {
        QString error;
        if (!m_dataKeeper->flush(&error) && !m_dataKeeper->outsideChanged())
            m_platform.messageBoxes.warning(this, title(), saveFailureText(error));
    }
    return true;
}

bool MainWindow::settleOutsideChangeNow()
{
    OutsideChangeDialog *dialog = openOutsideChange();
    if (!dialog)
        return true;
    // Modal now: the program waits for the answer (exit, 备份, hiding in the tray).
    dialog->hide();
    dialog->exec();
    return !m_dataKeeper->outsideChanged();
}

bool MainWindow::setAsideAtExit(QString *error)
{
    QString aside;
    const bool kept = m_dataKeeper->flushOrSetAside(m_platform.clock.now(), &aside, error);
    if (!aside.isEmpty()) // where this run's customers are now: a box with the sign that says so
        m_platform.messageBoxes.information(
            this, title(),
            tr("客户数据文件 %1 被别的程序修改过，没有覆盖它。\n\n"
               "本次的客户资料已另存为：\n%2")
                .arg(QDir::toNativeSeparators(dataFilePath()), QDir::toNativeSeparators(aside)));
    return kept;
}

} // namespace mainwin
