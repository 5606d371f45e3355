# The revision and build time of the version line, fixed when the executable is built.
# A build-time step (not configure-time) so that a new commit shows without reconfiguring.
set(VELDCAST_BUILD_INFO_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/build_info.cpp)
add_custom_target(veldcast_build_info
  COMMAND ${CMAKE_COMMAND}
          -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
          -DBINARY_DIR=${CMAKE_BINARY_DIR}
          -DOUTPUT=${VELDCAST_BUILD_INFO_SOURCE}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/write_build_info.cmake
  BYPRODUCTS ${VELDCAST_BUILD_INFO_SOURCE}
  COMMENT "Recording source revision and build time"
  VERBATIM)
