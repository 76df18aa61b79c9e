# Read by cpack before it makes the packages: CPack's DEB script is taken
# through packaging/cpack/ (see the note there).
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/cpack)
