#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veldcast::http {

// The status line and header fields of a response, fields in the order and with
// the names as the server sent them.
struct ResponseHead {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct Response {
  ResponseHead head;
  std::string body;  // content coding (gzip) already undone
};

// Whether a field called `name` is the field `wanted` (names compare regardless of case).
bool is_field(std::string_view name, std::string_view wanted);

// The value of the first field called `name` (compared regardless of case).
std::optional<std::string_view> first_header(const ResponseHead& head, std::string_view name);

}  // namespace veldcast::http
