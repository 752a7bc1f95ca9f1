# The single-instance test starts the built program itself.
if(TARGET tst_single_instance AND TARGET vantello)
    add_dependencies(tst_single_instance vantello)
endif()
