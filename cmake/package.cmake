# The Debian package, built by `cpack` from the install rules (scripts/package
# runs it with Debian's hardening flags). The dependencies on shared libraries
# come from dpkg-shlibdeps, added to the one on systemd-sysusers.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldcast)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "veldcast developers <dev@veldcast.example>"
    CACHE STRING "Maintainer of the Debian package: name and e-mail address")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep the podcast feed of the radio show Ulvane Tarnwell")
set(CPACK_PACKAGE_DESCRIPTION
    "veldcast keeps the podcast feed of the weekly two-hour radio show Ulvane
Tarnwell. Each run reads back the feed it wrote last time, asks the
broadcaster's web archive for the episodes published since, and atomically
rewrites the RSS 2.0 feed with the iTunes podcast tags.

The package includes a hardened systemd service and an hourly timer, which
are installed but not enabled, and a cron example for systems without
systemd.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# postinst creates the user with systemd-sysusers; these provide it, in the
# order Debian's dh_installsysusers names them. The shared libraries' come after.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "systemd | systemd-standalone-sysusers | systemd-sysusers")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${VELDCAST_PACKAGING_DIR}/postinst ${VELDCAST_PACKAGING_DIR}/prerm ${VELDCAST_PACKAGING_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
