#pragma once

#include <expected>

#include "base/error.h"
#include "http/client.h"
#include "url/url.h"
#include "tarnwell/tarnwell_data.h"

namespace veldcast::tarnwell {

// GETs `url` through `client`, reads the body to its end (gzip undone) and decodes
// it as an archive record, whatever the status: a record in an error response
// is still a record. The content type is not looked at.
// Errors: the client's own (connection, time limit, body); the decode error of
// a body that is not a record, made a kRefusedRecord error that carries the
// status when that is a refusal (400 or above, other than 404 and 410).
std::expected<TarnwellData, Error> read_tarnwell_data(http::Client& client, const url::Url& url);

}  // namespace veldcast::tarnwell
