#pragma once

namespace veldcast {

// Fixed when the executable is built (see cmake/write_build_info.cmake); only the
// executable defines them, so the library and its tests do not depend on them.
extern const char SOURCE_REVISION[];  // ten lower-case hexadecimal digits
extern const char BUILD_TIME[];       // "YYYY-MM-DD HH:MM:SS UTC"

}  // namespace veldcast
