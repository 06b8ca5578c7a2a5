// frmOutsideChange: another program changed data.xls while the program ran; the user chooses.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace mainwin {

/**
 * Tells that another program changed the data file (which file, how many
 * customers it has now beside this run's) and offers the three ways on:
 * 合并进来 (cmdMerge), 用外部的版本 (cmdTakeOutside), 保留我的 (cmdKeepMine).
 * 稍后再说 (cmdLater) and Esc choose nothing: autosave stays paused, and the red
 * notice in the status bar opens the dialog again. The first two are offered
 * only when the file can be read.
 */
class OutsideChangeDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutsideChangeDialog)

public:
    enum class Choice { Merge, TakeOutside, KeepMine };

    explicit OutsideChangeDialog(QWidget *parent = nullptr);

    /// What the dialog says; `readable` offers merging and taking the file.
    void describe(const QString &text, bool readable);
    QString text() const;

Q_SIGNALS:
    void chosen(mainwin::OutsideChangeDialog::Choice choice);

private:
    QLabel *m_text = nullptr;
    QPushButton *m_merge = nullptr;
    QPushButton *m_takeOutside = nullptr;
    QPushButton *m_keepMine = nullptr;
    QPushButton *m_later = nullptr;
};

} // namespace mainwin
