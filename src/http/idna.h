#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace veldcast::http {

// The URL Standard's "domain to ASCII" for a domain of an http or https URL:
// Unicode IDNA Compatibility Processing (UTS #46) ToASCII, non-transitional,
// with hyphens and lengths not checked and the STD3 rules not applied.
//
// A domain of ASCII characters only, none of whose labels begins with "xn--"
// (in any case), is just lower-cased. Any other domain goes through libidn2,
// which maps, normalises and checks it and writes non-ASCII labels as
// punycode ("bücher.example" gives "xn--bcher-kva.example"). libidn2 checks
// each label by the stricter rules of IDNA2008 as well, so it refuses some
// domains that UTS #46 alone accepts (a symbol such as U+2615, a hyphen at
// either end or in the third and fourth place of a non-ASCII label, a label
// over 63 or a domain over 253 bytes once encoded).
//
// `domain` is UTF-8 without NUL bytes. The result may still hold characters
// that a host must not contain; the caller checks them. Fails with a
// description of the fault.
std::expected<std::string, std::string> domain_to_ascii(std::string_view domain);

}  // namespace veldcast::http
