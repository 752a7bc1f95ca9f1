# The kernel test (scripts/test-kernel) boots the kernel's real drivers under QEMU: these are
# its host-side printer end and checker and the helper that runs in the guest beside
# vantello-cli. QEMU runs with the serial tests' tty shim preloaded, which gives the pty behind
# the guest's second UART the DSR input the printer end writes to a file.
add_executable(uart_printer ${CMAKE_CURRENT_SOURCE_DIR}/uart/uart_printer.cpp)
add_executable(uart_verdict ${CMAKE_CURRENT_SOURCE_DIR}/uart/uart_verdict.cpp)
target_link_libraries(uart_verdict PRIVATE Qt6::Core)
add_executable(uart_guest_port ${CMAKE_CURRENT_SOURCE_DIR}/uart/uart_guest_port.cpp)
add_custom_target(uart_test_tools
    DEPENDS uart_printer uart_verdict uart_guest_port vantello_tty_shim vantello-cli
            vantello-printer-sim)
# The kernel test in CTest too, by its label only (ctest -L kernel): it boots QEMU and takes
# minutes, so scripts/test leaves it out.
add_test(NAME test_kernel COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-kernel)
set_tests_properties(test_kernel PROPERTIES
    ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 3600 LABELS kernel)
