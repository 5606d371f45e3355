# Writes the build_info.cpp of the version line. Run as a script (cmake -P) at every build.
#   revision: the 10-digit short hash of the source's git commit, taken from (first found)
#             VELDCAST_REVISION in the environment, the file REVISION at the top of the
#             source (written into source packages and tarballs, which carry no .git), or
#             git itself. The build fails when none gives one: a version line must name
#             the commit it was built from.
#   build time: UTC; string(TIMESTAMP) honours SOURCE_DATE_EPOCH for reproducible builds.
set(revision_pattern "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
set(revision "")
if(DEFINED ENV{VELDCAST_REVISION})
  set(revision "$ENV{VELDCAST_REVISION}")
  set(revision_origin "VELDCAST_REVISION")
elseif(EXISTS ${SOURCE_DIR}/REVISION)
  file(READ ${SOURCE_DIR}/REVISION revision)
  string(STRIP "${revision}" revision)
  set(revision_origin "${SOURCE_DIR}/REVISION")
else()
  set(revision_origin "git")
  find_package(Git QUIET)
  if(GIT_FOUND)
    # Only a checkout of this source counts, not one that merely holds it (a tarball
    # unpacked inside another project's repository).
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
                    OUTPUT_VARIABLE git_top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_result ERROR_QUIET)
    file(REAL_PATH "${SOURCE_DIR}" source_real)
    if(git_result EQUAL 0)
      file(REAL_PATH "${git_top}" git_top)
    endif()
    if(git_result EQUAL 0 AND git_top STREQUAL source_real)
      # The full hash cut to ten digits: --short may give more to stay unambiguous.
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse HEAD
                      OUTPUT_VARIABLE git_revision OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE git_result ERROR_QUIET)
      if(git_result EQUAL 0 AND git_revision MATCHES "^[0-9a-f]+$")
        string(SUBSTRING "${git_revision}" 0 10 revision)
      endif()
    endif()
  endif()
  if(revision STREQUAL "")
    message(FATAL_ERROR "No source revision for the version line: ${SOURCE_DIR} is no git "
                        "checkout of its own and has no REVISION file. Build from git, from a source "
                        "package or tarball made by scripts/source-package, or set "
                        "VELDCAST_REVISION to the commit's 10-digit short hash.")
  endif()
endif()
if(NOT revision MATCHES "${revision_pattern}")
  message(FATAL_ERROR "The revision from ${revision_origin} must be ten lower-case "
                      "hexadecimal digits, got '${revision}'")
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
