# What `cmake --install` puts where: the program, its man page, the record of
# its built-in settings, the systemd units, the sysusers.d entry of the user
# that runs them and the tmpfiles.d entry of its directory, and the monitoring
# plugin check_veldcast with its man page. The Debian package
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
# Where Icinga, Nagios and the Monitoring Plugins keep their checks; below the
# prefix, not a multiarch directory, as the plugins of every architecture run alike.
set(VELDCAST_PLUGIN_DIR lib/nagios/plugins CACHE PATH "Directory of the monitoring plugins")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS veldcast RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS check_veldcast RUNTIME DESTINATION ${VELDCAST_PLUGIN_DIR})
# A stripped install (cmake --install --strip, the package) also drops the
# compiler's version notes, as Debian's dh_strip does.
foreach(program ${CMAKE_INSTALL_BINDIR}/veldcast ${VELDCAST_PLUGIN_DIR}/check_veldcast)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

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

# Each man page is the help screen of its built program, with the sections it
# lacks added from packaging/NAME.h2m (cmake/write_man_page.cmake, which fails
# when the program does not run; a cross build whose program cannot run takes
# tests/data/NAME-help.txt, which a test keeps in step with --help). Their date
# follows SOURCE_DATE_EPOCH.
find_program(HELP2MAN_EXECUTABLE help2man)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
if(HELP2MAN_EXECUTABLE AND NOT VELDCAST_FUZZ)
  foreach(program veldcast check_veldcast)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/packaging/${program}.1)
    set(help_text ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/${program}-help.txt)
    if(program STREQUAL "veldcast")
      set(help_text ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/help.txt)
    endif()
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND}
              -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program} -DVERSION=${PROJECT_VERSION}
              -DHELP2MAN=${HELP2MAN_EXECUTABLE} -DINCLUDE=${VELDCAST_PACKAGING_DIR}/${program}.h2m
              -DOUTPUT=${page} -DHELP_TEXT=${help_text}
              -DCROSSCOMPILING=${CMAKE_CROSSCOMPILING}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/write_man_page.cmake
      COMMAND ${GZIP_EXECUTABLE} -9nf ${page}
      DEPENDS ${program} ${VELDCAST_PACKAGING_DIR}/${program}.h2m
              ${CMAKE_CURRENT_SOURCE_DIR}/cmake/write_man_page.cmake ${help_text}
      COMMENT "Generating the man page of ${program} with help2man"
      VERBATIM)
    add_custom_target(${program}_man_page ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
elseif(NOT VELDCAST_FUZZ)
  message(STATUS "help2man not found: the man pages are neither built nor installed")
endif()
