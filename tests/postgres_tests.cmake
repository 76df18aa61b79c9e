# The throwaway PostgreSQL server that CTest starts before the tests that
# need one and stops after them (scripts/pg-test-server.sh).  Each build
# folder has its own server folder under /tmp, short enough for the Unix
# socket path and reachable by the unprivileged user the server runs as.
string(MD5 build_folder_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${build_folder_hash}" 0 12 build_folder_hash)
set(TARVOS_PG_TEST_DIR "/tmp/tarvos-pg-${build_folder_hash}" CACHE PATH
    "Folder of the throwaway PostgreSQL server the tests start")
set(pg_test_server ${PROJECT_SOURCE_DIR}/scripts/pg-test-server.sh)
execute_process(COMMAND ${pg_test_server} uri ${TARVOS_PG_TEST_DIR}
  OUTPUT_VARIABLE pg_test_uri OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pg_test_server})

add_test(NAME postgres_server_start COMMAND ${pg_test_server} start ${TARVOS_PG_TEST_DIR})
set_tests_properties(postgres_server_start PROPERTIES FIXTURES_SETUP postgres_server)
add_test(NAME postgres_server_stop COMMAND ${pg_test_server} stop ${TARVOS_PG_TEST_DIR})
set_tests_properties(postgres_server_stop PROPERTIES FIXTURES_CLEANUP postgres_server)
