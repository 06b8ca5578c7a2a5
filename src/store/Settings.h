// What a user or an administrator may change, read from settings.ini.
#pragma once

#include "store/DateTimeText.h"

#include <QByteArray>
#include <QString>

namespace store {

/// Every key has a built-in default; the file need not exist.
struct AppSettings {
    // [data]
    QByteArray encoding = "GB18030";
    DateTimeFormat dateTime;
    bool autosave = true;
    // [services]
    QString chatLinkHost = QStringLiteral("http://wpa.qq.com");
    QString mailHost = QStringLiteral("https://mail.qq.com");
    QString mailDomain = QStringLiteral("qq.com");
    QString cloudDiskHost = QStringLiteral("https://pan.baidu.com");
    QString homePage = QStringLiteral("https://www.lanqi-soft.example/");
    QString contactEmail = QStringLiteral("support@lanqi-soft.example");
    // [remind]
    /// Where the desktop has a system tray: closing the main window hides it there
    /// and reminders keep coming; "退出" ends the program.
    bool keepRunningInTray = false;
    // [history]
    /// What the kept versions of the data file may take on the disk together.
    qint64 historyMaxMegabytes = 500;

    /// Reads `iniPath`; a file that is missing, not a regular file or larger than
    /// kMaxFileBytes gives the built-in values.
    static AppSettings load(const QString &iniPath);
    static constexpr qint64 kMaxFileBytes = 1 << 20;
    /// Beyond this (a million megabytes) a figure is a slip, and the default serves.
    static constexpr qint64 kMaxHistoryMegabytes = 1'000'000;
};

} // namespace store
