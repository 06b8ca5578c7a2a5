# add_qt_test(NAME name SOURCES a.cpp ... LIBS lib ... [RETRY])
# Every test runs headless, in Chinese. RETRY runs a failing test up to three
# times, saying so each time: only for the tests of the embedded browser engine,
# whose headless renderer now and then stalls a page load whatever the page.
function(add_qt_test)
    cmake_parse_arguments(T "RETRY" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
    if(T_RETRY)
        add_test(NAME ${T_NAME}
                 COMMAND bash -c "for i in 1 2 3; do \"$0\" && exit 0; echo \"${T_NAME}: run $i failed, trying again\"; done; exit 1"
                         $<TARGET_FILE:${T_NAME}>)
    else()
        add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=zh_CN.UTF-8;QTWEBENGINE_DISABLE_SANDBOX=1;QQC_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
        TIMEOUT 300)
endfunction()
