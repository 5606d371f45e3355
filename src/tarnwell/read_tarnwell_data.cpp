#include "tarnwell/read_tarnwell_data.h"

#include "tarnwell/record_decoder.h"

namespace veldcast::tarnwell {
namespace {

// A status by which the archive, or a proxy on the way, refuses to answer for
// now (401, 403, 407, 429, 5xx...), rather than saying that there is no such
// record: 404 and 410 are how the archive ends its list of episodes.
bool is_refusal(long status) { return status >= 400 && status != 404 && status != 410; }

}  // namespace

std::expected<TarnwellData, Error> read_tarnwell_data(http::Client& client, const url::Url& url) {
  auto response = client.get(url);
  if (!response) return std::unexpected(std::move(response.error()));
  auto record = decode_tarnwell_data(response->body);
  if (!record && is_refusal(response->head.status)) {
    return std::unexpected(Error::refused_record(response->head.status, record.error()));
  }
  return record;
}

}  // namespace veldcast::tarnwell
