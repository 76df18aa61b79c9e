# CPack's own DEB script, found first on CMAKE_MODULE_PATH (cpack_project.cmake),
# then one change: a package that ships a triggers file among its control
# files gets no postinst and postrm calling ldconfig, since its
# `activate-noawait ldconfig` trigger has dpkg run ldconfig once for all
# packages.
include(${CMAKE_ROOT}/Modules/Internal/CPack/CPackDeb.cmake)

foreach(control_file IN LISTS GEN_CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA)
  get_filename_component(control_name ${control_file} NAME)
  if(control_name STREQUAL "triggers")
    set(GEN_CPACK_DEBIAN_GENERATE_POSTINST 0)
    set(GEN_CPACK_DEBIAN_GENERATE_POSTRM 0)
  endif()
endforeach()
