# Throwaway database servers for the db tests, started and stopped by CTest fixtures. The start
# scripts write the servers' loopback ports and logins to ${TILLORA_TEST_SERVERS_DIR}/pg.env and
# fb.env, which tests/support/testdb reads. A cleanup test runs even when its setup failed.
set(_tillora_server_scripts ${PROJECT_SOURCE_DIR}/scripts/test-servers)

foreach(server IN ITEMS pg fb)
  if(server STREQUAL "pg")
    set(script_name postgres)
  else()
    set(script_name firebird)
  endif()
  add_test(NAME ${server}_server_start
    COMMAND bash ${_tillora_server_scripts}/start-${script_name}.sh ${TILLORA_TEST_SERVERS_DIR})
  add_test(NAME ${server}_server_stop
    COMMAND bash ${_tillora_server_scripts}/stop-${script_name}.sh ${TILLORA_TEST_SERVERS_DIR})
  set_tests_properties(${server}_server_start PROPERTIES
    FIXTURES_SETUP ${server}_server LABELS db TIMEOUT 120)
  set_tests_properties(${server}_server_stop PROPERTIES
    FIXTURES_CLEANUP ${server}_server LABELS db TIMEOUT 120)
endforeach()
