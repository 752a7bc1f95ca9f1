# Fails when a source of the engine, the console loader or the simulator includes a header of a
# Qt module other than Qt Core and Qt Network: they run without a display, so Qt Gui and Qt
# Widgets stay in src/ui and src/desk. Also fails when an include of ours points the wrong way between the
# layers: platform depends on nothing of ours, core on platform, transports, commands and
# settings on core and platform, production on commands, core and platform, the run of several
# printers on all of these, the console and the desk's station on the run and all below it, the
# desk's window on the station; nothing includes src/desk, and nothing but the window src/ui.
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

# The folders of ours each layer may include from.
set(_layers_platform platform)
set(_layers_core core platform)
set(_layers_transports transports core platform)
set(_layers_commands commands core platform)
set(_layers_settings settings core platform)
# Serial numbering for a production line: the ledger and its rules.
set(_layers_production production commands core platform)
# A run of several printers, which any front end can drive.
set(_layers_run run production commands transports settings core platform)
# The console front end.
set(_layers_cli cli run production commands transports settings core platform)
set(_layers_station station run production commands transports settings core platform)
# The Qt Widgets services both windows hand the engine, and the production desk's window: the
# layers here that may include Qt Gui and Qt Widgets.
set(_layers_widgets widgets core platform)
set(_layers_desk desk widgets station run production commands transports settings core platform)
set(_display_layers widgets desk)
set(_our_folders platform core transports commands settings production run station widgets desk cli ui sim)

# The folder of ours a header written "folder/name.h" is in, or "".
function(our_folder header out)
    set(${out} "" PARENT_SCOPE)
    string(REGEX MATCH "^([a-z]+)/" _ "${header}")
    if(CMAKE_MATCH_1 AND CMAKE_MATCH_1 IN_LIST _our_folders)
        set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    endif()
endfunction()

set(_include_line "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
set(_offences "")
set(_layer_offences "")
foreach(_source IN LISTS SOURCES)
    string(REGEX MATCH "/src/([a-z]+)/[^/]+$" _ "${_source}")
    set(_layer "${CMAKE_MATCH_1}")
    file(STRINGS ${_source} _lines REGEX "${_include_line}")
    foreach(_line IN LISTS _lines)
        string(REGEX MATCH "${_include_line}" _ "${_line}")
        set(_header "${CMAKE_MATCH_1}")
        set(_module "")
        if(NOT _layer IN_LIST _display_layers)
            forbidden_module("${_header}" _module)
        endif()
        if(_module)
            string(APPEND _offences "\n  ${_source}: #include <${_header}> (${_module})")
        endif()
        our_folder("${_header}" _folder)
        if(NOT _folder)
            continue()
        endif()
        if(DEFINED _layers_${_layer})
            if(NOT _folder IN_LIST _layers_${_layer})
                string(APPEND _layer_offences "\n  ${_source}: #include \"${_header}\"")
            endif()
        elseif(_folder STREQUAL "ui")
            string(APPEND _layer_offences "\n  ${_source}: #include \"${_header}\"")
        endif()
    endforeach()
endforeach()

if(_offences)
    message(FATAL_ERROR "The engine, the console loader and the simulator link only Qt Core and "
                        "Qt Network and run without a display; move what needs these headers to "
                        "src/ui:${_offences}")
endif()
if(_layer_offences)
    message(FATAL_ERROR "Includes point one way: platform <- core <- transports, commands, "
                        "settings <- production <- run <- front ends (station <- desk), nothing "
                        "includes src/desk and only the window includes src/ui:"
                        "${_layer_offences}")
endif()
file(TOUCH ${STAMP})
