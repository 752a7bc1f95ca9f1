# The console loader's end-to-end test also starts the built program.
add_dependencies(tst_e2e_cli vantello-cli)
