# Run by cpack for each generator: the Debian packages that ship the GStreamer plugins sound
# playback in the web view needs, as this machine's package database names them.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(packages "")
  foreach(plugin IN LISTS CPACK_TESMOR_SOUND_PLUGINS)
    execute_process(COMMAND dpkg-query -S "*/gstreamer-1.0/libgst${plugin}.so"
                    OUTPUT_VARIABLE owner RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0 OR owner STREQUAL "")
      message(FATAL_ERROR "no installed package ships the GStreamer plugin ${plugin}; install it before packaging")
    endif()
    string(REGEX REPLACE "[:,].*" "" owner "${owner}")
    list(APPEND packages "${owner}")
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(SORT packages)
  list(JOIN packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
