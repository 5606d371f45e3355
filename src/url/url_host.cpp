/*
 * Turns the host part of a URL into its serialised form or a message saying what is wrong. Input
 * that opens with "[" is parsed as IPv6 and written back in brackets. Any other host of parse_host
 * is percent-decoded, converted to an ASCII domain and, if its last label is a number, read as
 * IPv4; parse_opaque_host instead keeps the text and only escapes it. Both address kinds pass
 * through a numeric form, so different spellings of one address give the same string.
 */
#include "url/url_host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.h"
#include "url/code_points.h"
#include "url/idna.h"
#include "url/percent_encoding.h"

namespace veldcast::url {
namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;

constexpr std::string_view kInvalidIpv6 = "Invalid IPv6 address";
constexpr std::string_view kInvalidIpv4 = "Invalid IPv4 address";

// A code point that no host may contain.
bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00: case U'\t': case U'\n': case U'\r': case U' ': case U'#': case U'/': case U':':
    case U'<': case U'>': case U'?': case U'@': case U'[': case U'\\': case U']': case U'^':
    case U'|':
      return true;
    default:
      return false;
  }
}

// A code point that no domain may contain.
bool is_forbidden_domain_code_point(char32_t c) {
  // "%" is refused here because domains are checked after percent-decoding: "a%25b" has become
  // "a%b" by then. An opaque host may keep its "%".
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == U'%' || c == 0x7F;
}

// Looks at single bytes. Those of a non-ASCII character are 0x80 or above and match nothing, so
// the check also works on a domain not yet converted to ASCII.
std::optional<std::string> forbidden_code_point_fault(std::string_view domain) {
  for (char c : domain) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return "Host contains the forbidden character " + quote_literal(std::string_view(&c, 1));
    }
  }
  return std::nullopt;
}

// Gives at least one part, even for empty text, so callers may use back() at once. "1.2." gives a
// last empty part. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// 99 exceeds every radix in use, so one comparison with the radix refuses both non-digits and
// digits too large for it.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// One part of an IPv4 address: decimal, octal after a leading "0", or hex
// after "0x"/"0X" ("0x" alone is 0). Values beyond 32 bits are held at 2^32,
// which is out of range wherever it stands.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    // A lone "0" does not come here and stays decimal. "08" does, and fails because 8 is no octal
    // digit.
    text.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = digit_value(c);
    if (digit >= radix) return std::nullopt;
    // Clamping at every step keeps the 64-bit product from overflowing, however many digits the
    // part has.
    value = std::min(kLimit, value * static_cast<std::uint64_t>(radix) +
                                 static_cast<std::uint64_t>(digit));
  }
  return value;
}

// Whether the last label (before an optional final dot) is a number, so that
// the host has to be an IPv4 address.
bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_on_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // Digits alone decide this, even where they form no valid number: a last label "09" is bad
  // octal, yet the host must go to parse_ipv4 and fail there instead of passing as a name.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
    return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::expected<std::uint32_t, std::string> parse_ipv4(std::string_view text) {
  std::vector<std::string_view> parts = split_on_dots(text);
  // One final dot is allowed, so "1.2.3.4." has four parts and not five.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) {
    return std::unexpected(std::string(kInvalidIpv4) + ": more than four parts");
  }
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::optional<std::uint64_t> number = parse_ipv4_number(parts[i]);
    if (!number) return std::unexpected(std::string(kInvalidIpv4) + ": a part is not a number");
    const bool last = i + 1 == parts.size();
    if (!last) {
      // Each part but the last is one byte, from the left.
      if (*number > 255) return std::unexpected(std::string(kInvalidIpv4) + ": a part above 255");
      // Part 0 moves up 24 bits, part 1 by 16 and part 2 by 8.
      address += *number << (8 * (3 - i));
    } else {
      // The last part fills all the bytes that are left.
      if (*number >= (std::uint64_t{1} << (8 * (5 - parts.size())))) {
        return std::unexpected(std::string(kInvalidIpv4) + ": the last part is too large");
      }
      address += *number;
    }
  }
  return static_cast<std::uint32_t>(address);
}

std::string serialise_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFFu);
    if (shift != 0) out += '.';
  }
  return out;
}

// Reads the dotted IPv4 address that ends an IPv6 address into two pieces.
// Fails with kInvalidIpv6.
std::expected<void, std::string> parse_ipv4_in_ipv6(std::u32string_view input,
                                                    std::size_t& pointer, Ipv6Address& address,
                                                    std::size_t& piece_index) {
  const auto invalid = [] { return std::unexpected(std::string(kInvalidIpv6)); };
  // Four bytes take two 16-bit pieces, so the address must start at piece 6 or earlier.
  if (piece_index > 6) return invalid();
  int numbers_seen = 0;
  while (pointer < input.size()) {
    if (numbers_seen > 0) {
      // A dot has to stand between numbers, and anything after the fourth number is refused.
      if (input[pointer] != U'.' || numbers_seen >= 4) return invalid();
      ++pointer;
    }
    // Each number needs at least one digit, which also refuses a trailing dot.
    if (pointer >= input.size() || !is_ascii_digit(input[pointer])) return invalid();
    std::optional<unsigned> ipv4_piece;
    while (pointer < input.size() && is_ascii_digit(input[pointer])) {
      const unsigned number = input[pointer] - U'0';
      if (!ipv4_piece) {
        ipv4_piece = number;
      } else if (*ipv4_piece == 0) {
        return invalid();  // a leading zero
      } else {
        *ipv4_piece = *ipv4_piece * 10 + number;
      }
      // Checked after each digit, so the value never grows past four digits and cannot overflow.
      if (*ipv4_piece > 255) return invalid();
      ++pointer;
    }
    // Two numbers share a piece, the first as its high byte: 192 then 0 gives 0xC0, then 0xC000.
    // This relies on the piece being zero beforehand.
    address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
  }
  if (numbers_seen != 4) return invalid();
  return {};
}

std::expected<Ipv6Address, std::string> parse_ipv6(std::u32string_view input) {
  const auto invalid = [] { return std::unexpected(std::string(kInvalidIpv6)); };
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  // Reading past the end gives NUL, which is neither ":" nor ".", so the lookaheads need no length
  // check of their own.
  const auto at = [&](std::size_t index) { return index < input.size() ? input[index] : U'\0'; };

  if (at(pointer) == U':') {
    if (at(pointer + 1) != U':') return invalid();
    pointer += 2;
    // `compress` is the index just after the piece that "::" stands for at the least; pieces from
    // there on are moved to the right end once the input is used up.
    compress = ++piece_index;
  }
  while (pointer < input.size()) {
    // Keeps the writes below inside the array when more text follows the eighth piece.
    if (piece_index == 8) return invalid();
    if (input[pointer] == U':') {
      // A second "::" would leave the number of zeros in each gap undecided.
      if (compress) return invalid();
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // Stops after four digits; a fifth is then neither ":" nor ".", and is refused below.
    while (length < 4 && pointer < input.size() && is_ascii_hex_digit(input[pointer])) {
      value = value * 0x10 + static_cast<unsigned>(digit_value(static_cast<char>(input[pointer])));
      ++pointer;
      ++length;
    }
    if (at(pointer) == U'.') {
      if (length == 0) return invalid();
      pointer -= length;
      if (auto ipv4 = parse_ipv4_in_ipv6(input, pointer, address, piece_index); !ipv4) {
        return std::unexpected(ipv4.error());
      }
      // The helper succeeds only once it has used all the input, so nothing is left to read.
      break;
    }
    if (pointer < input.size() && input[pointer] == U':') {
      ++pointer;
      // A single colon at the end is refused. In "1::" the second colon is still there and starts
      // the compression on the next round.
      if (pointer >= input.size()) return invalid();
    } else if (pointer < input.size()) {
      return invalid();
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // Moves the pieces read after "::" to the end, last one first, leaving zeros in the gap. "1::2"
  // stores 1 at index 0 and 2 at index 2, with `compress` 2 and `piece_index` 3; the one swap puts
  // 2 at index 7.
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return invalid();
  }
  return address;
}

// The first of the longest runs of two or more zero pieces, which "::" replaces.
std::optional<std::size_t> compressed_piece_index(const Ipv6Address& address) {
  std::optional<std::size_t> longest_index;
  // Starting at 1 means that a single zero piece is not compressed, and the strict comparisons
  // keep the first of two equally long runs.
  std::size_t longest_size = 1;
  std::optional<std::size_t> found_index;
  std::size_t found_size = 0;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (address[i] != 0) {
      if (found_size > longest_size) {
        longest_index = found_index;
        longest_size = found_size;
      }
      found_index.reset();
      found_size = 0;
    } else {
      if (!found_index) found_index = i;
      ++found_size;
    }
  }
  // A run that reaches the last piece is not closed inside the loop, so it is compared here.
  if (found_size > longest_size) return found_index;
  return longest_index;
}

std::string serialise_ipv6(const Ipv6Address& address) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  const std::optional<std::size_t> compress = compressed_piece_index(address);
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // Away from the start, the piece before has already written one colon, so one more completes
      // the "::".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    // The test on `piece` makes a zero value still write one "0"; leading zeros are left out.
    for (unsigned value = address[i]; piece.empty() || value != 0; value >>= 4) {
      piece.insert(piece.begin(), kHexDigits[value & 0xFu]);
    }
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

std::expected<std::string, std::string> parse_domain_or_ipv4(std::u32string_view input) {
  // Percent-decoded bytes are read back as UTF-8; ill-formed bytes become
  // U+FFFD, which no domain may contain.
  const std::string domain = utf8_encode(utf8_decode(percent_decode(utf8_encode(input))));
  // A forbidden ASCII character stays what it is through IDNA processing;
  // refusing it first keeps NUL bytes away from libidn2.
  if (std::optional<std::string> fault = forbidden_code_point_fault(domain)) {
    return std::unexpected(*fault);
  }
  std::expected<std::string, std::string> ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return ascii_domain;
  // An empty host passes all the steps above and is refused here.
  if (ascii_domain->empty()) return std::unexpected("Empty host after IDNA processing");
  // Checked again because IDNA mapping can turn a non-ASCII character into a forbidden ASCII one.
  if (std::optional<std::string> fault = forbidden_code_point_fault(*ascii_domain)) {
    return std::unexpected(*fault);
  }
  // Comes after the IDNA step, since that can turn other forms of digits and dots into ASCII ones.
  if (!ends_in_a_number(*ascii_domain)) return ascii_domain;
  const std::expected<std::uint32_t, std::string> ipv4 = parse_ipv4(*ascii_domain);
  if (!ipv4) return std::unexpected(ipv4.error());
  return serialise_ipv4(*ipv4);
}

// "[...]": an IPv6 address, written back in its shortest form.
std::expected<std::string, std::string> parse_bracketed_ipv6(std::u32string_view input) {
  if (!input.ends_with(U']')) return std::unexpected("IPv6 address without its closing bracket");
  const std::expected<Ipv6Address, std::string> address = parse_ipv6(input.substr(1, input.size() - 2));
  if (!address) return std::unexpected(address.error());
  return serialise_ipv6(*address);
}

}  // namespace

std::expected<std::string, std::string> parse_host(std::u32string_view input) {
  if (input.starts_with(U'[')) return parse_bracketed_ipv6(input);
  return parse_domain_or_ipv4(input);
}

// No lower-casing, decoding or IPv4 reading happens here, and empty input gives an empty host.
// Control characters that are not forbidden, and non-ASCII text, are escaped: U+0001 becomes
// "%01".
std::expected<std::string, std::string> parse_opaque_host(std::u32string_view input) {
  if (input.starts_with(U'[')) return parse_bracketed_ipv6(input);
  std::string host;
  for (const char32_t c : input) {
    if (is_forbidden_host_code_point(c)) {
      return std::unexpected("Host contains the forbidden character " + quote_literal(utf8_encode(c)));
    }
    append_percent_encoded(host, c, EncodeSet::kC0Control);
  }
  return host;
}

}  // namespace veldcast::url
