# The settings file's write helper: a process that writes Vantello.ini with the real writer and
# is stopped by the kernel in the middle of the write (tst_settings_file).
add_executable(settings_write_helper ${CMAKE_CURRENT_SOURCE_DIR}/helpers/settings_write_helper.cpp)
target_link_libraries(settings_write_helper PRIVATE vantello_lib)
add_dependencies(tst_settings_file settings_write_helper)
