#include "url/idna.h"

#include <idn2.h>

#include <memory>

#include "base/ascii.h"

namespace veldcast::url {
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

// Whether `label` begins with "xn--", in any case: such a label claims to be
// punycode and has to be checked as such.
bool is_punycode_label(std::string_view label) {
  return label.size() >= 4 && to_ascii_lower(label[0]) == 'x' && to_ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_ascii_lower(c);
  return out;
}

// One label between ASCII full stops. A label of ASCII characters only that
// is not punycode is just lower-cased (no length or hyphen rule applies);
// any other goes through libidn2, which may find more full stops in it
// (U+3002 and the like) and so return more than one label.
std::expected<std::string, std::string> label_to_ascii(std::string_view label) {
  if (is_ascii(label) && !is_punycode_label(label)) return ascii_lowercase(label);
  if (label.find('\0') != std::string_view::npos) {
    return std::unexpected("Domain contains a NUL character");
  }
  // Non-transitional processing keeps ß, ς and the joiners as they are;
  // without IDN2_USE_STD3_ASCII_RULES the ASCII punctuation that STD3 forbids
  // passes, as the URL Standard wants it (it refuses a narrower set itself).
  char* output = nullptr;
  const int code = idn2_to_ascii_8z(std::string(label).c_str(), &output, IDN2_NONTRANSITIONAL);
  const std::unique_ptr<char, Idn2Free> owned(output);
  if (code != IDN2_OK) {
    return std::unexpected(std::string("Invalid international domain name: ") +
                           idn2_strerror(code));
  }
  return std::string(output);
}

}  // namespace

std::expected<std::string, std::string> domain_to_ascii(std::string_view domain) {
  std::string ascii;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? domain.size() : dot;
    std::expected<std::string, std::string> label = label_to_ascii(domain.substr(start, end - start));
    if (!label) return label;
    ascii += *label;
    if (dot == std::string_view::npos) return ascii;
    ascii += '.';
    start = dot + 1;
  }
}

}  // namespace veldcast::url
