# The console loader's end-to-end test also starts the built program.
if(TARGET tst_e2e_cli AND TARGET vantello-cli)
    add_dependencies(tst_e2e_cli vantello-cli)
endif()
