# The PostgreSQL engine's tests, against a throwaway server that CTest starts
# before them and stops after them (scripts/pg-test-server.sh).  Each build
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

# Masking and refusing URIs needs no server.
add_executable(database_uri_tests database_uri_test.cpp)
target_link_libraries(database_uri_tests PRIVATE tarvos_host GTest::gtest_main)
gtest_discover_tests(database_uri_tests DISCOVERY_TIMEOUT 60)

add_executable(postgres_database_tests
  postgres_world.cpp
  postgres_database_test.cpp
  postgres_connection_test.cpp
  postgres_module_test.cpp
  postgres_schema_test.cpp
  postgres_settings_snapshot_test.cpp
  postgres_shared_snapshot_test.cpp
  shared_ledger_statement_test.cpp
)
target_link_libraries(postgres_database_tests PRIVATE tarvos_host GTest::gmock GTest::gtest_main)
target_compile_definitions(postgres_database_tests PRIVATE WORKED_EXAMPLES_DIR="${worked_examples_dir}")
add_dependencies(postgres_database_tests tarvos)
gtest_discover_tests(postgres_database_tests DISCOVERY_TIMEOUT 60
  PROPERTIES FIXTURES_REQUIRED postgres_server ENVIRONMENT "TARVOS_TEST_PG_URI=${pg_test_uri}")
