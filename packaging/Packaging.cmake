# Installation layout and the Debian package (cpack -G DEB in the build folder, or
# `cmake --build … --target package`). Installs games/tesmor (the target's own install rule),
# the desktop entry, the hicolor icons, the manual page, the copyright and the changelog; the
# package adds the package-kind file beside the program (PackageKind.cmake).

get_property(TESMOR_ICON_DIR GLOBAL PROPERTY TESMOR_ICON_DIR)
include(GNUInstallDirs)

install(FILES "${CMAKE_CURRENT_LIST_DIR}/tesmor.desktop" DESTINATION share/applications)
foreach(pair IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES "${TESMOR_ICON_DIR}/${file}" DESTINATION "share/icons/hicolor/${size}/apps" RENAME tesmor.png)
endforeach()

# Debian wants the manual page and the changelog compressed with gzip -9n (no name, no time).
set(TESMOR_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")
configure_file("${CMAKE_CURRENT_LIST_DIR}/tesmor.6.in" "${TESMOR_PACKAGING_OUT}/tesmor.6" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/changelog.in" "${TESMOR_PACKAGING_OUT}/changelog" @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(doc tesmor.6 changelog)
  add_custom_command(OUTPUT "${TESMOR_PACKAGING_OUT}/${doc}.gz"
    COMMAND "${GZIP_PROGRAM}" -9nkf "${TESMOR_PACKAGING_OUT}/${doc}"
    DEPENDS "${TESMOR_PACKAGING_OUT}/${doc}" VERBATIM)
endforeach()
add_custom_target(tesmor_packaging_docs ALL DEPENDS "${TESMOR_PACKAGING_OUT}/tesmor.6.gz" "${TESMOR_PACKAGING_OUT}/changelog.gz")
install(FILES "${TESMOR_PACKAGING_OUT}/tesmor.6.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES "${TESMOR_PACKAGING_OUT}/changelog.gz" "${CMAKE_CURRENT_LIST_DIR}/copyright"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tesmor)
set(CPACK_PACKAGE_VENDOR "Tesmor")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "online two-player strategy board game")
# The extended description; the synopsis line comes from the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tesmor is an online strategy board game for two players. This is its
desktop client: one window on the game page, which the program carries
inside itself, connected to the Tesmor game server.
.
The window starts fullscreen or windowed as the player last chose and keeps
its size; only one instance runs at a time. The client updates itself from
packages signed by the makers of the game.")
set(CPACK_PACKAGE_CONTACT "Tesmor <support@tesmor.net>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://play.tesmor.net")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tesmor_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)   # the library packages the binary links, found by dpkg-shlibdeps
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
# Read by the scripts below, which run when cpack makes the package.
set(CPACK_TESMOR_PACKAGE_KIND_PATH "${CPACK_PACKAGING_INSTALL_PREFIX}/${TESMOR_INSTALL_LIB_DIR}/package-kind")
# Sound in the web view goes through GStreamer: WAV parsing, decoding, conversion and an audio sink.
set(CPACK_TESMOR_SOUND_PLUGINS wavparse playback typefindfunctions audioconvert audioresample autodetect pulseaudio alsa)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/SoundDepends.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageKind.cmake")
include(CPack)
