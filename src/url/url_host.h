#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace veldcast::url {

// The URL Standard's host parser for a URL of a special scheme (http, https,
// file and the others), followed by its host serialiser. `input` is the host as written between the authority's
// credentials and its port (never empty):
//   "[...]"    an IPv6 address, written back in its shortest form ("[::1]");
//   otherwise  percent-decoded, made ASCII by domain_to_ascii (idna.h) and
//              refused if it contains a forbidden character; a domain whose
//              last label is a number must be an IPv4 address in one of its
//              numeric forms ("0x7f.1", "2130706433") and is written back
//              dotted ("127.0.0.1").
// Fails with a description of the fault.
std::expected<std::string, std::string> parse_host(std::u32string_view input);

// The same for a URL whose scheme is not special: "[...]" as above; otherwise
// an opaque host, refused if it holds a forbidden host code point and else
// kept as written, with C0 controls and non-ASCII characters percent-encoded.
// `input` may be empty.
std::expected<std::string, std::string> parse_opaque_host(std::u32string_view input);

}  // namespace veldcast::url
