# The packing library's sources, read by its CMakeLists.txt and by the fuzz project.
set(CONTENT_PACKING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/perfect_hash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pack.cpp)
