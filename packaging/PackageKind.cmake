# Run by cpack after the files are staged: writes the package-kind file that the updater reads
# beside the program, so one build serves the plain install and each package.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(kind deb)
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(kind rpm)
else()
  message(FATAL_ERROR "no package kind for the cpack generator ${CPACK_GENERATOR}")
endif()
file(WRITE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_TESMOR_PACKAGE_KIND_PATH}" "${kind}\n")
