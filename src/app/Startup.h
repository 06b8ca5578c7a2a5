// What the program sets up before its first window.
#pragma once

class QApplication;
class QString;

namespace app {

/// The program's names and version, the desktop entry it belongs to, the
/// process's signal handling, then the translations and the font below: what
/// every start of the windows needs.
void setUpApplication(QApplication &application);

/// Chinese as the default locale, and Qt's own Chinese translations, so that Qt's
/// buttons and dialogs read "确定", "取消", "是", "否".
void installChineseTranslations(QApplication &application);

/// A CJK sans font for the window text where the desktop has one.
void chooseFont(QApplication &application);

} // namespace app
