// Test stand-ins for the platform adapters: they record what the program asked
// for and answer as the test says.
#pragma once

#include "platform/Platform.h"

#include <QDateTime>
#include <QList>
#include <QQueue>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <utility>

namespace testing {

class FakeMessageBoxes final : public platform::MessageBoxes
{
public:
    struct Box {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QString details; // behind the box's 显示详情 button
    };

    /// The answer to the next box; without one, a box answers its default button.
    void setNextAnswer(QMessageBox::StandardButton answer) { m_answers.enqueue(answer); }

    QMessageBox::StandardButton show(QWidget *, QMessageBox::Icon icon, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override
    {
        boxes.append({icon, title, text, buttons, std::exchange(m_details, {})});
        if (onShow)
            onShow(boxes.last());
        return m_answers.isEmpty() ? defaultButton : m_answers.dequeue();
    }

    QMessageBox::StandardButton chooseWithDetails(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                  const QString &text, const QString &details, const Captions &buttons,
                                                  QMessageBox::StandardButton defaultButton) override
    {
        m_details = details;
        return choose(parent, icon, title, text, buttons, defaultButton);
    }

    QList<Box> boxes;
    /// Runs while a box is up, as a user would act before answering it.
    std::function<void(const Box &)> onShow;

private:
    QQueue<QMessageBox::StandardButton> m_answers;
    QString m_details; // of the box being shown
};

class FakeShell final : public platform::Shell
{
public:
    bool openUrl(const QUrl &url) override
    {
        openedUrls.append(url);
        return hasProgram;
    }
    bool startProgram(const QString &program, const QStringList &arguments) override
    {
        startedPrograms.append(QStringList {program} + arguments);
        return true;
    }
    QList<QUrl> openedUrls;
    QList<QStringList> startedPrograms;
    /// False: the desktop has no program for any address or file (no browser, no
    /// mail program, no text viewer), and openUrl() says so.
    bool hasProgram = true;
};

class FakeSound final : public platform::Sound
{
public:
    void play(const QString &wavPath) override { played.append(wavPath); }
    QStringList played;
};

class FakeClock final : public platform::Clock
{
public:
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &moment) { m_now = moment; }
    void advance(std::chrono::seconds by) { m_now = m_now.addSecs(by.count()); }

private:
    QDateTime m_now {QDate(2014, 3, 1), QTime(9, 5, 7)};
};

class FakeClipboard final : public platform::Clipboard
{
public:
    QString text() const override { return m_text; }
    void setText(const QString &text) override { m_text = text; }
    void setImage(const QImage &picture) override { image = picture; }

    QImage image; // the last picture copied

private:
    QString m_text;
};

class FakeFileDialogs final : public platform::FileDialogs
{
public:
    QString openFileName(QWidget *, const QString &title, const QString &directory, const QString &filter) override
    {
        requests.append({title, directory, filter});
        return nextFile;
    }
    QString saveFileName(QWidget *, const QString &title, const QString &directory, const QString &filter) override
    {
        saveRequests.append({title, directory, filter});
        return nextSaveFile;
    }
    QString nextFile;
    QList<QStringList> requests;
    /// The answer of every save dialog: empty is "cancelled".
    QString nextSaveFile;
    QList<QStringList> saveRequests;
};

/// Every fake, and the Platform made of them.
struct FakePlatform {
    FakeMessageBoxes messageBoxes;
    FakeShell shell;
    FakeSound sound;
    FakeClock clock;
    FakeClipboard clipboard;
    FakeFileDialogs fileDialogs;
    platform::Platform platform {messageBoxes, shell, sound, clock, clipboard, fileDialogs};
};

} // namespace testing
