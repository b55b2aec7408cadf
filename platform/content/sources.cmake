# The content library's sources, read by its CMakeLists.txt and by the fuzz project.
# Lookup and the serving rules: brotli only.
set(PLATFORM_CONTENT_SERVE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/siphash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content_bytes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/brotli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embedded_content.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve.cpp)
set(PLATFORM_CONTENT_SOURCES
  ${PLATFORM_CONTENT_SERVE_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/heap_tuning.cpp)
