# The build's include check refuses sources that point the wrong way: each row is a source in
# a layer's folder and one include; the check must refuse it with its message.
set(_layer_cases
    "core/WrongWay.h|transports/NetworkTransport.h"
    "platform/WrongWay.h|core/RunState.h"
    "settings/WrongWay.h|commands/NvClear.h"
    "station/WrongWay.h|cli/CliRun.h"
    "production/WrongWay.h|cli/CliRun.h"
    "commands/WrongWay.h|production/LedgerStore.h"
    "production/WrongWay.h|run/Batch.h"
    "run/WrongWay.h|cli/Console.h"
    "run/WrongWay.h|ui/Main.h"
    "cli/WrongWay.h|ui/Main.h"
    "cli/WrongWay.h|sim/PrinterModel.h"
    "cli/Display.h|QWidget"
    "run/WrongWay.h|desk/Board.h"
    "station/WrongWay.h|desk/Tile.h"
    "desk/WrongWay.h|ui/Main.h"
    "desk/WrongWay.h|cli/Console.h"
    "widgets/WrongWay.h|desk/Board.h"
    "widgets/WrongWay.h|production/LedgerStore.h")
set(_case 0)
foreach(_row IN LISTS _layer_cases)
    string(REPLACE "|" ";" _parts "${_row}")
    list(GET _parts 0 _path)
    list(GET _parts 1 _header)
    set(_fixture ${CMAKE_CURRENT_BINARY_DIR}/layers/${_case}/src/${_path})
    file(WRITE ${_fixture} "#include <${_header}>\n")
    add_test(NAME include_check_refuses_${_case}
        COMMAND ${CMAKE_COMMAND} "-DQT_INCLUDE_ROOT=${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}"
                "-DSOURCES=${_fixture}" -DSTAMP=${CMAKE_CURRENT_BINARY_DIR}/layers/${_case}.stamp
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckEngineIncludes.cmake)
    set_tests_properties(include_check_refuses_${_case} PROPERTIES
        PASS_REGULAR_EXPRESSION "Includes point one way|run without a display" LABELS unit)
    math(EXPR _case "${_case} + 1")
endforeach()
