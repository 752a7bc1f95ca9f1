# The serial tests on a pseudo-terminal (the link tests, the end-to-end loads and the port list)
# preload a shim that gives the pty a DSR line, a transmit queue and a UART type (a pty has
# none); it is built for the tests and benchmarks only.
add_library(vantello_tty_shim SHARED ${CMAKE_CURRENT_SOURCE_DIR}/shim/tty_shim.cpp)
target_link_libraries(vantello_tty_shim PRIVATE ${CMAKE_DL_LIBS})
set(_shim_tests tst_serial_pty tst_e2e_links tst_port_list tst_e2e_cli)
foreach(_test ${_shim_tests})
    add_dependencies(${_test} vantello_tty_shim)
endforeach()
set(_shim_env "LD_PRELOAD=set:$<TARGET_FILE:vantello_tty_shim>")
if(VANTELLO_SANITIZE)
    # The sanitizer runtime wants to be loaded first; the shim is preloaded before it.
    list(APPEND _shim_env "ASAN_OPTIONS=set:verify_asan_link_order=0")
endif()
set_tests_properties(${_shim_tests} PROPERTIES ENVIRONMENT_MODIFICATION "${_shim_env}")
