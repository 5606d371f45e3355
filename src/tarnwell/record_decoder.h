#pragma once

#include <expected>
#include <string_view>

#include "base/error.h"
#include "tarnwell/tarnwell_data.h"

namespace veldcast::tarnwell {

// Decodes one archive record from a whole response body: a JSON object holding
// the eight keys of TarnwellData (members with other keys are skipped, whatever
// they hold), or a JSON array of exactly the eight values in field order. `id`
// and `date` arrive as strings and are converted by parse_episode_id and
// parse_episode_date.
//
// A body that is not such a record gives an Error of kind kDecode, with display
// "MESSAGE at line L column C" and debug
// `Error(Json(Error("MESSAGE", line: L, column: C)))`. No partial record is
// returned.
std::expected<TarnwellData, Error> decode_tarnwell_data(std::string_view body);

}  // namespace veldcast::tarnwell
