# add_qt_test(NAME name SOURCES a.cpp ... LIBS lib ... [RETRY] [X11])
# Every test runs headless, in Chinese. RETRY runs a failing test up to three
# times, saying so each time: only for the tests of the embedded browser engine,
# whose headless renderer now and then stalls a page load whatever the page.
# X11 runs the test a second time, as name_x11, on a real X server with a window
# manager (tests/run-on-x.sh): for tests whose subject is focus, keys, paste,
# window geometry or the browser, which offscreen does not show as users meet them.
function(add_qt_test)
    cmake_parse_arguments(T "RETRY;X11" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
    set(environment "LANG=zh_CN.UTF-8;QTWEBENGINE_DISABLE_SANDBOX=1;QQC_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
    set(retry_loop "for i in 1 2 3; do \"$@\" && exit 0; echo \"${T_NAME}: run $i failed, trying again\"; done; exit 1")
    if(T_RETRY)
        add_test(NAME ${T_NAME} COMMAND bash -c "${retry_loop}" retry $<TARGET_FILE:${T_NAME}>)
    else()
        add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${environment}" TIMEOUT 300)
    if(T_X11)
        set(runner ${PROJECT_SOURCE_DIR}/tests/run-on-x.sh)
        if(T_RETRY)
            add_test(NAME ${T_NAME}_x11 COMMAND bash -c "${retry_loop}" retry ${runner} $<TARGET_FILE:${T_NAME}>)
        else()
            add_test(NAME ${T_NAME}_x11 COMMAND ${runner} $<TARGET_FILE:${T_NAME}>)
        endif()
        set_tests_properties(${T_NAME}_x11 PROPERTIES
            ENVIRONMENT "${environment}" LABELS x11 TIMEOUT 300)
    endif()
endfunction()
