# The compiler warnings of our own targets. Treating them as errors is for our
# development and test builds (scripts/test turns it on); it stays off by default
# so that a newer compiler's new warning never breaks a user's or packager's build.
option(VELDCAST_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

set(VELDCAST_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wnull-dereference)

# g++ 12 at -O3 reports a bogus -Wrestrict inside libstdc++'s std::string when a
# literal is prepended to a temporary string ("'" + name + "'"), GCC bug 105329.
# It finds nothing real in this code base, so it is off for that compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VELDCAST_WARNINGS -Wno-restrict)
endif()

if(VELDCAST_WARNINGS_AS_ERRORS)
  list(APPEND VELDCAST_WARNINGS -Werror)
endif()
