#include "tarnwell/http_archive.h"

#include "url/url.h"
#include "tarnwell/read_tarnwell_data.h"
#include "utils/content_length.h"

namespace veldcast::tarnwell {

std::expected<HttpArchive, Error> HttpArchive::create(const http::Limits& limits) {
  auto client = http::Client::create(limits);
  if (!client) return std::unexpected(std::move(client.error()));
  return HttpArchive(std::move(*client));
}

std::expected<TarnwellData, Error> HttpArchive::record(std::uint32_t episode) {
  auto url = url::Url::parse(record_address(episode));
  if (!url) return std::unexpected(std::move(url.error()));
  return read_tarnwell_data(client_, *url);
}

std::uint64_t HttpArchive::media_size(std::string_view address) {
  return utils::get_content_length(client_, address);
}

}  // namespace veldcast::tarnwell
