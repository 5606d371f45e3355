# Writes the build_info.cpp of the version line. Run as a script (cmake -P) at every build.
#   revision: ten hexadecimal digits, taken from (first found)
#     - VELDCAST_REVISION in the environment;
#     - the file REVISION at the top of the source (written by scripts/source-package into
#       the source package and its tarball, which carry no .git);
#     - cmake/archived_commit, which git archive (and a forge's download tarball) fills
#       with the commit's hash through export-subst (.gitattributes); in a checkout it
#       holds the placeholder;
#     - git, in a checkout of this source itself;
#     - else the tree's contents: the first ten digits of a SHA-256 over the tree's
#       files in byte order of their paths, each its path (from the top of the tree), a
#       NUL byte and its contents, leaving out what a build makes in the tree (what
#       .gitignore lists: build*/ and obj-*/ directories, debhelper's files, and the
#       build directory BINARY_DIR, when given). The same files give the same revision;
#       it names no commit.
#   build time: UTC; string(TIMESTAMP) honours SOURCE_DATE_EPOCH for reproducible builds.
cmake_policy(SET CMP0009 NEW)  # the tree's walk does not follow links to directories
set(revision_pattern "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")

# The revision of a tree without git or REVISION file, from its files (above).
function(tree_revision out)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
  list(FILTER files EXCLUDE REGEX "^(\\.git|\\.pc|build[^/]*|obj-[^/]*|fuzz/corpus-work)/")
  list(FILTER files EXCLUDE REGEX "^debian/(\\.debhelper|tmp|veldcast)/")
  list(FILTER files EXCLUDE REGEX "^debian/(files|debhelper-build-stamp|[^/]*\\.substvars|[^/]*\\.debhelper(\\.log)?)$")
  list(FILTER files EXCLUDE REGEX "\\.swp$")
  if(BINARY_DIR)
    file(REAL_PATH "${BINARY_DIR}" binary_real)
    file(REAL_PATH "${SOURCE_DIR}" source_real)
    file(RELATIVE_PATH binary_relative "${source_real}" "${binary_real}")
    if(NOT binary_relative STREQUAL "" AND NOT binary_relative MATCHES "^\\.\\./")
      string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" binary_relative "${binary_relative}")
      list(FILTER files EXCLUDE REGEX "^${binary_relative}/")
    endif()
  endif()
  list(SORT files)
  execute_process(COMMAND sh -c "for path; do printf '%s\\0' \"$path\" && cat -- \"$path\" || exit 1; done" sh ${files}
                  COMMAND sha256sum
                  WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE digest RESULTS_VARIABLE results)
  if(NOT results MATCHES "^0;0$" OR NOT digest MATCHES "^[0-9a-f]+")
    message(FATAL_ERROR "No source revision for the version line: the files of ${SOURCE_DIR} "
                        "could not be read (${results})")
  endif()
  string(SUBSTRING "${digest}" 0 10 revision)
  # Ten zeros read as no revision at all: the next ten digits stand in for them.
  if(revision STREQUAL "0000000000")
    string(SUBSTRING "${digest}" 10 10 revision)
  endif()
  set(${out} "${revision}" PARENT_SCOPE)
endfunction()

set(revision "")
set(archived_commit "")
if(EXISTS ${SOURCE_DIR}/cmake/archived_commit)
  file(STRINGS ${SOURCE_DIR}/cmake/archived_commit archived_commit LIMIT_COUNT 1 REGEX "^[0-9a-f]+$")
endif()
if(DEFINED ENV{VELDCAST_REVISION})
  set(revision "$ENV{VELDCAST_REVISION}")
  set(revision_origin "VELDCAST_REVISION")
elseif(EXISTS ${SOURCE_DIR}/REVISION)
  file(READ ${SOURCE_DIR}/REVISION revision)
  string(STRIP "${revision}" revision)
  set(revision_origin "${SOURCE_DIR}/REVISION")
elseif(archived_commit MATCHES "^[0-9a-f]+$")
  string(SUBSTRING "${archived_commit}" 0 10 revision)
  set(revision_origin "${SOURCE_DIR}/cmake/archived_commit")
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
    set(revision_origin "the files of ${SOURCE_DIR}")
    tree_revision(revision)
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
