# The single-instance test starts the built program itself.
add_dependencies(tst_single_instance vantello)
