/*
 * Finds the size of a remote file by parsing its address, requesting it through the caller's
 * client and reading one header of the response, and gives up with 0 at the first step that fails.
 */
#include "utils/content_length.h"

#include <string>

#include "base/logging.h"
#include "base/unsigned_decimal.h"
#include "url/url.h"

namespace veldcast::utils {
namespace {

constexpr std::string_view kLogTarget = "veldcast::utils";

}  // namespace

std::uint64_t get_content_length(http::Client& client, std::string_view address) {
  const auto url = url::Url::parse(address);
  if (!url) {
    LOG_DEBUG(kLogTarget, "Error parsing url to get content length: " + std::string(address) + " " +
                              url.error().display());
    return 0;
  }
  const auto head = client.get_head(*url);
  if (!head) {
    LOG_DEBUG(kLogTarget, "Error retriving content length from " + std::string(address) + " " +
                              head.error().display());
    return 0;
  }
  const auto value = http::first_header(*head, "Content-Length");
  // A missing header and an invalid number both become 0, just like a file that is really empty.
  const std::uint64_t size = value ? parse_unsigned_decimal(*value).value_or(0) : 0;
  LOG_DEBUG(kLogTarget, std::string(address) + " has size of " + std::to_string(size));
  return size;
}

}  // namespace veldcast::utils
