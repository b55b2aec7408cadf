# The updater engine's sources, read by its CMakeLists.txt and by the fuzz project.
# The parsers of what a server sends: sodium and JSON only.
set(PLATFORM_UPDATER_PARSER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/semver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rfc3339.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blake2b.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minisign.cpp)
# The installers and their archive reading, with the bounds they apply: libarchive and GLib.
set(PLATFORM_UPDATER_INSTALL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/limits.cpp)
set(PLATFORM_UPDATER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/http.cpp
  ${PLATFORM_UPDATER_PARSER_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/update.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater.cpp
  ${PLATFORM_UPDATER_INSTALL_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/package_kind.cpp)
