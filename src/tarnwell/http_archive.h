#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "base/error.h"
#include "http/client.h"
#include "tarnwell/archive.h"
#include "tarnwell/tarnwell_data.h"

namespace veldcast::tarnwell {

// The archive over HTTP. One client, created once, sends every request of a
// run: a GET of each record address and the size probes of the MP3 files.
class HttpArchive final : public Archive {
 public:
  // Fails only when the HTTP client cannot be created. `limits` bounds each
  // request.
  static std::expected<HttpArchive, Error> create(const http::Limits& limits = {});

  // GETs record_address(episode) and decodes the body with read_tarnwell_data,
  // whatever the status. Errors: the URL parser's, the client's, or the decode
  // error (kRefusedRecord, with the status, for a refused request).
  std::expected<TarnwellData, Error> record(std::uint32_t episode) override;

  // utils::get_content_length of `address`, which logs the outcome at DEBUG.
  std::uint64_t media_size(std::string_view address) override;

 private:
  explicit HttpArchive(http::Client client) : client_(std::move(client)) {}

  http::Client client_;
};

}  // namespace veldcast::tarnwell
