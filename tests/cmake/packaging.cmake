# The installed-layout test installs this build into a temporary prefix and runs the installed
# window with a shim preloaded that closes it once it is shown (offscreen, no one clicks).
add_library(vantello_window_closer SHARED ${CMAKE_CURRENT_SOURCE_DIR}/shim/window_closer.cpp)
target_link_libraries(vantello_window_closer PRIVATE Qt6::Widgets)
add_dependencies(tst_installed_layout vantello vantello-printer-sim vantello-cli
                 vantello_compressed_docs vantello_window_closer)
set(_layout_env
    "VANTELLO_BUILD_DIR=set:${CMAKE_BINARY_DIR}"
    "VANTELLO_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}"
    "VANTELLO_CMAKE=set:${CMAKE_COMMAND}"
    "VANTELLO_WINDOW_CLOSER=set:$<TARGET_FILE:vantello_window_closer>")
if(VANTELLO_SANITIZE)
    # The sanitizer runtime wants to be loaded first; the shim is preloaded before it.
    list(APPEND _layout_env "ASAN_OPTIONS=string_append::verify_asan_link_order=0")
endif()
set_tests_properties(tst_installed_layout PROPERTIES ENVIRONMENT_MODIFICATION "${_layout_env}")
