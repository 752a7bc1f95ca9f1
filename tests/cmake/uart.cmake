# The kernel test (scripts/test-kernel) boots the kernel's real drivers under QEMU: these are
# its host-side printer end and checker, the shim preloaded into QEMU that gives the pty behind
# the guest's second UART its DSR input, and the helper that runs in the guest beside
# vantello-cli. None of them is a CTest test: the script runs them.
add_executable(uart_printer ${CMAKE_CURRENT_SOURCE_DIR}/uart/uart_printer.cpp)
add_executable(uart_verdict ${CMAKE_CURRENT_SOURCE_DIR}/uart/uart_verdict.cpp)
target_link_libraries(uart_verdict PRIVATE Qt6::Core)
add_executable(uart_guest_port ${CMAKE_CURRENT_SOURCE_DIR}/uart/uart_guest_port.cpp)
add_library(vantello_uart_shim SHARED ${CMAKE_CURRENT_SOURCE_DIR}/uart/uart_shim.cpp)
target_link_libraries(vantello_uart_shim PRIVATE ${CMAKE_DL_LIBS})
add_custom_target(uart_test_tools
    DEPENDS uart_printer uart_verdict uart_guest_port vantello_uart_shim vantello-cli
            vantello-printer-sim)
