#include "http/idna.h"

#include <idn2.h>

#include <algorithm>
#include <memory>

#include "base/ascii.h"

namespace veldcast::http {
namespace {

struct Idn2Free {
  void operator()(char* text) const { idn2_free(text); }
};

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

// Whether a label of `domain` begins with "xn--", in any case: such a label
// claims to be punycode and has to be checked as such.
bool has_punycode_label(std::string_view domain) {
  std::size_t start = 0;
  while (start <= domain.size()) {
    const std::size_t end = std::min(domain.find('.', start), domain.size());
    const std::string_view label = domain.substr(start, end - start);
    if (label.size() >= 4 && to_ascii_lower(label[0]) == 'x' && to_ascii_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-') {
      return true;
    }
    start = end + 1;
  }
  return false;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_ascii_lower(c);
  return out;
}

}  // namespace

std::expected<std::string, std::string> domain_to_ascii(std::string_view domain) {
  if (is_ascii(domain) && !has_punycode_label(domain)) return ascii_lowercase(domain);
  if (domain.find('\0') != std::string_view::npos) {
    return std::unexpected("Domain contains a NUL character");
  }
  // Non-transitional processing keeps ß, ς and the joiners as they are;
  // without IDN2_USE_STD3_ASCII_RULES the ASCII punctuation that STD3 forbids
  // passes, as the URL Standard wants it (it refuses a narrower set itself).
  char* output = nullptr;
  const int code = idn2_to_ascii_8z(std::string(domain).c_str(), &output, IDN2_NONTRANSITIONAL);
  const std::unique_ptr<char, Idn2Free> owned(output);
  if (code != IDN2_OK) {
    return std::unexpected(std::string("Invalid international domain name: ") +
                           idn2_strerror(code));
  }
  return std::string(output);
}

}  // namespace veldcast::http
