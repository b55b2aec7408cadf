# The base library's sources, read by its CMakeLists.txt and by the fuzz project: POSIX, the C++
# library and nlohmann-json only.
set(PLATFORM_BASE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/appimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regular_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_dirs.cpp)
