# Installation layout and the Debian package (cpack -G DEB, or `cmake --build … --target package`).
# Installs bin/tesmor (the target's own install rule), the desktop entry and the hicolor icons.

get_property(TESMOR_ICON_DIR GLOBAL PROPERTY TESMOR_ICON_DIR)

install(FILES "${CMAKE_CURRENT_LIST_DIR}/tesmor.desktop" DESTINATION share/applications)
foreach(pair IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES "${TESMOR_ICON_DIR}/${file}" DESTINATION "share/icons/hicolor/${size}/apps" RENAME tesmor.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tesmor)
set(CPACK_PACKAGE_VENDOR "Tesmor")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tesmor, the online two-player strategy board game")
set(CPACK_PACKAGE_CONTACT "Tesmor <support@tesmor.net>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tesmor_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)   # the library packages the binary links, found by dpkg-shlibdeps
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
include(CPack)
