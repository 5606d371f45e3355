/*
 * Answers for episode records and media sizes through one HTTP client, which is created before the
 * archive object, so an archive cannot exist without a working client.
 */
#include "tarnwell/http_archive.h"

#include <utility>

#include "tarnwell/read_tarnwell_data.h"
#include "url/url.h"
#include "utils/content_length.h"

namespace veldcast::tarnwell {

std::expected<std::unique_ptr<HttpArchive>, Error> HttpArchive::create(ArchiveSite site,
                                                                       const http::Limits& limits) {
  auto client = http::Client::create(limits);
  if (!client) return std::unexpected(std::move(client.error()));
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<HttpArchive>(new HttpArchive(std::move(site), std::move(*client)));
}

ArchiveMaker HttpArchive::maker(ArchiveSite site, http::Limits limits) {
  return [site = std::move(site), limits]() -> std::expected<std::unique_ptr<Archive>, Error> {
    // The captures are const here, so create gets copies and the maker can be called again for
    // another archive.
    return create(site, limits);
  };
}

std::expected<TarnwellData, Error> HttpArchive::record(std::uint32_t episode) {
  auto url = url::Url::parse(site_.record_address(episode));
  if (!url) return std::unexpected(std::move(url.error()));
  return read_tarnwell_data(client_, *url);
}

std::uint64_t HttpArchive::media_size(std::string_view address) {
  return utils::get_content_length(client_, address);
}

}  // namespace veldcast::tarnwell
