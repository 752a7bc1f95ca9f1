# How the project's targets are built: the warnings every target gets, the one function that
# registers a test, benchmark or fuzz executable, and the check that keeps the engine free of
# display headers.

# Every library, program, test, benchmark and fuzz target compiles with these warnings.
add_compile_options(-Wall -Wextra)

# The Qt Core headers that most sources include, and Qt Test's core for the tests, precompiled
# once a build: parsing them was about half of a test's compile. None of them looks at the
# QT_<module>_LIB macros, so one precompiled header serves targets whatever Qt modules they
# link. GCC takes a precompiled header only from a compile with the same -fPIC or -fPIE and the
# same macros on its command line, and Qt Test defines one per folder (QT_TESTCASE_BUILDDIR):
# hence one for the libraries and one for each folder of tests or benchmarks, made in that folder
# by vantello_add_executable. (ccache caches these compiles with the sloppiness scripts/build
# sets.)
set(VANTELLO_PCH_HEADERS
    <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDir> <QtCore/QFile>
    <QtCore/QFileInfo> <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QJsonObject>
    <QtCore/QList> <QtCore/QObject> <QtCore/QProcess> <QtCore/QRegularExpression>
    <QtCore/QString> <QtCore/QStringList> <QtCore/QTemporaryDir> <QtCore/QTimer>)
file(WRITE ${CMAKE_BINARY_DIR}/pch/empty.cpp "// Only the precompiled header is compiled.\n")
file(WRITE ${CMAKE_BINARY_DIR}/pch/main.cpp "int main() { return 0; }\n")
add_library(vantello_library_pch OBJECT ${CMAKE_BINARY_DIR}/pch/empty.cpp)
target_link_libraries(vantello_library_pch PRIVATE Qt6::Core)
target_precompile_headers(vantello_library_pch PRIVATE ${VANTELLO_PCH_HEADERS})
set_target_properties(vantello_library_pch PROPERTIES AUTOMOC OFF)

# vantello_precompiled_headers(<library> ...)
# Compiles the libraries with the libraries' precompiled header.
function(vantello_precompiled_headers)
    foreach(_library IN LISTS ARGN)
        target_precompile_headers(${_library} REUSE_FROM vantello_library_pch)
    endforeach()
endfunction()

# Compiles the test or benchmark <name> with its folder's precompiled header, made at the
# folder's first.
function(_vantello_executable_pch kind name)
    string(TOLOWER "vantello_${kind}_pch" _donor)
    if(NOT TARGET ${_donor})
        add_executable(${_donor} EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/pch/main.cpp)
        set_target_properties(${_donor} PROPERTIES AUTOMOC OFF)
        if(kind STREQUAL "TEST")
            target_link_libraries(${_donor} PRIVATE Qt6::Core Qt6::Test)
            target_precompile_headers(${_donor} PRIVATE ${VANTELLO_PCH_HEADERS}
                                      <QtTest/qtestcase.h>)
        else()
            target_link_libraries(${_donor} PRIVATE Qt6::Core)
            target_precompile_headers(${_donor} PRIVATE ${VANTELLO_PCH_HEADERS})
        endif()
    endif()
    target_precompile_headers(${name} REUSE_FROM ${_donor})
endfunction()

# vantello_add_executable(TEST|BENCH|FUZZ <name> [LABEL unit|e2e] [SHARDS <n>] [XVFB]
#                         [<library> ...])
# Builds <name> from <name>.cpp in the calling folder and links it with the libraries named,
# and nothing else. A test also links Qt Test, sees tests/fakes and becomes a CTest test on the
# offscreen platform, labelled by its kind so that `ctest -L unit` is the quick loop: `unit`
# (the default) runs the code in its own process, `e2e` starts the built programs. The kernel
# test (`kernel`) is a script, labelled where it is registered. A test with SHARDS runs its
# cases in <n> processes at once (tests/helpers/run_shards.sh), for tests that mostly wait. A
# test with XVFB runs on a virtual X server (tests/helpers/run_on_xvfb.sh), as a window runs on
# a desk. A fuzz target gets libFuzzer's main.
function(vantello_add_executable kind name)
    cmake_parse_arguments(PARSE_ARGV 2 _arg "XVFB" "LABEL;SHARDS" "")
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${_arg_UNPARSED_ARGUMENTS})
    if(kind STREQUAL "TEST")
        if(NOT _arg_LABEL)
            set(_arg_LABEL unit)
        elseif(NOT _arg_LABEL MATCHES "^(unit|e2e)$")
            message(FATAL_ERROR "vantello_add_executable: label ${_arg_LABEL} is not unit or e2e")
        endif()
        _vantello_executable_pch(${kind} ${name})
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fakes)
        target_link_libraries(${name} PRIVATE Qt6::Test)
        if(_arg_XVFB)
            add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/helpers/run_on_xvfb.sh
                                          $<TARGET_FILE:${name}>)
        elseif(_arg_SHARDS)
            add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/helpers/run_shards.sh
                                          ${_arg_SHARDS} $<TARGET_FILE:${name}>)
        else()
            add_test(NAME ${name} COMMAND ${name})
        endif()
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VANTELLO_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
            TIMEOUT 300 LABELS ${_arg_LABEL})
    elseif(_arg_LABEL OR _arg_SHARDS OR _arg_XVFB)
        message(FATAL_ERROR "vantello_add_executable: only a TEST takes a LABEL, SHARDS or XVFB")
    elseif(kind STREQUAL "FUZZ")
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    elseif(kind STREQUAL "BENCH")
        _vantello_executable_pch(${kind} ${name})
    else()
        message(FATAL_ERROR "vantello_add_executable: ${kind} is not TEST, BENCH or FUZZ")
    endif()
endfunction()

# vantello_require_registered(TEST|BENCH|FUZZ <pattern>)
# Fails the configure step when a source in the calling folder matching <pattern> (tst_*.cpp,
# ...) was not registered with vantello_add_executable, so no file is left unbuilt.
function(vantello_require_registered kind pattern)
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    file(RELATIVE_PATH _list_file ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_FILE})
    foreach(_source IN LISTS _sources)
        get_filename_component(_name ${_source} NAME_WE)
        if(NOT TARGET ${_name})
            file(RELATIVE_PATH _relative ${PROJECT_SOURCE_DIR} ${_source})
            message(FATAL_ERROR "${_relative} is not built: add "
                                "vantello_add_executable(${kind} ${_name} <libraries it uses>) to ${_list_file}")
        endif()
    endforeach()
endfunction()

# vantello_forbid_display_headers(<target> <source> ...)
# Before <target> compiles, fails the build when one of the sources includes a header of a Qt
# module other than Qt Core and Qt Network (Qt Gui and Qt Widgets above all), whether written
# <QtWidgets/QWidget> or <QWidget>, or includes one of ours against the layers (see
# CheckEngineIncludes.cmake). Debian's Qt puts its include root on every module's path, so the
# missing link alone would not stop the first form.
function(vantello_forbid_display_headers target)
    _vantello_check_includes(${target} "includes no Qt Gui or Qt Widgets header, and its layers"
                             ${ARGN})
endfunction()

# vantello_check_layers(<target> <source> ...)
# The same check for a window's sources (src/desk), which may include display headers: only
# the layers.
function(vantello_check_layers target)
    _vantello_check_includes(${target} "keeps to its layers" ${ARGN})
endfunction()

function(_vantello_check_includes target what)
    set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_display_headers.stamp)
    add_custom_command(OUTPUT ${_stamp}
        COMMAND ${CMAKE_COMMAND} "-DQT_INCLUDE_ROOT=${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}"
                "-DSOURCES=${ARGN}" "-DSTAMP=${_stamp}"
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckEngineIncludes.cmake
        DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/CheckEngineIncludes.cmake
        COMMENT "Checking that ${target} ${what}"
        VERBATIM)
    add_custom_target(${target}_display_headers DEPENDS ${_stamp})
    add_dependencies(${target} ${target}_display_headers)
endfunction()
