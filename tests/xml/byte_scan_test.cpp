#include "xml/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace veldcast::xml {
namespace {

// The stops with which the reader (text, attribute values in either quote) and
// the writer (text, attribute values) look for special bytes.
struct StopSet {
  const char* name;
  std::string_view stops;
};
constexpr StopSet kStopSets[] = {
    {"reader text", "<&]"},         {"reader value in quotes", "\"<&"},
    {"reader value in apostrophes", "'<&"}, {"writer text", "&<>"},
    {"writer attribute", "&<>\"'"},
};

// Both forms, with the stops given as the reader and the writer give them.
struct Found {
  const char* vector;
  const char* scalar;
};
Found find_both(std::string_view stops, const char* p, const char* end) {
  switch (stops.size()) {
    case 3:
      return {find_special(p, end, stops[0], stops[1], stops[2]),
              find_special_scalar(p, end, stops[0], stops[1], stops[2])};
    case 5:
      return {find_special(p, end, stops[0], stops[1], stops[2], stops[3], stops[4]),
              find_special_scalar(p, end, stops[0], stops[1], stops[2], stops[3], stops[4])};
  }
  ADD_FAILURE() << "no call for " << stops.size() << " stops";
  return {end, end};
}

bool is_special(unsigned char byte, std::string_view stops) {
  return byte < 0x20 || byte >= 0x80 || stops.find(static_cast<char>(byte)) != std::string_view::npos;
}

// Every byte value at every place of texts up to three vector widths long, so
// that each lane and the scalar tail after the last whole vector are tried: both
// forms find exactly the bytes that are control characters, not ASCII or stops,
// whatever the signedness of char on this processor.
TEST(ByteScan, EveryByteValueAtEveryPlaceIsFoundAlikeByBothForms) {
  for (const StopSet& set : kStopSets) {
    SCOPED_TRACE(set.name);
    for (std::size_t length = 0; length <= 48; ++length) {
      std::string text(length, 'a');
      for (std::size_t place = 0; place < length; ++place) {
        for (unsigned value = 0; value < 256; ++value) {
          text[place] = static_cast<char>(value);
          const char* end = text.data() + text.size();
          const Found found = find_both(set.stops, text.data(), end);
          const char* expected = is_special(static_cast<unsigned char>(value), set.stops) ? &text[place] : end;
          if (found.vector != expected || found.scalar != expected) {
            FAIL() << "byte 0x" << std::hex << value << std::dec << " at " << place << " of " << length
                   << ": vector form at " << found.vector - text.data() << ", scalar form at "
                   << found.scalar - text.data() << ", expected " << expected - text.data();
          }
        }
        text[place] = 'a';
      }
    }
  }
}

// Texts of random bytes, mostly plain ones, scanned from every start as the
// reader and writer scan them, one special byte after the other.
TEST(ByteScan, RandomTextsAreScannedAlikeFromEveryStart) {
  std::mt19937 random(20241216);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> percent(0, 99);
  for (int round = 0; round < 2000; ++round) {
    std::string text(static_cast<std::size_t>(round % 97), '\0');
    for (char& c : text) c = static_cast<char>(percent(random) < 8 ? any_byte(random) : letter(random));
    const char* end = text.data() + text.size();
    for (const StopSet& set : kStopSets) {
      for (const char* p = text.data(); p < end;) {
        const Found found = find_both(set.stops, p, end);
        ASSERT_EQ(found.vector, found.scalar) << set.name << ", round " << round << ", from "
                                              << p - text.data();
        p = found.scalar == end ? end : found.scalar + 1;
      }
    }
  }
}

}  // namespace
}  // namespace veldcast::xml
