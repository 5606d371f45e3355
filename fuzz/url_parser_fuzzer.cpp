// Any text parses, alone or against a base, to a URL or to an error, without a
// crash, a leak or undefined behaviour; and the href of a parsed URL parses
// again to the same href (as does the address the client would request).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

using veldcast::url::Url;

// `text` parses, and to exactly itself.
void check_parses_to_itself(const std::string& text) {
  const auto again = Url::parse(text);
  if (!again || again->href() != text) __builtin_trap();
}

void check(const std::expected<Url, veldcast::Error>& parsed) {
  if (!parsed) return;
  check_parses_to_itself(parsed->href());
  if (parsed->is_http()) check_parses_to_itself(parsed->request_address());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Url base = *Url::parse("https://user:pw@example.com:8080/a/b/c?q#f");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(Url::parse(text));
  check(Url::parse(text, base));
  return 0;
}
