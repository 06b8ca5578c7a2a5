// A main window on a data directory of its own, with fake platform adapters, and
// small helpers the window tests share.
#pragma once

#include "export/ExportCommand.h"
#include "mainwin/CustomerListModel.h"
#include "mainwin/CustomerWorkspace.h"
#include "mainwin/MainWindow.h"
#include "mainwin/StatusPanels.h"
#include "mainwin/WindowHub.h"
#include "remind/ReminderPresenter.h"
#include "remind/ReminderService.h"
#include "reportlist/ReportList.h"
#include "reportlist/ViewRowModel.h"
#include "store/CustomerTable.h"
#include "support/Fakes.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

namespace testing {

using mainwin::MainWindow;
using reportlist::ReportList;

inline QString decodeGb(const QByteArray &bytes)
{
    QStringDecoder decoder("GB18030");
    return decoder.decode(bytes);
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The window named `name` that `main` made last, as the user sees it: one closed
/// a moment ago may wait to be deleted beside the one opened since. Null when none.
template<typename Window> Window *latestWindow(const QObject &main, const char *name)
{
    const QList<Window *> windows = main.findChildren<Window *>(QLatin1String(name));
    return windows.isEmpty() ? nullptr : windows.constLast();
}

/// The editor of the "编辑" submenu for `field` that `main` made last.
inline entry::FieldEditor *latestFieldEditor(const QObject &main, entry::FieldEditor::Field field)
{
    using Field = entry::FieldEditor::Field;
    const char *name = field == Field::Remark ? "frmEditBeizhu" : field == Field::Group ? "frmFenzu" : "frmEditRevenue";
    return latestWindow<entry::FieldEditor>(main, name);
}

/// Settings whose web addresses stay on this machine: a window that loads a page
/// in a test never reaches out to the real services.
inline store::AppSettings localSettings()
{
    store::AppSettings settings;
    settings.mailHost = QStringLiteral("http://127.0.0.1:9");
    settings.cloudDiskHost = QStringLiteral("http://127.0.0.1:9");
    return settings;
}

/// A main window on a data directory of its own, with fake platform adapters.
struct Harness {
    explicit Harness(const QByteArray &dataFile, bool withFile = true,
                     const store::AppSettings &settings = localSettings())
    {
        if (withFile) {
            QFile f(dir.filePath(QStringLiteral("data.xls")));
            if (f.open(QIODevice::WriteOnly))
                f.write(dataFile);
        }
        window = std::make_unique<MainWindow>(table, settings, dir.path(), fakes.platform);
        for (QAbstractItemModel *m : {static_cast<QAbstractItemModel *>(window->workspace().customerModel()),
                                      static_cast<QAbstractItemModel *>(window->workspace().foundModel()),
                                      static_cast<QAbstractItemModel *>(window->workspace().todoModel())})
            testers.push_back(
                std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::QtTest));
    }

    QString dataPath() const { return dir.filePath(QStringLiteral("data.xls")); }
    ReportList *list(const char *name) const { return window->findChild<ReportList *>(QLatin1String(name)); }
    QString panel(int n) const { return window->findChild<QLabel *>(QStringLiteral("Panel%1").arg(n))->text(); }
    void click(const char *button) const { window->findChild<QToolButton *>(QLatin1String(button))->click(); }
    QStringList column(const char *listName, int column) const
    {
        QStringList texts;
        const QAbstractItemModel *m = list(listName)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            texts << m->index(r, column).data().toString();
        return texts;
    }
    QPoint rowPoint(ReportList *l, int row) const { return l->visualRect(l->model()->index(row, 1)).center(); }
    void clickHeader(ReportList *l, int column) const
    {
        QHeaderView *h = l->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 4, h->height() / 2));
    }

    QTemporaryDir dir;
    store::CustomerTable table;
    testing::FakePlatform fakes;
    std::unique_ptr<MainWindow> window;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

/// Waits until `window` has the keyboard: the window system's focus and the
/// application's active window. A window's own keys (its shortcuts) work only
/// then; being exposed is not enough on a real display.
inline bool waitActive(QWidget *window)
{
    return QTest::qWaitForWindowActive(window->windowHandle())
        && QTest::qWaitFor([window]() { return QApplication::activeWindow() == window; });
}

inline bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return waitActive(window);
}

inline QByteArray fixture()
{
    QFile f(qEnvironmentVariable("QQC_FIXTURES") + QStringLiteral("/gbk-customers.xls"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray gbLines(const QStringList &lines)
{
    QStringEncoder encoder("GB18030");
    QByteArray bytes;
    for (const QString &l : lines) {
        bytes += QByteArray(encoder.encode(l));
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace testing
