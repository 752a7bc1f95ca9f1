# The ledger's helper: a process that takes numbers from a ledger with the real ledger code, run
# several at once, killed, or cut short by a file-size limit (tst_ledger).
add_executable(ledger_helper ${CMAKE_CURRENT_SOURCE_DIR}/helpers/ledger_helper.cpp)
target_link_libraries(ledger_helper PRIVATE vantello_lib)
add_dependencies(tst_ledger ledger_helper vantello-cli)
# The station test runs the console loader on a pseudo-terminal.
add_dependencies(tst_station vantello-cli)
# The database ledger's console test runs the console loader.
add_dependencies(tst_e2e_pg_ledger vantello-cli)
# Every stamp waits out the printer's pauses (some 15 s, a load twice that), and one case waits
# out the 30 s in which a lost server's outcomes are retried.
set_tests_properties(tst_e2e_pg_ledger PROPERTIES TIMEOUT 900)
