// The add dialog, quick add and deleting, driven through the main window.
#include "entry/AddDialog.h"
#include "entry/FieldEditor.h"
#include "entry/QuickAddDialog.h"
#include "find/FindDialog.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace testing;
using store::Column;

namespace {

// Month, day and hour carry no leading zeros. The add tests expect this text in the eleventh and
// last cell of a new customer's row.
const QString kStamp = QStringLiteral("2014-3-1 9:05"); // the fake clock's minute

// Numbers come in table order, and a customer without one gives an empty string. Comparing the
// list therefore checks which rows are left, their order and the unnumbered ones at once.
QStringList qqColumn(const store::CustomerTable &table)
{
    QStringList numbers;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        numbers << table.cell(r, Column::Qq).toString();
    return numbers;
}

// An existing file is overwritten, and the bytes go out untranslated, so "\r\n" stays exactly as a
// test wrote it. The file is closed when `f` goes out of scope, so it is complete before a dialog
// reads it. The function must return void because QVERIFY returns from it on failure.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The search covers nested children too and matches both object name and type. A name that belongs
// to a widget of another type gives null, so `W` has to fit the widget: the QQ box of the add
// dialog is a QComboBox, that of quick add a QLineEdit.
template<typename W> W *child(QWidget *parent, const char *name)
{
    return parent->findChild<W *>(QLatin1String(name));
}

/// `length` Chinese characters, with no digit among them (quick add would take
/// digits for numbers), different all along, so that a cut shows.
QString longText(qsizetype length)
{
    // The text starts uninitialized because the loop writes every position.
    QString text(length, Qt::Uninitialized);
    // The code points run from 0x4E00 to 0x9C1F and then start again, so position 20000 repeats
    // position 0. They stay below the surrogates, which makes one character one QChar and lets
    // size() count characters.
    for (qsizetype i = 0; i < length; ++i)
        text[i] = QChar(char16_t(0x4E00 + i % 20000));
    return text;
}

/// Puts `text` on the system's clipboard and pastes it into `box` with `key`,
/// as a user does.
void paste(QLineEdit *box, const QString &text, const QKeySequence &key)
{
    QGuiApplication::clipboard()->setText(text);
    // The system may hand over the clipboard with a delay, so the text must have arrived before
    // the key is sent. Only the sizes are compared, which keeps a failure message short for very
    // long texts.
    QTRY_COMPARE(QGuiApplication::clipboard()->text().size(), text.size());
    box->setFocus();
    // Ctrl+A selects what the box holds, so the paste replaces it rather than adding to it. The
    // length that arrives is then the length of `text` alone.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keySequence(box, key);
}

} // namespace

// Qt Test runs each slot by itself, and a slot ending in `_data` supplies the rows for the slot of
// the same name. Every test builds its own Harness, so tables, windows and recorded message boxes
// do not carry over from one test or row to the next.
class TestEntryDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addDialog_opensOnceAndIsRaisedAfter();
    void addDialog_checks_data();
    void addDialog_checks();
    void addDialog_historyWrittenOnCloseNotOnProgramEnd();
    void addDialog_completesOnlyWhatIsTyped_data();
    void addDialog_completesOnlyWhatIsTyped();
    void addDialog_completesAfterAnInputMethodCommit();
    void addDialog_historyFileProblemToldOnceAndNeverBlocks();
    void quickAdd_addsAndEmptiesTheBox();
    void quickAdd_neverDeletesOtherCustomers();
    void quickAdd_takesAWholePastedLine();
    void boxes_takeAWholeLineAndRefuseALongerOne_data();
    void boxes_takeAWholeLineAndRefuseALongerOne();
    void addDialogs_showTheNewCustomer_data();
    void addDialogs_showTheNewCustomer();
    void delete_marksInEachView_data();
    void delete_marksInEachView();
    void delete_noDeletesNothing();
};

// The dialog is opened by the button and then asked for again through the menu. The same pointer
// and the nickname "kept" show that the second request neither builds another dialog nor resets
// the first.
void TestEntryDialogs::addDialog_opensOnceAndIsRaisedAfter()
{
    Harness h(fixture());
    h.click("cmdAdd");
    entry::AddDialog *dialog = testing::latestWindow<entry::AddDialog>(*h.window, "frmAddItem");
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->objectName(), QStringLiteral("frmAddItem"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("添加"));
    QVERIFY(!dialog->isModal());
    child<QLineEdit>(dialog, "TextNicheng")->setText(QStringLiteral("kept"));
    h.window->findChild<QAction *>(QStringLiteral("mnuAddQQ"))->trigger();
    QCOMPARE(testing::latestWindow<entry::AddDialog>(*h.window, "frmAddItem"), dialog);
    QCOMPARE(child<QLineEdit>(dialog, "TextNicheng")->text(), QStringLiteral("kept"));
    // families() gives the names that were asked for, not the font the system found, so this holds
    // on a machine without 宋体 installed.
    QCOMPARE(child<QComboBox>(dialog, "CBoxqqhao")->font().pointSizeF(), 10.5);
    QCOMPARE(child<QComboBox>(dialog, "CBoxqqhao")->font().families().first(), QStringLiteral("宋体"));
    // These are looked up as plain QWidgets, so only their presence under the name counts.
    // QVERIFY2 prints the name that is missing.
    for (const char *name : {"CBoxFenzu", "CBoxRevenue", "TextBeizhu", "CmdAddItem", "cmdcancle"})
        QVERIFY2(dialog->findChild<QWidget *>(QLatin1String(name)), name);
}

// Together the rows fix the order of the checks and their side effects. Numbers of 5 to 12 digits
// are accepted. A duplicate is the only refusal that leaves the panel unwritten, and a wrong
// length is the only one that empties boxes.
void TestEntryDialogs::addDialog_checks_data()
{
    QTest::addColumn<QString>("qq");
    QTest::addColumn<QString>("message"); // empty: accepted
    // True where a refusal clears the QQ, nickname and remark boxes. Group and revenue keep their
    // text even then.
    QTest::addColumn<bool>("emptied");
    QTest::addColumn<bool>("panelWritten");

    const QString dup = QStringLiteral("此QQ已经添加！请不要重复添加。");
    const QString other = QStringLiteral("只能输入QQ号码，不能包含其他字符！");
    const QString length = QStringLiteral("你输入的可能不是有效的QQ号！");
    QTest::newRow("five digits") << "54321" << QString() << false << true;
    QTest::newRow("twelve digits") << "123456789012" << QString() << false << true;
    QTest::newRow("duplicate") << "87654321" << dup << false << false;
    // addDialog_checks() puts a customer "1234" into the table first. The number is both too short
    // and already there, and the duplicate message must win.
    QTest::newRow("duplicate before length") << "1234" << dup << false << false;
    QTest::newRow("empty") << "" << QStringLiteral("必须输入QQ号码！") << false << true;
    QTest::newRow("letter") << "12345a" << other << false << true;
    // The blank is not trimmed away: it counts as a character other than a digit.
    QTest::newRow("leading blank") << " 12345" << other << false << true;
    QTest::newRow("decimal point") << "12345.6" << other << false << true;
    // Unlike "1234" above, this number is in no row of the table, so the length check is reached.
    QTest::newRow("four digits") << "4321" << length << true << true;
    QTest::newRow("thirteen digits") << "1234567890123" << length << true << true;
}

void TestEntryDialogs::addDialog_checks()
{
    QFETCH(QString, qq);
    QFETCH(QString, message);
    QFETCH(bool, emptied);
    QFETCH(bool, panelWritten);

    Harness h(fixture());
    // The dialog would refuse four digits, so this customer has to go straight into the table. It
    // makes seven customers with the fixture's six.
    h.table.appendRow(store::CustomerRow::fromCells({QString(), QString(), QStringLiteral("1234")}));
    const qsizetype before = h.table.rowCount();
    entry::AddDialog *dialog = h.window->hub().openAddDialog();
    auto *qqBox = child<QComboBox>(dialog, "CBoxqqhao");
    qqBox->setEditText(qq);
    child<QLineEdit>(dialog, "TextNicheng")->setText(QStringLiteral("小李"));
    child<QLineEdit>(dialog, "TextBeizhu")->setText(QStringLiteral("要发票"));
    child<QComboBox>(dialog, "CBoxFenzu")->setEditText(QStringLiteral("北京"));
    child<QComboBox>(dialog, "CBoxRevenue")->setEditText(QStringLiteral("100元"));
    // A marker that no total can equal. After a refusal the total is unchanged, so without it a
    // panel written again would look the same as one left alone.
    h.window->statusPanels().panel(2)->setText(QStringLiteral("before"));
    // What both add dialogs signal: the figures at every confirm that writes the
    // panel, a customer only where one went in.
    QSignalSpy figures(dialog, &entry::AddingDialog::figuresChanged);
    // Both spies are set up after the dialog is open and before the click, so they count the
    // signals of this one confirm only.
    QSignalSpy added(dialog, &entry::AddingDialog::customerAdded);

    child<QPushButton>(dialog, "CmdAddItem")->click();

    QCOMPARE(figures.count(), int(panelWritten));
    // An empty `message` stands for an accepted number. The signal's argument is the new
    // customer's row: with seven customers before, the new one is row 7.
    QCOMPARE(added.count(), int(message.isEmpty()));
    if (message.isEmpty())
        QCOMPARE(added.at(0).at(0).value<qsizetype>(), h.table.rowCount() - 1);

    QVERIFY(dialog->isVisible()); // it stays open either way
    const auto &boxes = h.fakes.messageBoxes.boxes;
    if (message.isEmpty()) {
        QVERIFY(boxes.isEmpty());
        QCOMPARE(h.table.rowCount(), before + 1);
        const qsizetype r = h.table.rowCount() - 1;
        // The whole row is compared, so a value in the wrong column shows as well. The first cell
        // stays empty because a new customer is not yet marked as handled.
        QCOMPARE(h.table.row(r),
                 store::CustomerRow::fromCells({QString(), QStringLiteral("小李"), qq, QStringLiteral("要发票"),
                                                QStringLiteral("北京"), QStringLiteral("100元"), QString(), QString(),
                                                QString(), QString(), kStamp}));
        // The number leads the history as soon as it is accepted, while the file is written only
        // when the dialog closes.
        QCOMPARE(dialog->history().entries().first(), qq);
        QCOMPARE(qqBox->currentText(), qq);
        QCOMPARE(child<QLineEdit>(dialog, "TextNicheng")->text(), QStringLiteral("小李"));
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).text, message);
        QCOMPARE(boxes.at(0).title, MainWindow::title());
        QCOMPARE(boxes.at(0).buttons, QMessageBox::Ok);
        QCOMPARE(h.table.rowCount(), before);
        // A refused number must not be offered for completion later, so it does not enter the
        // history.
        QVERIFY(dialog->history().entries().isEmpty());
        // The "empty" row has `emptied` false, yet its box is empty because nothing was typed. The
        // second condition covers that row.
        QCOMPARE(qqBox->currentText().isEmpty(), emptied || qq.isEmpty());
        QCOMPARE(child<QLineEdit>(dialog, "TextNicheng")->text().isEmpty(), emptied);
        QCOMPARE(child<QLineEdit>(dialog, "TextBeizhu")->text().isEmpty(), emptied);
        QCOMPARE(child<QComboBox>(dialog, "CBoxFenzu")->currentText(), QStringLiteral("北京"));
        QCOMPARE(child<QComboBox>(dialog, "CBoxRevenue")->currentText(), QStringLiteral("100元"));
    }
    // The total is read after the confirm: 8 for an accepted number, 7 for a refused one. Only the
    // two duplicate rows still find "before".
    QCOMPARE(h.panel(2),
             panelWritten ? QStringLiteral("总客户数：%1").arg(h.table.rowCount()) : QStringLiteral("before"));
}

void TestEntryDialogs::addDialog_historyWrittenOnCloseNotOnProgramEnd()
{
    Harness h(fixture());
    const QString path = h.dir.filePath(QStringLiteral("qqhao.ini"));
    // Reading takes the digits out of a line and skips a line without any: "QQ: 11111" gives 11111
    // and "abc" gives nothing.
    writeFile(path, "QQ: 11111\r\nabc\r\n22222\r\n");

    entry::AddDialog *dialog = h.window->hub().openAddDialog();
    QCOMPARE(dialog->history().entries(), (QStringList {"11111", "22222"}));
    auto *qqBox = child<QComboBox>(dialog, "CBoxqqhao");
    QCOMPARE(qqBox->count(), 2);
    // The list is filled but the box starts empty, so a confirm cannot add an old number by
    // accident.
    QCOMPARE(qqBox->currentText(), QString());
    // The number is already second in the history. Confirming it must move it to the front, not
    // list it twice, so the count stays at 2.
    qqBox->setEditText(QStringLiteral("22222"));
    QTest::keyClick(qqBox, Qt::Key_Return); // Enter confirms, like "确定"
    QCOMPARE(qqBox->itemText(0), QStringLiteral("22222"));
    QCOMPARE(qqBox->count(), 2);

    child<QPushButton>(dialog, "cmdcancle")->click();
    // Asked for again before the closed dialog is gone, a new one comes up.
    QVERIFY(h.window->hub().openAddDialog() != dialog);
    QVERIFY(testing::latestWindow<entry::AddDialog>(*h.window, "frmAddItem")->isVisible());
    testing::latestWindow<entry::AddDialog>(*h.window, "frmAddItem")->close();
    // A closed dialog goes away only once the event loop runs, and the wait runs it. Without the
    // wait, the opening further down could come while the old dialog still exists.
    QTRY_VERIFY(!testing::latestWindow<entry::AddDialog>(*h.window, "frmAddItem"));
    // The file is rewritten from the list: latest number first, one to a line. The "QQ: " label
    // and the line "abc" are gone.
    QCOMPARE(readAll(path), QByteArray("22222\r\n11111\r\n"));

    // Opened again, it reads the file afresh; the program ending with it open
    // leaves the file as it was.
    dialog = h.window->hub().openAddDialog();
    QCOMPARE(dialog->history().entries(), (QStringList {"22222", "11111"}));
    child<QComboBox>(dialog, "CBoxqqhao")->setEditText(QStringLiteral("33333"));
    // 33333 is accepted and so joins the open dialog's history. The unchanged file below therefore
    // shows that ending the program skips the writing, not that there was nothing to write.
    child<QPushButton>(dialog, "CmdAddItem")->click();
    h.window->close();
    QCOMPARE(readAll(path), QByteArray("22222\r\n11111\r\n"));
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
}

// Each row gives keys to send, the clipboard's text, what the box must then show and which part
// must be selected. Completion takes the first history entry that begins with the typed text and
// selects the part it added, so the next key replaces that part.
void TestEntryDialogs::addDialog_completesOnlyWhatIsTyped_data()
{
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");

    // The history: 28712345, 12345678, 67890, 67111.
    auto keys
        = [](std::initializer_list<std::pair<QString, Qt::KeyboardModifiers>> typed,
             std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> after = {}, const QString &more = {}) {
              // The order is fixed: first the typed text, then single keys such as Home or Ctrl+A,
              // then `more` without modifiers. Any of the three may be empty and then adds no
              // event.
              QTestEventList list;
              for (const auto &[text, modifiers] : typed)
                  list.addKeyClicks(text, modifiers);
              for (const auto &[key, modifiers] : after)
                  list.addKeyClick(key, modifiers);
              list.addKeyClicks(more);
              return list;
          };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Both 67890 and 67111 begin with 6. The one that comes first in the history is taken.
    QTest::newRow("a digit completes from the first match") << keys({{"6", none}}) << ""
                                                            << "67890"
                                                            << "7890";
    // After "6" the box shows 67890 with 7890 selected. The 7 replaces that tail and completes to
    // 67890 again, then the 1 gives 671, which only 67111 matches.
    QTest::newRow("typing on replaces the tail") << keys({{"671", none}}) << ""
                                                 << "67111"
                                                 << "11";
    // "671" has completed to 67111. The 5 replaces the selected 11, and as no entry begins with
    // 6715, nothing is added or selected.
    QTest::newRow("no entry begins so") << keys({{"6715", none}}) << ""
                                        << "6715"
                                        << "";
    // "287" completes to 28712345, which Ctrl+A selects whole. The 1 replaces it and completes to
    // 12345678, and 2, 3 and 4 each shorten the selected tail until 5678 is left.
    QTest::newRow("Ctrl+A, then typing replaces it all")
        << keys({{"287", none}}, {{Qt::Key_A, Qt::ControlModifier}}, "1234") << ""
        << "12345678"
        << "5678";
    QTest::newRow("Shift alone completes nothing") << keys({}, {{Qt::Key_Shift, none}}) << ""
                                                   << ""
                                                   << "";
    // Home drops the selection and moves to the front, so the 9 goes in before 67890. Had
    // completion set the cursor or the selection again, the 9 would land elsewhere.
    QTest::newRow("Home keeps the cursor where it went") << keys({{"6", none}}, {{Qt::Key_Home, none}}, "9") << ""
                                                         << "967890"
                                                         << "";
    // End and Left put the cursor between the 9 and the 0 of 67890. The typed 9 goes in there and
    // gives 678990.
    QTest::newRow("an arrow keeps the cursor where it went")
        << keys({{"6", none}}, {{Qt::Key_End, none}, {Qt::Key_Left, none}}, "9") << ""
        << "678990"
        << "";
    QTest::newRow("a function key leaves the tail selected") << keys({{"6", none}}, {{Qt::Key_F2, none}}) << ""
                                                             << "67890"
                                                             << "7890";
    // The key removes the selected 11 from 67111. Completing 671 again at once would bring it
    // back, and the user could never get rid of a suggestion.
    QTest::newRow("Delete leaves the shortened text") << keys({{"671", none}}, {{Qt::Key_Delete, none}}) << ""
                                                      << "671"
                                                      << "";
    QTest::newRow("Backspace leaves the shortened text") << keys({{"671", none}}, {{Qt::Key_Backspace, none}}) << ""
                                                         << "671"
                                                         << "";
    // 671 is the beginning of 67111, so a completion after pasting would turn it into another
    // number.
    QTest::newRow("Ctrl+V: a pasted number stands as pasted") << keys({}, {{Qt::Key_V, Qt::ControlModifier}}) << "671"
                                                              << "671"
                                                              << "";
    // "1" completes to 12345678, and the cut takes the selected 2345678. The 1 that is left would
    // match again but must stay alone.
    QTest::newRow("Ctrl+X cuts the tail for good") << keys({{"1", none}}, {{Qt::Key_X, Qt::ControlModifier}}) << ""
                                                   << "1"
                                                   << "";
}

void TestEntryDialogs::addDialog_completesOnlyWhatIsTyped()
{
    QFETCH(QTestEventList, keys);
    QFETCH(QString, clipboard);
    QFETCH(QString, text);
    QFETCH(QString, selected);

    Harness h(fixture());
    // The file has to be in place before the dialog opens, because the history is read then. The
    // order of its lines decides which entry matches first.
    writeFile(h.dir.filePath(QStringLiteral("qqhao.ini")), "28712345\r\n12345678\r\n67890\r\n67111\r\n");
    h.window->show();
    entry::AddDialog *dialog = h.window->hub().openAddDialog();
    auto *box = child<QComboBox>(dialog, "CBoxqqhao");
    QLineEdit *edit = box->lineEdit();
    if (!clipboard.isEmpty())
        QGuiApplication::clipboard()->setText(clipboard);

    // The keys go to the combo box, which passes them on to its line edit, the same way real
    // typing takes.
    keys.simulate(box);
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->selectedText(), selected);

    // Enter stores what the box shows.
    const qsizetype before = h.table.rowCount();
    QTest::keyClick(box, Qt::Key_Return);
    // Shorter texts are not valid numbers and would be refused, so only the longer ones are
    // checked in the table. An accepted completion is stored whole: after "6" and Enter the
    // customer has 67890. The new row's index is the old row count.
    if (text.size() >= 5) {
        QCOMPARE(h.table.rowCount(), before + 1);
        QCOMPARE(h.table.cell(before, Column::Qq), text);
    }
}

// Text from an input method arrives as an event of its own and not as a key press, so completion
// tied to key presses alone would miss it.
void TestEntryDialogs::addDialog_completesAfterAnInputMethodCommit()
{
    Harness h(fixture());
    writeFile(h.dir.filePath(QStringLiteral("qqhao.ini")), "67890\r\n");
    auto *box = child<QComboBox>(h.window->hub().openAddDialog(), "CBoxqqhao");
    // Text still being composed is shown in the box but is not part of text(). Only the commit
    // string of the second event puts the 6 in.
    QInputMethodEvent composing(QStringLiteral("6"), {});
    QCoreApplication::sendEvent(box, &composing);
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("6"));
    QCoreApplication::sendEvent(box, &committed);
    QTRY_COMPARE(box->lineEdit()->text(), QStringLiteral("67890"));
    QCOMPARE(box->lineEdit()->selectedText(), QStringLiteral("7890"));
}

// The problem comes up when the history is read and again when it is written, here with two
// dialogs one after the other. One message in all is allowed, so what was told must be remembered
// beyond the life of a single dialog.
void TestEntryDialogs::addDialog_historyFileProblemToldOnceAndNeverBlocks()
{
    Harness h(fixture());
    QVERIFY(QDir().mkpath(h.dir.filePath(QStringLiteral("qqhao.ini")))); // cannot be read nor written
    entry::AddDialog *dialog = h.window->hub().openAddDialog();
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    QVERIFY(h.fakes.messageBoxes.boxes.at(0).text.contains(QStringLiteral("qqhao.ini")));
    QVERIFY(dialog->history().entries().isEmpty());

    child<QComboBox>(dialog, "CBoxqqhao")->setEditText(QStringLiteral("24680"));
    child<QPushButton>(dialog, "CmdAddItem")->click();
    // The fixture's six customers and the new one: adding works although the history cannot be
    // stored.
    QCOMPARE(h.table.rowCount(), 7);
    dialog->close();
    QTRY_VERIFY(!testing::latestWindow<entry::AddDialog>(*h.window, "frmAddItem"));
    // A new dialog meets the same trouble on opening and on closing, yet the count below must
    // still be 1.
    h.window->hub().openAddDialog()->close();
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
}

void TestEntryDialogs::quickAdd_addsAndEmptiesTheBox()
{
    Harness h(fixture());
    h.click("CmdQuickAdd1");
    entry::QuickAddDialog *dialog = testing::latestWindow<entry::QuickAddDialog>(*h.window, "frmQuickAdd");
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("快捷添加"));
    h.window->findChild<QAction *>(QStringLiteral("mnuQuickAdd"))->trigger();
    QCOMPARE(testing::latestWindow<entry::QuickAddDialog>(*h.window, "frmQuickAdd"), dialog);

    auto *line = child<QLineEdit>(dialog, "Textqqhao");
    // The number splits the line: what stands before it is the nickname, what follows is the
    // remark. The blank inside the remark is dropped, so "老 客户" becomes "老客户".
    line->setText(QStringLiteral("张三 88888888 老 客户"));
    QTest::keyClick(line, Qt::Key_Return); // Enter adds, like the button
    QCOMPARE(h.table.rowCount(), 7);
    QCOMPARE(h.table.row(6),
             store::CustomerRow::fromCells({QString(), QStringLiteral("张三"), QStringLiteral("88888888"),
                                            QStringLiteral("老客户"), QString(), QString(), QString(), QString(),
                                            QString(), QString(), kStamp}));
    QCOMPARE(line->text(), QString());
    QCOMPARE(h.panel(2), QStringLiteral("总客户数：7"));
    // One of the fixture's customers is handled. The new one counts as pending, which makes 1 and
    // 6 out of 7.
    QCOMPARE(h.panel(3), QStringLiteral("已处理客户数：1；待处理客户数：6"));
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());

    // An empty box: the message, and the figures written all the same.
    h.window->statusPanels().panel(2)->setText(QStringLiteral("before"));
    child<QPushButton>(dialog, "CmdQuickAdd")->click();
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    QCOMPARE(h.fakes.messageBoxes.boxes.at(0).text, QStringLiteral("必须输入QQ号码！"));
    QCOMPARE(h.panel(2), QStringLiteral("总客户数：7"));
}

void TestEntryDialogs::quickAdd_neverDeletesOtherCustomers()
{
    // Two customers from the file have no QQ number; neither a line without a
    // number nor a duplicate may take them away.
    Harness h(
        gbLines({QStringLiteral("\t无号码甲"), QStringLiteral("\t老客户\t12345678"), QStringLiteral("\t无号码乙")}));
    entry::QuickAddDialog *dialog = h.window->hub().openQuickAdd();
    auto *line = child<QLineEdit>(dialog, "Textqqhao");
    auto *add = child<QPushButton>(dialog, "CmdQuickAdd");

    // Text without any digit is another case than an empty box: it has its own message, and the
    // box is emptied afterwards.
    line->setText(QStringLiteral("只有名字"));
    add->click();
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1); // once, not once per empty number
    QCOMPARE(h.fakes.messageBoxes.boxes.at(0).text, QStringLiteral("你没有输入QQ号！"));
    QCOMPARE(h.fakes.messageBoxes.boxes.at(0).title, MainWindow::title());
    // The unnumbered customers stand first and last. Were the missing number treated as a
    // duplicate of theirs, one of these empty strings would be gone.
    QCOMPARE(qqColumn(h.table), (QStringList {"", "12345678", ""}));
    QCOMPARE(line->text(), QString());

    h.window->statusPanels().panel(2)->setText(QStringLiteral("before"));
    line->setText(QStringLiteral("又来了 12345678"));
    add->click();
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 2);
    QCOMPARE(h.fakes.messageBoxes.boxes.at(1).text, QStringLiteral("此QQ已经添加！请不要重复添加。"));
    // A duplicate is told under a title of its own here, while the add dialog uses the main
    // window's title for the same text.
    QCOMPARE(h.fakes.messageBoxes.boxes.at(1).title, QStringLiteral("提示"));
    QCOMPARE(qqColumn(h.table), (QStringList {"", "12345678", ""}));
    QCOMPARE(line->text(), QStringLiteral("又来了 12345678")); // kept for correction
    // As in the add dialog, a duplicate leaves the figures unwritten.
    QCOMPARE(h.panel(2), QStringLiteral("before"));
}

void TestEntryDialogs::quickAdd_takesAWholePastedLine()
{
    // A line of 40,000 characters, pasted from a chat: the customer gets all of
    // it (Qt's box would keep 32,767 and say nothing).
    Harness h(fixture());
    h.window->show();
    entry::QuickAddDialog *dialog = h.window->hub().openQuickAdd();
    auto *line = child<QLineEdit>(dialog, "Textqqhao");
    // The text has neither digits nor blanks. 88888888 is therefore the only number in the line,
    // and the remark can be compared character by character.
    const QString remark = longText(40000);
    const QString pasted = QStringLiteral("张三 88888888 ") + remark;
    paste(line, pasted, QKeySequence(Qt::ControlModifier | Qt::Key_V));
    // The part before the remark has 12 characters, so 40,012 must arrive.
    QCOMPARE(line->text().size(), pasted.size());
    child<QPushButton>(dialog, "CmdQuickAdd")->click();
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());
    QCOMPARE(h.table.cell(h.table.rowCount() - 1, Column::Qq), QStringLiteral("88888888"));
    QCOMPARE(h.table.cell(h.table.rowCount() - 1, Column::Remark), remark);
}

void TestEntryDialogs::boxes_takeAWholeLineAndRefuseALongerOne_data()
{
    // Window and box are named together as "window/box", and the test splits the name at the
    // slash. Each row also names its paste key, as both Ctrl+V and Shift+Insert have to work.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QKeySequence>("key");
    const QKeySequence ctrlV(Qt::ControlModifier | Qt::Key_V);
    const QKeySequence shiftInsert(Qt::ShiftModifier | Qt::Key_Insert);
    QTest::newRow("quick add, Ctrl+V") << "frmQuickAdd/Textqqhao" << ctrlV;
    QTest::newRow("quick add, Shift+Insert") << "frmQuickAdd/Textqqhao" << shiftInsert;
    QTest::newRow("add: QQ") << "frmAddItem/CBoxqqhao" << ctrlV;
    QTest::newRow("add: nickname") << "frmAddItem/TextNicheng" << shiftInsert;
    QTest::newRow("add: remark") << "frmAddItem/TextBeizhu" << ctrlV;
    QTest::newRow("add: group") << "frmAddItem/CBoxFenzu" << ctrlV;
    QTest::newRow("add: revenue") << "frmAddItem/CBoxRevenue" << shiftInsert;
    QTest::newRow("group editor") << "frmFenzu/Combo1" << ctrlV;
    QTest::newRow("revenue editor") << "frmEditRevenue/Combo1" << shiftInsert;
    QTest::newRow("find") << "frmFind/Text1" << ctrlV;
    QTest::newRow("filter box") << "frmMain/txtFilter" << shiftInsert;
}

void TestEntryDialogs::boxes_takeAWholeLineAndRefuseALongerOne()
{
    QFETCH(QString, box);
    QFETCH(QKeySequence, key);
    Harness h(fixture());
    h.window->show();
    h.list("ListView1")->makeCurrent(0);
    const QString window = box.section(u'/', 0, 0);
    // The casts give the branches one common type. The last branch takes every name not listed
    // before it, so a misspelt window would open the revenue editor; the check of objectName()
    // below catches that.
    QWidget *opened = window == u"frmMain" ? static_cast<QWidget *>(h.window.get())
        : window == u"frmQuickAdd"         ? static_cast<QWidget *>(h.window->hub().openQuickAdd())
        : window == u"frmAddItem"          ? static_cast<QWidget *>(h.window->hub().openAddDialog())
        : window == u"frmFind"             ? static_cast<QWidget *>(h.window->hub().openFind())
        : window == u"frmFenzu"
        ? static_cast<QWidget *>(h.window->hub().openFieldEditor(entry::FieldEditor::Field::Group))
        : static_cast<QWidget *>(h.window->hub().openFieldEditor(entry::FieldEditor::Field::Revenue));
    QVERIFY(opened);
    QCOMPARE(opened->objectName(), window);
    QWidget *named = opened->findChild<QWidget *>(box.section(u'/', 1));
    QVERIFY(named);
    // In a combo box the text is typed into its inner line edit. One that is not editable has
    // none, which the check for null below reports.
    auto *combo = qobject_cast<QComboBox *>(named);
    QLineEdit *edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(named);
    QVERIFY(edit);

    // A whole line of 40,000 characters goes in.
    const QString line = longText(40000);
    paste(edit, line, key);
    QCOMPARE(edit->text().size(), line.size());
    // QVERIFY is used on the text itself because QCOMPARE would try to print it when it fails. The
    // size is compared first and tells how much is missing.
    QVERIFY(edit->text() == line);
    QVERIFY(h.fakes.messageBoxes.boxes.isEmpty());

    // One longer than any box holds is refused with a word, and the box keeps
    // what it had: never a cut line.
    paste(edit, longText(100001), key);
    // 100,001 characters are just one more than the limit named in the message.
    QTRY_COMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    QCOMPARE(h.fakes.messageBoxes.boxes[0].icon, QMessageBox::Warning);
    QVERIFY2(h.fakes.messageBoxes.boxes[0].text.contains(QStringLiteral("最多能放 100,000 个字符")),
             qPrintable(h.fakes.messageBoxes.boxes[0].text));
    // paste() had selected the whole text before the refused key. If the selection were removed
    // before the length is checked, the box would now be empty.
    QCOMPARE(edit->text().size(), line.size());
    QVERIFY(edit->text() == line);
}

void TestEntryDialogs::addDialogs_showTheNewCustomer_data()
{
    QTest::addColumn<bool>("quick");
    QTest::newRow("add dialog") << false;
    QTest::newRow("quick add") << true;
}

void TestEntryDialogs::addDialogs_showTheNewCustomer()
{
    QFETCH(bool, quick);
    // Sorted by QQ number, the new customer lands among the others, out of view.
    QStringList lines;
    // The numbers run from 10000000 to 10003990 in steps of 10, so a number ending in 5 always
    // falls between two of them.
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("\t客户%1\t%2").arg(i).arg(10000000 + i * 10);
    Harness h(gbLines(lines));
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    ReportList *all = h.list("ListView1");
    h.clickHeader(all, 2);
    h.clickHeader(all, 2); // ascending
    // Three rows are selected beforehand, so that the check below can tell a selection that was
    // replaced from one that was added to.
    all->selectionModel()->select(QItemSelection(all->model()->index(0, 0), all->model()->index(2, 0)),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    h.window->statusPanels().panel(1)->setText(QStringLiteral("所选记录：1")); // as the user's last click left it

    QDialog *dialog = quick ? static_cast<QDialog *>(h.window->hub().openQuickAdd()) : h.window->hub().openAddDialog();
    // Both dialogs are driven through one call. Quick add takes nickname and number in a single
    // line, the add dialog in two boxes.
    auto add = [&](const QString &nickname, const QString &qq) {
        if (quick) {
            child<QLineEdit>(dialog, "Textqqhao")->setText(nickname + QLatin1Char(' ') + qq);
            child<QPushButton>(dialog, "CmdQuickAdd")->click();
        } else {
            child<QComboBox>(dialog, "CBoxqqhao")->setEditText(qq);
            child<QLineEdit>(dialog, "TextNicheng")->setText(nickname);
            child<QPushButton>(dialog, "CmdAddItem")->click();
        }
    };
    auto *note = child<QLabel>(dialog, "lblAdded");
    QVERIFY(note && note->text().isEmpty());

    add(QStringLiteral("新客户"), QStringLiteral("10002005"));
    const int row = int(h.table.lastRowWithQq(u"10002005"));
    // 10002000 is customer 200 and 10002010 customer 201. The new number falls between them and
    // takes row 201, so the table itself keeps the sorting.
    QCOMPARE(row, 201);
    QCOMPARE(note->text(), QStringLiteral("已添加：新客户（10002005）"));
    // Selected alone, current and in view; "所选记录" is the user's clicks' alone.
    QCOMPARE(all->currentRow(), row);
    QCOMPARE(all->selectedRowNumbers(), QList<int> {row});
    // The whole cell must lie inside the viewport. This means something only with a window that is
    // really laid out, hence the wait for its exposure above.
    QVERIFY(all->viewport()->rect().contains(all->visualRect(all->model()->index(row, 1))));
    QCOMPARE(h.panel(1), QStringLiteral("所选记录：1"));
    QCOMPARE(h.window->workspace().visibleList(), all);

    // The next confirm takes the line away, here refused as a duplicate.
    add(QStringLiteral("又来了"), QStringLiteral("10002005"));
    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    QCOMPARE(note->text(), QString());
    QCOMPARE(all->currentRow(), row);

    // A nickname is shown as typed, markup and all; a long one never widens the dialog.
    const int width = dialog->width();
    const QString nickname = QStringLiteral("<b>粗</b>") + QString(300, u'长');
    add(nickname, QStringLiteral("10002015"));
    QCOMPARE(note->textFormat(), Qt::PlainText);
    QVERIFY(note->text().startsWith(QStringLiteral("已添加：<b>粗</b>长")));
    QVERIFY(note->text().endsWith(u'…'));
    // The label shows a shortened text ending in "…", and the tool tip keeps the full one.
    QCOMPARE(note->toolTip(), QStringLiteral("已添加：%1（10002015）").arg(nickname));
    QCOMPARE(dialog->width(), width);
    QCOMPARE(all->currentRow(), int(h.table.lastRowWithQq(u"10002015")));
}

void TestEntryDialogs::delete_marksInEachView_data()
{
    // The view travels as an int and is cast back to MainWindow::View in the test. Three views,
    // each by toolbar and by menu, make six rows.
    QTest::addColumn<int>("view");
    QTest::addColumn<bool>("fromMenu");
    for (const auto &[view, name] :
         {std::pair {MainWindow::View::All, "all"}, std::pair {MainWindow::View::Todo, "todo"},
          std::pair {MainWindow::View::Found, "found"}}) {
        QTest::addRow("%s toolbar", name) << int(view) << false;
        QTest::addRow("%s menu", name) << int(view) << true;
    }
}

// Rows are marked in one of the three views, then deleted by button or menu. Afterwards the table,
// the view and the status panels are compared. The two added customers are rows 6 and 7 of the
// table.
void TestEntryDialogs::delete_marksInEachView()
{
    QFETCH(int, view);
    QFETCH(bool, fromMenu);
    // Fixture QQ numbers: 12345 √, 87654321, 10001, 5566778, 223344 x, 99887766;
    // plus a pending customer without a number and a second customer 87654321.
    Harness h(fixture());
    h.table.appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("无号码")}));
    h.table.appendRow(
        store::CustomerRow::fromCells({QStringLiteral("√"), QStringLiteral("同号"), QStringLiteral("87654321")}));
    h.window->show();

    QStringList remaining;
    ReportList *list = nullptr;
    switch (MainWindow::View(view)) {
    case MainWindow::View::All:
        list = h.list("ListView1");
        // Two selected rows and two ticked ones, one of them also selected.
        list->selectionModel()->select(list->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->selectionModel()->select(list->model()->index(4, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Row 4 is both selected and ticked but must go only once. Rows 1, 4 and 7 are removed,
        // which leaves 5 of 8.
        h.window->workspace().customerModel()->setTicked(4, true);
        h.window->workspace().customerModel()->setTicked(7, true);
        remaining = QStringList {"12345", "10001", "5566778", "99887766", ""};
        break;
    case MainWindow::View::Todo:
        h.click("cmdTodo"); // 87654321, 10001, 5566778, 99887766, (no number)
        list = h.list("ListView3");
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Row 3 of this view is 99887766, which is row 5 of the table. Deleting by the view's row
        // number would hit 223344 instead.
        h.window->workspace().todoModel()->setTicked(3, true);
        // The view's 87654321 takes the customer it was copied from, not the
        // handled one that shares its number.
        remaining = QStringList {"12345", "10001", "5566778", "223344", "", "87654321"};
        QCOMPARE(h.list("ListView3")->model()->rowCount(), 5);
        break;
    case MainWindow::View::Found:
        // Both customers with 87654321 are found; the first result, 李四, is picked.
        h.window->workspace().runFind(QStringLiteral("87654321"));
        list = h.list("ListView2");
        QCOMPARE(h.column("ListView2", 1), (QStringList {"李四", "同号"}));
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        remaining = QStringList {"12345", "10001", "5566778", "223344", "99887766", "", "87654321"};
        break;
    }
    // The text is set so that the two ways can be told apart: the menu empties this panel, the
    // toolbar button leaves it alone.
    h.window->statusPanels().panel(1)->setText(QStringLiteral("所选记录：1"));
    // The answer has to be set before the deletion is triggered, because the question is asked and
    // answered while that call runs.
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::Yes);
    if (fromMenu)
        h.window->findChild<QAction *>(QStringLiteral("mnuseletedelete"))->trigger();
    else
        h.click("cmddeleteitem");

    QCOMPARE(h.fakes.messageBoxes.boxes.size(), 1);
    const auto box = h.fakes.messageBoxes.boxes.at(0);
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, QStringLiteral("你确定要删除所选客户记录吗？"));
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.icon, QMessageBox::NoIcon);

    QCOMPARE(qqColumn(h.table), remaining);
    // The view must lose the rows as well, not only the table behind it.
    if (MainWindow::View(view) == MainWindow::View::Todo)
        QCOMPARE(h.column("ListView3", 2), (QStringList {"10001", "5566778", ""}));
    if (MainWindow::View(view) == MainWindow::View::Found)
        QCOMPARE(h.column("ListView2", 1), (QStringList {"同号"}));
    // In a view 李四 was picked and went; 同号, who shares the number, stays.
    if (MainWindow::View(view) != MainWindow::View::All)
        QCOMPARE(h.table.cell(h.table.lastRowWithQq(u"87654321"), store::Column::Nickname), QStringLiteral("同号"));
    const qsizetype handled = h.table.handledCount();
    QCOMPARE(h.panel(2), QStringLiteral("总客户数：%1").arg(remaining.size()));
    if (fromMenu) {
        QCOMPARE(h.panel(1), QString());
        QCOMPARE(h.panel(3),
                 QStringLiteral("已处理客户数：%1；待处理客户数：%2").arg(handled).arg(remaining.size() - handled));
    } else {
        // The toolbar button writes only the total. Panel 3 has not been filled since the start
        // and stays empty.
        QCOMPARE(h.panel(1), QStringLiteral("所选记录：1"));
        QCOMPARE(h.panel(3), QString());
    }
}

// No must leave the table and all four panels as they were, so the panels are read before the
// click and compared as one list.
void TestEntryDialogs::delete_noDeletesNothing()
{
    Harness h(fixture());
    ReportList *list = h.list("ListView1");
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QStringList panels {h.panel(1), h.panel(2), h.panel(3), h.panel(4)};
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::No);
    h.click("cmddeleteitem");
    QCOMPARE(h.table.rowCount(), 6);
    QCOMPARE((QStringList {h.panel(1), h.panel(2), h.panel(3), h.panel(4)}), panels);

    // Yes with nothing marked removes nothing but still writes the figures.
    list->clearSelection();
    h.window->statusPanels().panel(2)->setText(QStringLiteral("before"));
    h.fakes.messageBoxes.setNextAnswer(QMessageBox::Yes);
    h.click("cmddeleteitem");
    QCOMPARE(h.table.rowCount(), 6);
    QCOMPARE(h.panel(2), QStringLiteral("总客户数：6"));
    QCOMPARE(h.panel(3), QString());
}

// The macro supplies main() with the application object that widgets need. The class with Q_OBJECT
// is declared in this .cpp, so its moc output has to be included here, after the class.
QTEST_MAIN(TestEntryDialogs)
#include "tst_entrydialogs.moc"
