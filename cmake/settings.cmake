# Built-in settings of the program, compiled in. Override with -D at configure time.
include(${CMAKE_CURRENT_LIST_DIR}/setting_defaults.cmake)
set(ARCHIVE_BASE_URL "${VELDCAST_DEFAULT_ARCHIVE_BASE_URL}"
    CACHE STRING "Base address of the broadcaster's archive: http scheme and host, no trailing slash")
set(CHANNEL_IMAGE_URL "${VELDCAST_DEFAULT_CHANNEL_IMAGE_URL}"
    CACHE STRING "https address of the show's artwork, a PNG image")
set(OWNER_EMAIL "${VELDCAST_DEFAULT_OWNER_EMAIL}" CACHE STRING "Contact e-mail address of the feed's owner")
set(CHANNEL_DESCRIPTION "${VELDCAST_DEFAULT_CHANNEL_DESCRIPTION}"
    CACHE STRING "One English paragraph of exactly 244 characters presenting the show")
option(VELDCAST_WARN_DEFAULT_SETTINGS "Warn about built-in settings left at their defaults (the package build)" OFF)

# A host name or address (an IPv6 one in brackets) and a port up to 65535:
# nothing that would make the record addresses made from it name another path,
# carry a query, a fragment or credentials, or not parse at all.
set(archive_base_url_valid FALSE)
if(ARCHIVE_BASE_URL MATCHES "^http://([^][/\\?#@ <>^|\"%:]+|\\[[0-9A-Fa-f:.]+\\])(:([0-9]*))?$")
  set(archive_base_url_valid TRUE)
  if(NOT CMAKE_MATCH_3 STREQUAL "" AND CMAKE_MATCH_3 GREATER 65535)
    set(archive_base_url_valid FALSE)
  endif()
endif()
if(NOT archive_base_url_valid)
  message(FATAL_ERROR "ARCHIVE_BASE_URL must be http://HOST or http://HOST:PORT, with no path, trailing slash, user, "
                      "query or fragment, got '${ARCHIVE_BASE_URL}'")
endif()
if(NOT CHANNEL_IMAGE_URL MATCHES "^https://[^/]+/.*\\.png$")
  message(FATAL_ERROR "CHANNEL_IMAGE_URL must be an https address of a PNG image, got '${CHANNEL_IMAGE_URL}'")
endif()
if(NOT OWNER_EMAIL MATCHES "^[^@ ]+@[^@ ]+$")
  message(FATAL_ERROR "OWNER_EMAIL must be an e-mail address, got '${OWNER_EMAIL}'")
endif()
string(LENGTH "${CHANNEL_DESCRIPTION}" description_length)
if(NOT CHANNEL_DESCRIPTION MATCHES "^[ -~]+$" OR NOT description_length EQUAL 244)
  message(FATAL_ERROR "CHANNEL_DESCRIPTION must be 244 printable ASCII characters, got ${description_length}")
endif()

# The values are C++ string literals in the generated header; escape what a literal needs.
foreach(setting IN LISTS VELDCAST_SETTINGS)
  string(REPLACE "\\" "\\\\" escaped "${${setting}}")
  string(REPLACE "\"" "\\\"" escaped "${escaped}")
  set(${setting}_LITERAL "${escaped}")
endforeach()

if(VELDCAST_WARN_DEFAULT_SETTINGS)
  veldcast_settings_at_default(at_default)
  if(at_default)
    list(JOIN at_default ", " at_default_text)
    message(WARNING "These built-in settings keep their defaults, placeholders that no real "
                    "feed can use: ${at_default_text}. Give each as -DNAME=VALUE (for "
                    "dpkg-buildpackage in VELDCAST_CMAKE_OPTIONS, one a line).")
  endif()
endif()

# The values the program is built with, one CMake option a line, as
# VELDCAST_CMAKE_OPTIONS and scripts/package take them; installed beside the
# documentation, so that a rebuild can give the same.
set(build_settings "")
foreach(setting IN LISTS VELDCAST_SETTINGS)
  string(APPEND build_settings "-D${setting}=${${setting}}\n")
endforeach()
set(build_settings_file ${CMAKE_CURRENT_BINARY_DIR}/generated/build-settings)
if(EXISTS ${build_settings_file})
  file(READ ${build_settings_file} old_build_settings)
endif()
if(NOT build_settings STREQUAL old_build_settings)
  file(WRITE ${build_settings_file} "${build_settings}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/settings.h @ONLY)
