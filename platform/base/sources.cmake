# The base library's sources, read by its CMakeLists.txt and by the fuzz project: POSIX and the
# C++ library only.
set(PLATFORM_BASE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/appimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regular_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text.cpp)
