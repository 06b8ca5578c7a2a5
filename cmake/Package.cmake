# The Debian package: cpack in the build directory (scripts/package.sh) makes
# qqcustomers_<version>_amd64.deb, installing under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qqcustomers)
set(CPACK_PACKAGE_VENDOR "Lanqi Software")
set(CPACK_PACKAGE_CONTACT "Lanqi Software <support@lanqi-soft.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION office)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.lanqi-soft.example/")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[澜栖QQ客户管理系统 - customer list for businesses reached over QQ
澜栖QQ客户管理系统帮小商家管理通过 QQ 联系的客户：添加、快捷添加、查找、
标记处理状态和星级、到时提醒、QQ 聊天、QQ 邮箱群发和网盘备份。

A Chinese desktop program that keeps a small business's customers who reach
it over the QQ messenger: QQ number, nickname, notes, group, revenue, status,
stars and reminders, in one tab-separated file (data.xls) in the user's data
directory.]=])
# Libraries from dpkg-shlibdeps; besides them what it cannot see: the Chinese
# font, Qt's Chinese translations, the browser engine's helper process and the
# SVG icon plugins (the toolbar icons are SVG). The xcb platform plugin comes with
# libqt6gui6; QSoundEffect plays through the PulseAudio client built into
# libqt6multimedia6, so a sound server is recommended, as is Qt's Wayland plugin.
# xdg-open (xdg-utils) hands the home page, mail addresses, chats and the help
# text to the desktop's programs; without it the program says so and shows the
# help in a window of its own. The import's zip and xls libraries are named as
# well, so that the package says what it needs however the program is linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libpq5: team mode loads it at its first connection, so the library scan does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-translations-l10n, libqt6webenginecore6-bin, libqt6svg6, zlib1g, libminizip1, libfreexl1, libpq5")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, pipewire-pulse | pulseaudio, xdg-utils")
include(CPack)
