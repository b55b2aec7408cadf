# What the program is built with. Every setting lands in one generated header, build_config.hpp;
# the code has no fall-back of its own, so a setting missing here stops the build.
# Included by the main project and by the fuzzing project (fuzz/), which builds the same sources.

set(TESMOR_VERSION "0.15.10608")  # the shell's configured version; the updater compares it
set(TESMOR_BUILD_VERSION "v0.0993648-live" CACHE STRING "Build version baked into the game page")
set(TESMOR_SERVER_ORIGIN "https://play.tesmor.net" CACHE STRING
    "Game-server origin compiled into the shell (https, no trailing slash)")
# Standard base64 of the minisign public-key text (key id C5310DFE7B0766D8) that signs updates.
set(TESMOR_UPDATER_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEM1MzEwREZFN0IwNzY2RDgKUldUWVpnZDcvZzB4eGFWMFpJV1VXeDhZNmFKWlIxRi95R2h5OTVNVnIvWFlVay8vMEZLVURBbXIK"
    CACHE STRING "Updater public key")
set(TESMOR_TEST_CA_FILE "" CACHE FILEPATH
    "Test builds only: one extra CA certificate file the updater trusts besides the system store")
# A package of this program is tens of MiB; the bound keeps a server that sends without end from
# filling the memory, since the package is held in memory until it is installed.
set(TESMOR_UPDATER_MAX_PACKAGE 536870912 CACHE STRING
    "Largest update package the updater downloads, in bytes (default 512 MiB)")
set(TESMOR_PACKAGE_KIND "" CACHE STRING
    "Package kind compiled in, used when no package-kind file lies beside the program: deb, rpm or empty")
# Where a package puts the program and, beside it, the file naming the package kind. The updater
# reads that file at run time, so one build serves the plain install and every package.
set(TESMOR_INSTALL_GAMES_DIR games)
set(TESMOR_INSTALL_LIB_DIR lib/tesmor)
file(RELATIVE_PATH TESMOR_PACKAGE_KIND_FILE "/${TESMOR_INSTALL_GAMES_DIR}" "/${TESMOR_INSTALL_LIB_DIR}/package-kind")

# The page's background colour has its home in the page's style (--page-background); the window
# and the web view show it from their first frame, before the page has painted.
set(TESMOR_PAGE_MARKUP "${CMAKE_CURRENT_LIST_DIR}/../game-src/tesmor.html")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TESMOR_PAGE_MARKUP}")
file(READ "${TESMOR_PAGE_MARKUP}" page_markup)
string(REGEX MATCH "--page-background: *(#[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]);" page_background_declaration "${page_markup}")
set(TESMOR_PAGE_BACKGROUND "${CMAKE_MATCH_1}")

foreach(required TESMOR_VERSION TESMOR_BUILD_VERSION TESMOR_SERVER_ORIGIN TESMOR_UPDATER_PUBKEY TESMOR_UPDATER_MAX_PACKAGE
                 TESMOR_PACKAGE_KIND_FILE TESMOR_PAGE_BACKGROUND)
  if("${${required}}" STREQUAL "")
    message(FATAL_ERROR "${required} is not set")
  endif()
endforeach()
if(NOT TESMOR_SERVER_ORIGIN MATCHES "^https://[^/]+$")
  message(FATAL_ERROR "TESMOR_SERVER_ORIGIN must be an https origin without a path: ${TESMOR_SERVER_ORIGIN}")
endif()
# A whole number of bytes of at most 18 digits, so that it fits the 64-bit value it becomes.
string(LENGTH "${TESMOR_UPDATER_MAX_PACKAGE}" max_package_digits)
if(NOT TESMOR_UPDATER_MAX_PACKAGE MATCHES "^[1-9][0-9]*$" OR max_package_digits GREATER 18)
  message(FATAL_ERROR "TESMOR_UPDATER_MAX_PACKAGE must be a positive whole number of bytes: ${TESMOR_UPDATER_MAX_PACKAGE}")
endif()
if(NOT TESMOR_PACKAGE_KIND MATCHES "^(deb|rpm|)$")
  message(FATAL_ERROR "TESMOR_PACKAGE_KIND must be deb, rpm or empty: ${TESMOR_PACKAGE_KIND}")
endif()

# tesmor_write_build_config(<folder>): writes <folder>/build_config.hpp from the settings above.
function(tesmor_write_build_config folder)
  foreach(name TESMOR_VERSION TESMOR_BUILD_VERSION TESMOR_SERVER_ORIGIN TESMOR_UPDATER_PUBKEY
               TESMOR_TEST_CA_FILE TESMOR_PACKAGE_KIND TESMOR_PACKAGE_KIND_FILE TESMOR_PAGE_BACKGROUND)
    # As C++ string literals: a path may hold a quote or a backslash.
    string(REPLACE "\\" "\\\\" value "${${name}}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${name}_LITERAL "\"${value}\"")
  endforeach()
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/build_config.hpp.in" "${folder}/build_config.hpp" @ONLY)
endfunction()
