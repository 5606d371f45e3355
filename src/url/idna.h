#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace veldcast::url {

// The URL Standard's "domain to ASCII" for a domain of an http or https URL:
// Unicode IDNA Compatibility Processing (UTS #46) ToASCII, non-transitional,
// with hyphens and lengths not checked and the STD3 rules not applied.
//
// A label of ASCII characters only that does not begin with "xn--" (in any
// case) is just lower-cased. Every other label goes through libidn2, which
// maps, normalises and checks it and writes a non-ASCII label as punycode
// ("bücher" gives "xn--bcher-kva"). libidn2 checks such a label by the
// stricter rules of IDNA2008 as well, so it refuses some that UTS #46 alone
// accepts: a symbol such as U+2615, a hyphen at either end or in the third
// and fourth place, more than 63 bytes once encoded; and it applies the bidi
// rule only to labels that hold right-to-left characters.
//
// `domain` is UTF-8. The result may still hold characters that a host must not
// contain; the caller checks them. Fails with a description of the fault.
std::expected<std::string, std::string> domain_to_ascii(std::string_view domain);

}  // namespace veldcast::url
