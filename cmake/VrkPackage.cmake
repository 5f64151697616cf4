# The Debian package a release's update feed carries: `cpack -G DEB` in the release build. It holds the program,
# its desktop entry (the handler of "vantrelisk:" links), its icon and the session bus service of its scripted
# actions, all at the system's paths, so the autostart entry and the link handler name /usr/bin/vantrelisk.
include(GNUInstallDirs)

install(TARGETS vantrelisk RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/data/vantrelisk.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/src/app/resources/vantrelisk.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
# The bus starts services by absolute path only.
file(READ "${PROJECT_SOURCE_DIR}/data/io.zerkavo.Vantrelisk.service" vrk_bus_service)
string(REPLACE "Exec=vantrelisk " "Exec=/usr/${CMAKE_INSTALL_BINDIR}/vantrelisk " vrk_bus_service "${vrk_bus_service}")
file(WRITE "${PROJECT_BINARY_DIR}/package/io.zerkavo.Vantrelisk.service" "${vrk_bus_service}")
install(FILES "${PROJECT_BINARY_DIR}/package/io.zerkavo.Vantrelisk.service"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/dbus-1/services")

set(VRK_PACKAGE_MAINTAINER "Vantrelisk developers" CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrelisk)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control Philips Hue lights over the local network")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VRK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
