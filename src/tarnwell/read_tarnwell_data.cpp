#include "tarnwell/read_tarnwell_data.h"

#include "tarnwell/record_decoder.h"

namespace veldcast::tarnwell {

std::expected<TarnwellData, Error> read_tarnwell_data(http::Client& client, const url::Url& url) {
  auto response = client.get(url);
  if (!response) return std::unexpected(std::move(response.error()));
  return decode_tarnwell_data(response->body);
}

}  // namespace veldcast::tarnwell
