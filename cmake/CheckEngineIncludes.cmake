# Fails when an engine source includes a header of a Qt module other than Qt Core and Qt
# Network: the engine runs without a display, so Qt Gui and Qt Widgets stay in src/ui.
# Run as a script:
#   cmake -DQT_INCLUDE_ROOT=<Qt include folder> -DSOURCES=<files> -DSTAMP=<file> -P CheckEngineIncludes.cmake
# A header counts as the module's when it is written with the module's folder
# (<QtWidgets/QWidget>) or when its bare name is a header of that module (<QWidget>).

cmake_minimum_required(VERSION 3.25)

set(_allowed QtCore QtNetwork)
file(GLOB _modules LIST_DIRECTORIES true RELATIVE ${QT_INCLUDE_ROOT} ${QT_INCLUDE_ROOT}/Qt*)
set(_forbidden "")
foreach(_module IN LISTS _modules)
    if(IS_DIRECTORY ${QT_INCLUDE_ROOT}/${_module} AND NOT _module IN_LIST _allowed)
        list(APPEND _forbidden ${_module})
    endif()
endforeach()

function(forbidden_module header out)
    set(${out} "" PARENT_SCOPE)
    string(REGEX MATCH "^[^/]+" _first "${header}")
    if(NOT header STREQUAL _first)
        if(_first IN_LIST _forbidden)
            set(${out} ${_first} PARENT_SCOPE)
        endif()
        return()
    endif()
    foreach(_module IN LISTS _allowed)
        if(EXISTS ${QT_INCLUDE_ROOT}/${_module}/${header})
            return()
        endif()
    endforeach()
    foreach(_module IN LISTS _forbidden)
        if(EXISTS ${QT_INCLUDE_ROOT}/${_module}/${header} AND NOT IS_DIRECTORY ${QT_INCLUDE_ROOT}/${_module}/${header})
            set(${out} ${_module} PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

set(_include_line "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
set(_offences "")
foreach(_source IN LISTS SOURCES)
    file(STRINGS ${_source} _lines REGEX "${_include_line}")
    foreach(_line IN LISTS _lines)
        string(REGEX MATCH "${_include_line}" _ "${_line}")
        set(_header "${CMAKE_MATCH_1}")
        forbidden_module("${_header}" _module)
        if(_module)
            string(APPEND _offences "\n  ${_source}: #include <${_header}> (${_module})")
        endif()
    endforeach()
endforeach()

if(_offences)
    message(FATAL_ERROR "The engine links only Qt Core and Qt Network and runs without a display; "
                        "move what needs these headers to src/ui:${_offences}")
endif()
file(TOUCH ${STAMP})
