#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "http/client.h"
#include "tarnwell/archive.h"
#include "tarnwell/archive_site.h"
#include "tarnwell/tarnwell_data.h"

namespace veldcast::tarnwell {

// The archive of `site` over HTTP. One client, created once, sends every
// request of a run: a GET of each record address and the size probes of the
// MP3 files.
class HttpArchive final : public Archive {
 public:
  // Fails only when the HTTP client cannot be created. `limits` bounds each
  // request.
  static std::expected<std::unique_ptr<HttpArchive>, Error> create(ArchiveSite site,
                                                                   const http::Limits& limits = {});

  // What a run hands to sync_channel: create(site, limits), when the sync asks.
  static ArchiveMaker maker(ArchiveSite site, http::Limits limits = {});

  // GETs site.record_address(episode) and decodes the body with
  // read_tarnwell_data, whatever the status. Errors: the URL parser's, the
  // client's, or the decode error (kRefusedRecord, with the status, for a
  // refused request).
  std::expected<TarnwellData, Error> record(std::uint32_t episode) override;

  // utils::get_content_length of `address`, which logs the outcome at DEBUG.
  std::uint64_t media_size(std::string_view address) override;

 private:
  HttpArchive(ArchiveSite site, http::Client client) : site_(std::move(site)), client_(std::move(client)) {}

  ArchiveSite site_;
  http::Client client_;
};

}  // namespace veldcast::tarnwell
