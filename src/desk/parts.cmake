# The station window's job dialog and day panel: a library of their own, on the station's job
# and Qt Widgets, which the station program and the widget tests link.
add_library(vantello_desk_parts STATIC
    ${CMAKE_CURRENT_LIST_DIR}/DayPanel.cpp ${CMAKE_CURRENT_LIST_DIR}/DayPanel.h
    ${CMAKE_CURRENT_LIST_DIR}/JobDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/JobDialog.h)
target_link_libraries(vantello_desk_parts PUBLIC vantello_station_lib Qt6::Widgets)
vantello_precompiled_headers(vantello_desk_parts)
