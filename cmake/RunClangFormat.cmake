# Runs clang-format over the project's C++ files (cmake -P, from the source folder):
# MODE=format rewrites them, MODE=check lists the files that drift and fails.
if(NOT CLANG_FORMAT OR NOT EXISTS "${CLANG_FORMAT}")
    message(FATAL_ERROR "clang-format ${MAJOR} is not installed: install the clang-format package (scripts/install-deps.sh)")
endif()
execute_process(COMMAND "${CLANG_FORMAT}" --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT version MATCHES "version ${MAJOR}\\.")
    message(FATAL_ERROR "${CLANG_FORMAT} is not clang-format ${MAJOR} (${version}): the layout would differ from the agreed one")
endif()

# Globbed on each run, so a file added since the last configure is covered too.
file(GLOB_RECURSE files RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" LIST_DIRECTORIES false
    src/*.cpp src/*.h tests/*.cpp tests/*.h bench/*.cpp bench/*.h fuzz/*.cpp fuzz/*.h
    tools/*.cpp tools/*.h resources/*.cpp resources/*.h)
list(SORT files)

if(MODE STREQUAL "format")
    execute_process(COMMAND "${CLANG_FORMAT}" -i --style=file ${files} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "clang-format failed")
    endif()
    return()
endif()

execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror --style=file ${files}
    RESULT_VARIABLE failed ERROR_VARIABLE report)
# One error per place that drifts, each starting "file:line:column: error:" (--Werror
# makes the drift fail clang-format itself too, whatever its words).
string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: (warning|error):" places "${report}")
if(failed AND NOT places)
    message(FATAL_ERROR "clang-format failed:\n${report}")
endif()
set(drifting "")
foreach(place IN LISTS places)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: (warning|error):$" "" file "${place}")
    list(APPEND drifting "${file}")
endforeach()
list(LENGTH places placeCount)
list(REMOVE_DUPLICATES drifting)
list(LENGTH drifting fileCount)
if(fileCount EQUAL 0)
    message(STATUS "Every file is formatted as .clang-format says")
    return()
endif()
list(JOIN drifting "\n  " listed)
set(fileWord "files")
if(fileCount EQUAL 1)
    set(fileWord "file")
endif()
set(placeWord "places")
if(placeCount EQUAL 1)
    set(placeWord "place")
endif()
message(FATAL_ERROR "${fileCount} ${fileWord} drift from .clang-format (${placeCount} ${placeWord}):\n  ${listed}\n"
    "cmake --build <build folder> --target format lays them out again.")
