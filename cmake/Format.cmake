# The format and format-check targets: clang-format 14, the one Debian 12 ships, over every C++ file of ours.
# Another major version lays some constructs out otherwise, so the check would drift from machine to machine:
# any other version is refused rather than used.
set(QQC_CLANG_FORMAT_MAJOR 14)
find_program(QQC_CLANG_FORMAT NAMES clang-format-${QQC_CLANG_FORMAT_MAJOR} clang-format
    DOC "clang-format ${QQC_CLANG_FORMAT_MAJOR}, for the format and format-check targets")

foreach(mode format check)
    if(mode STREQUAL "format")
        set(target format)
        set(comment "Formatting the sources with clang-format ${QQC_CLANG_FORMAT_MAJOR}")
    else()
        set(target format-check)
        set(comment "Checking the sources against .clang-format")
    endif()
    add_custom_target(${target}
        COMMAND ${CMAKE_COMMAND} -DCLANG_FORMAT=${QQC_CLANG_FORMAT} -DMAJOR=${QQC_CLANG_FORMAT_MAJOR} -DMODE=${mode}
                -P ${CMAKE_CURRENT_LIST_DIR}/RunClangFormat.cmake
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "${comment}"
        VERBATIM USES_TERMINAL)
endforeach()
