# cmake --install: the program, its resources, the desktop entry and the icon.
#   bin/qqcustomers
#   share/qqcustomers/readme.txt, 提醒声音.wav      (found by src/platform/Resources.cpp)
#   share/applications/qqcustomers.desktop
#   share/icons/hicolor/scalable/apps/qqcustomers.svg and <N>x<N>/apps/qqcustomers.png

# The PNG icons are rendered from the SVG at build time.
set(QQC_ICON_SIZES 16 22 24 32 48 64 128 256)
set(QQC_ICON_SVG ${PROJECT_SOURCE_DIR}/resources/icons/app.svg)
set(icon_dir ${CMAKE_BINARY_DIR}/icons/hicolor)
add_executable(make_icons resources/make_icons.cpp)
target_link_libraries(make_icons PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(make_icons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(icon_pngs)
foreach(size IN LISTS QQC_ICON_SIZES)
    list(APPEND icon_pngs ${icon_dir}/${size}x${size}/apps/qqcustomers.png)
endforeach()
add_custom_command(OUTPUT ${icon_pngs}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:make_icons> ${QQC_ICON_SVG} ${icon_dir} qqcustomers ${QQC_ICON_SIZES}
    DEPENDS make_icons ${QQC_ICON_SVG}
    COMMENT "Rendering the program's icon")
add_custom_target(app_icons ALL DEPENDS ${icon_pngs})

install(TARGETS qqcustomers RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/readme.txt ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/提醒声音.wav
        DESTINATION ${QQC_RESOURCE_INSTALL_DIR})
install(FILES resources/qqcustomers.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QQC_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME qqcustomers.svg)
foreach(size IN LISTS QQC_ICON_SIZES)
    install(FILES ${icon_dir}/${size}x${size}/apps/qqcustomers.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
