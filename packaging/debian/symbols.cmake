# Writes the symbols control file of the outside library's package: every
# name the library exports (its version script's, libtarvos_outside.map),
# each since the release given, for dpkg-shlibdeps to make a package that
# links the library depend on the release that first had what it uses.
#
#   cmake -DNM=... -DLIBRARY=... -DSONAME=... -DPACKAGE=... -DDEV_PACKAGE=... -DVERSION=... -DOUT=... -P symbols.cmake
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY} OUTPUT_VARIABLE listing
  COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " .*" "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
set(text "${SONAME} ${PACKAGE} #MINVER#\n* Build-Depends-Package: ${DEV_PACKAGE}\n")
foreach(name IN LISTS names)
  string(APPEND text " ${name}@Base ${VERSION}\n")
endforeach()
file(WRITE ${OUT} "${text}")
