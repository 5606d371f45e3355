#pragma once

#include <expected>

#include "base/error.h"
#include "http/client.h"
#include "url/url.h"
#include "tarnwell/tarnwell_data.h"

namespace veldcast::tarnwell {

// GETs `url` through `client`, reads the body to its end (gzip undone) and decodes
// it as an archive record. The status code and content type are not looked at.
// Errors: the client's own (connection, time limit, body) or the decode error.
std::expected<TarnwellData, Error> read_tarnwell_data(http::Client& client, const url::Url& url);

}  // namespace veldcast::tarnwell
