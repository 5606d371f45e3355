# Built-in settings of the program, compiled in. Override with -D at configure time.
set(ARCHIVE_BASE_URL "http://archive.tarnwell.example"
    CACHE STRING "Base address of the broadcaster's archive: http scheme and host, no trailing slash")
set(CHANNEL_IMAGE_URL "https://images.tarnwell.example/ulvane-tarnwell.png"
    CACHE STRING "https address of the show's artwork, a PNG image")
set(OWNER_EMAIL "podcast@tarnwell.example" CACHE STRING "Contact e-mail address of the feed's owner")
set(CHANNEL_DESCRIPTION
    "Two hours of roots music every week: blues, gospel, old-time country, folk and soul from scratchy 78s to new releases, with the stories behind the songs, field recordings and long conversations with the players and collectors who keep it alive."
    CACHE STRING "One English paragraph of exactly 244 characters presenting the show")

if(NOT ARCHIVE_BASE_URL MATCHES "^http://[^/]+$")
  message(FATAL_ERROR "ARCHIVE_BASE_URL must be http://HOST with no path or trailing slash, got '${ARCHIVE_BASE_URL}'")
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
foreach(setting ARCHIVE_BASE_URL CHANNEL_IMAGE_URL OWNER_EMAIL CHANNEL_DESCRIPTION)
  string(REPLACE "\\" "\\\\" escaped "${${setting}}")
  string(REPLACE "\"" "\\\"" escaped "${escaped}")
  set(${setting}_LITERAL "${escaped}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/settings.h @ONLY)
