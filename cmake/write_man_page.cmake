# Writes the man page with help2man from the built program's help screen. Run as a
# script (cmake -P) when the program changes.
#   PROGRAM, VERSION, HELP2MAN, INCLUDE (the .h2m file), OUTPUT (the page, not gzipped)
#   NAME:          the program's name, which begins its help screen (veldcast by default)
#   HELP_TEXT:     the help screen that the tests keep in step with --help
#                  (tests/data/help.txt), for a cross build whose program cannot run
#   CROSSCOMPILING: ON in a cross build
# help2man takes whatever a program prints, an error of the dynamic loader too. So the
# program runs first, and must end with status 0, print nothing on standard error and
# begin its help screen with "NAME VERSION"; the build fails when it does not. A cross
# build whose program cannot run here (no emulator) makes the page from HELP_TEXT instead.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED NAME)
  set(NAME veldcast)
endif()

execute_process(COMMAND ${PROGRAM} --help
                RESULT_VARIABLE help_result OUTPUT_VARIABLE help_out ERROR_VARIABLE help_err)
string(FIND "${help_out}" "${NAME} ${VERSION}\n" version_at)
if(help_result STREQUAL "0" AND help_err STREQUAL "" AND version_at EQUAL 0)
  set(page_source ${PROGRAM})
else()
  string(CONCAT failure "${PROGRAM} --help: exit status '${help_result}', standard error:\n"
                       "${help_err}\nthe first line of its output: ")
  string(REGEX REPLACE "\n.*" "" first_line "${help_out}")
  string(APPEND failure "'${first_line}' (expected '${NAME} ${VERSION}')")
  if(NOT CROSSCOMPILING)
    message(FATAL_ERROR "The program does not run, so help2man cannot make its man page:\n${failure}")
  endif()
  message(STATUS "The program of this cross build does not run here (${help_result}): the man page "
                 "is made from ${HELP_TEXT}, which the tests keep in step with --help")
  get_filename_component(output_dir ${OUTPUT} DIRECTORY)
  set(page_source ${output_dir}/${NAME}-help-text)
  file(WRITE ${page_source} "#!/bin/sh\nexec cat '${HELP_TEXT}'\n")
  file(CHMOD ${page_source} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                        WORLD_READ WORLD_EXECUTE)
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
                        ${HELP2MAN} --version-string=${VERSION} --no-info --include=${INCLUDE}
                        --output=${OUTPUT} ${page_source}
                RESULT_VARIABLE help2man_result)
if(NOT help2man_result STREQUAL "0")
  message(FATAL_ERROR "help2man failed on ${page_source}: ${help2man_result}")
endif()
