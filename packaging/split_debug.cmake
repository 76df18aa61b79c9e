# Writes the debug information of each binary given, as the file gdb and
# debuginfod look for by its build ID: OUT_DIR/.build-id/xx/rest.debug.
#
#   cmake -DOBJCOPY=... -DREADELF=... -DOUT_DIR=... -DBINARIES=a;b;c -P split_debug.cmake
#
# OUT_DIR is made afresh, so that it holds the debug files of these builds
# of the binaries only.
file(REMOVE_RECURSE ${OUT_DIR})
foreach(binary IN LISTS BINARIES)
  execute_process(COMMAND ${READELF} -n ${binary} OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${binary} has no build ID, so its debug information could not be found by it")
  endif()
  set(debug_file ${OUT_DIR}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
  get_filename_component(folder ${debug_file} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${OBJCOPY} --only-keep-debug --compress-debug-sections ${binary} ${debug_file}
    COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD ${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
