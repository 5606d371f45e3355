# Prints, one a line, each built-in setting that the -D options before -P leave
# at its default, as NAME, a tab and the form of its value. Prints nothing when
# all four are given other values. scripts/package runs it on its arguments:
#   cmake [-DNAME=VALUE...] -P cmake/default_settings.cmake
include(${CMAKE_CURRENT_LIST_DIR}/setting_defaults.cmake)
veldcast_settings_at_default(at_default)
foreach(setting IN LISTS at_default)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo
                  "${setting}\t${VELDCAST_FORM_${setting}}")
endforeach()
