# Writes the build_info.cpp of the version line. Run as a script (cmake -P) at every build.
#   revision: the 10-digit short hash of the source's git commit; "0000000000" outside git
#             (or VELDCAST_REVISION from the environment, for builds from a tarball).
#   build time: UTC; string(TIMESTAMP) honours SOURCE_DATE_EPOCH for reproducible builds.
set(revision "0000000000")
if(DEFINED ENV{VELDCAST_REVISION})
  set(revision "$ENV{VELDCAST_REVISION}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    # The full hash cut to ten digits: --short may give more to stay unambiguous.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse HEAD
                    OUTPUT_VARIABLE git_revision OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_result ERROR_QUIET)
    if(git_result EQUAL 0 AND git_revision MATCHES "^[0-9a-f]+$")
      string(SUBSTRING "${git_revision}" 0 10 revision)
    endif()
  endif()
endif()
if(NOT revision MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
  message(FATAL_ERROR "The revision must be ten lower-case hexadecimal digits, got '${revision}'")
endif()
string(TIMESTAMP build_time "%Y-%m-%d %H:%M:%S UTC" UTC)

set(content "// Generated at build time by cmake/write_build_info.cmake.
#include \"base/build_info.h\"

namespace veldcast {
const char SOURCE_REVISION[] = \"${revision}\";
const char BUILD_TIME[] = \"${build_time}\";
}  // namespace veldcast
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old_content)
endif()
if(NOT content STREQUAL old_content)
  file(WRITE ${OUTPUT} "${content}")
endif()
