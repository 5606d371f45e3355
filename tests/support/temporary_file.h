#pragma once

#include <string_view>

#include "base/file_handle.h"

namespace veldcast::testing {

// A real temporary file without a name, holding `content` and open for reading
// from its start; it is gone once closed.
FileHandle file_holding(std::string_view content);

}  // namespace veldcast::testing
