# What `cmake --install` puts where: the program, its man page, the record of
# its built-in settings, the systemd units, the sysusers.d entry of the user
# that runs them and the tmpfiles.d entry of its directory. The Debian package
# (debian/) installs through these rules and adds the documentation, the cron
# example and the maintainer scripts with debhelper.
include(GNUInstallDirs)

set(VELDCAST_PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)

# systemd's directories as its pkg-config file names them; Debian 12's when it is absent.
pkg_get_variable(systemd_unit_dir systemd systemdsystemunitdir)
if(NOT systemd_unit_dir)
  set(systemd_unit_dir /lib/systemd/system)
endif()
pkg_get_variable(sysusers_dir systemd sysusersdir)
if(NOT sysusers_dir)
  set(sysusers_dir /usr/lib/sysusers.d)
endif()
pkg_get_variable(tmpfiles_dir systemd tmpfilesdir)
if(NOT tmpfiles_dir)
  set(tmpfiles_dir /usr/lib/tmpfiles.d)
endif()
set(VELDCAST_SYSTEMD_UNIT_DIR ${systemd_unit_dir} CACHE PATH "Directory of the systemd system units")
set(VELDCAST_SYSUSERS_DIR ${sysusers_dir} CACHE PATH "Directory of the sysusers.d entries")
set(VELDCAST_TMPFILES_DIR ${tmpfiles_dir} CACHE PATH "Directory of the tmpfiles.d entries")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS veldcast RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cmake --install --strip, the package) also drops the
# compiler's version notes, as Debian's dh_strip does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/veldcast\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# The built-in settings the program was built with (cmake/settings.cmake).
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/generated/build-settings DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The service names the installed program by its full path.
configure_file(${VELDCAST_PACKAGING_DIR}/veldcast.service.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/veldcast.service @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/veldcast.service
              ${VELDCAST_PACKAGING_DIR}/veldcast.timer
        DESTINATION ${VELDCAST_SYSTEMD_UNIT_DIR})
install(FILES ${VELDCAST_PACKAGING_DIR}/veldcast.sysusers
        DESTINATION ${VELDCAST_SYSUSERS_DIR} RENAME veldcast.conf)
install(FILES ${VELDCAST_PACKAGING_DIR}/veldcast.tmpfiles
        DESTINATION ${VELDCAST_TMPFILES_DIR} RENAME veldcast.conf)

# The man page is the help screen of the built program, with the sections it
# lacks added from veldcast.h2m (cmake/write_man_page.cmake, which fails when
# the program does not run). Its date follows SOURCE_DATE_EPOCH.
find_program(HELP2MAN_EXECUTABLE help2man)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(VELDCAST_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/packaging/veldcast.1)
if(HELP2MAN_EXECUTABLE AND NOT VELDCAST_FUZZ)
  add_custom_command(
    OUTPUT ${VELDCAST_MAN_PAGE}.gz
    COMMAND ${CMAKE_COMMAND}
            -DPROGRAM=$<TARGET_FILE:veldcast> -DVERSION=${PROJECT_VERSION}
            -DHELP2MAN=${HELP2MAN_EXECUTABLE} -DINCLUDE=${VELDCAST_PACKAGING_DIR}/veldcast.h2m
            -DOUTPUT=${VELDCAST_MAN_PAGE} -DHELP_TEXT=${CMAKE_CURRENT_SOURCE_DIR}/tests/data/help.txt
            -DCROSSCOMPILING=${CMAKE_CROSSCOMPILING}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/write_man_page.cmake
    COMMAND ${GZIP_EXECUTABLE} -9nf ${VELDCAST_MAN_PAGE}
    DEPENDS veldcast ${VELDCAST_PACKAGING_DIR}/veldcast.h2m ${CMAKE_CURRENT_SOURCE_DIR}/cmake/write_man_page.cmake
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/help.txt
    COMMENT "Generating the man page with help2man"
    VERBATIM)
  add_custom_target(veldcast_man_page ALL DEPENDS ${VELDCAST_MAN_PAGE}.gz)
  install(FILES ${VELDCAST_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
elseif(NOT VELDCAST_FUZZ)
  message(STATUS "help2man not found: the man page is neither built nor installed")
endif()
