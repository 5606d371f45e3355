# The built-in settings, their defaults and the form each must have. The
# defaults name hosts under the reserved .example domain and hold a placeholder
# paragraph: a program built with them runs, for the demo and the tests, but
# never reaches a real archive and publishes placeholders. Read by
# cmake/settings.cmake and by cmake/default_settings.cmake (scripts/package).
set(VELDCAST_SETTINGS ARCHIVE_BASE_URL CHANNEL_IMAGE_URL OWNER_EMAIL CHANNEL_DESCRIPTION)

set(VELDCAST_DEFAULT_ARCHIVE_BASE_URL "http://archive.tarnwell.example")
set(VELDCAST_DEFAULT_CHANNEL_IMAGE_URL "https://images.tarnwell.example/ulvane-tarnwell.png")
set(VELDCAST_DEFAULT_OWNER_EMAIL "podcast@tarnwell.example")
set(VELDCAST_DEFAULT_CHANNEL_DESCRIPTION
    "Two hours of roots music every week: blues, gospel, old-time country, folk and soul from scratchy 78s to new releases, with the stories behind the songs, field recordings and long conversations with the players and collectors who keep it alive.")

set(VELDCAST_FORM_ARCHIVE_BASE_URL "http://HOST")
set(VELDCAST_FORM_CHANNEL_IMAGE_URL "https://HOST/PATH.png")
set(VELDCAST_FORM_OWNER_EMAIL "NAME@DOMAIN")
set(VELDCAST_FORM_CHANNEL_DESCRIPTION "'one paragraph of exactly 244 characters'")

# Sets OUT to the names of the settings that are unset or hold their default.
function(veldcast_settings_at_default out)
  set(at_default "")
  foreach(setting IN LISTS VELDCAST_SETTINGS)
    if(NOT DEFINED ${setting} OR "${${setting}}" STREQUAL "${VELDCAST_DEFAULT_${setting}}")
      list(APPEND at_default ${setting})
    endif()
  endforeach()
  set(${out} "${at_default}" PARENT_SCOPE)
endfunction()
