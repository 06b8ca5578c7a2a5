# add_qt_test(NAME name SOURCES a.cpp ... LIBS lib ...)
# Every test runs headless, in Chinese, with a private temporary directory.
function(add_qt_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=zh_CN.UTF-8;QTWEBENGINE_DISABLE_SANDBOX=1;QQC_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
        TIMEOUT 300)
endfunction()
