#include "http/url.h"

#include <curl/curl.h>

#include <memory>

#include "http/http_error.h"

namespace veldcast::http {
namespace {

struct UrlHandleCleanup {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleCleanup>;

struct CurlStringFree {
  void operator()(char* text) const { curl_free(text); }
};

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The clean-up a browser applies before parsing: no leading or trailing C0
// controls or spaces, no tabs or line breaks anywhere. The URL parser rejects
// bare spaces, so the remaining ones are percent-encoded here.
std::string prepare(std::string_view text) {
  while (!text.empty() && is_c0_control_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_control_or_space(text.back())) text.remove_suffix(1);
  std::string prepared;
  prepared.reserve(text.size());
  for (char c : text) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ' ') {
      prepared += "%20";
    } else {
      prepared += c;
    }
  }
  return prepared;
}

CURLUcode get_part(CURLU* handle, CURLUPart part, std::string& text) {
  char* value = nullptr;
  const CURLUcode code = curl_url_get(handle, part, &value, 0);
  std::unique_ptr<char, CurlStringFree> owned(value);
  if (code == CURLUE_OK) text = value;
  return code;
}

Error parse_error(CURLUcode code) {
  return make_error(ErrorKind::kBuilder, curl_url_strerror(code));
}

}  // namespace

std::expected<Url, Error> Url::parse(std::string_view text) {
  UrlHandle handle(curl_url());
  if (!handle) return std::unexpected(parse_error(CURLUE_OUT_OF_MEMORY));

  const std::string prepared = prepare(text);
  // A NUL byte would cut the text short where the parser reads it.
  if (prepared.find('\0') != std::string::npos) {
    return std::unexpected(parse_error(CURLUE_MALFORMED_INPUT));
  }
  // Without a default scheme the parser demands an absolute URL. URLENCODE
  // percent-encodes non-ASCII bytes of the path and query.
  const unsigned int flags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;
  if (CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, prepared.c_str(), flags)) {
    return std::unexpected(parse_error(code));
  }
  std::string normalised;
  std::string scheme;
  if (CURLUcode code = get_part(handle.get(), CURLUPART_URL, normalised)) {
    return std::unexpected(parse_error(code));
  }
  if (CURLUcode code = get_part(handle.get(), CURLUPART_SCHEME, scheme)) {
    return std::unexpected(parse_error(code));
  }
  return Url(std::move(normalised), std::move(scheme));
}

}  // namespace veldcast::http
