# How the project's targets are built: the warnings every target gets, the one function that
# registers a test, benchmark or fuzz executable, and the check that keeps the engine free of
# display headers.

# Every library, program, test, benchmark and fuzz target compiles with these warnings.
add_compile_options(-Wall -Wextra)

# vantello_add_executable(TEST|BENCH|FUZZ <name> [LABEL unit|e2e] [<library> ...])
# Builds <name> from <name>.cpp in the calling folder and links it with the libraries named,
# and nothing else. A test also links Qt Test, sees tests/fakes and becomes a CTest test on the
# offscreen platform, labelled by its kind so that `ctest -L unit` is the quick loop: `unit`
# (the default) runs the code in its own process, `e2e` starts the built programs. The kernel
# test (`kernel`) is a script, labelled where it is registered. A fuzz target gets libFuzzer's
# main.
function(vantello_add_executable kind name)
    cmake_parse_arguments(PARSE_ARGV 2 _arg "" "LABEL" "")
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${_arg_UNPARSED_ARGUMENTS})
    if(kind STREQUAL "TEST")
        if(NOT _arg_LABEL)
            set(_arg_LABEL unit)
        elseif(NOT _arg_LABEL MATCHES "^(unit|e2e)$")
            message(FATAL_ERROR "vantello_add_executable: label ${_arg_LABEL} is not unit or e2e")
        endif()
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fakes)
        target_link_libraries(${name} PRIVATE Qt6::Test)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VANTELLO_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
            TIMEOUT 300 LABELS ${_arg_LABEL})
    elseif(_arg_LABEL)
        message(FATAL_ERROR "vantello_add_executable: only a TEST takes a LABEL")
    elseif(kind STREQUAL "FUZZ")
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    elseif(NOT kind STREQUAL "BENCH")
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
    set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_display_headers.stamp)
    add_custom_command(OUTPUT ${_stamp}
        COMMAND ${CMAKE_COMMAND} "-DQT_INCLUDE_ROOT=${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}"
                "-DSOURCES=${ARGN}" "-DSTAMP=${_stamp}"
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckEngineIncludes.cmake
        DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/CheckEngineIncludes.cmake
        COMMENT "Checking that ${target} includes no Qt Gui or Qt Widgets header, and its layers"
        VERBATIM)
    add_custom_target(${target}_display_headers DEPENDS ${_stamp})
    add_dependencies(${target} ${target}_display_headers)
endfunction()
