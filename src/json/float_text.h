#pragma once

#include <string>

namespace veldcast::json {

// The shortest text that reads back as `value` (finite), written the way the
// JSON reader's messages show floating-point numbers: always with a decimal
// point or an exponent ("1.0", "0.001", "12.5", "1e16", "1.5e-7", "-0.0").
std::string shortest_float_text(double value);

// The shortest text that reads back as `value` (finite) in scientific form, as
// the JSON reader rewrites numbers its parser should not see: one digit before
// the point, no "+" and no leading zeros in the exponent ("1.25e1", "1e-7",
// "-1.5e300"); zero is "0.0" or "-0.0".
std::string shortest_scientific_text(double value);

}  // namespace veldcast::json
