/*
 * Converts between Unix seconds and text by a strftime-style pattern, in both directions and
 * independent of the locale. Parsing walks the pattern once: each element consumes input from the
 * front of a `Scanner` and may store a value in `Fields`, and the first error ends the walk. Once
 * pattern and text are both used up, the fields are checked as a calendar date and reduced to
 * seconds. Formatting splits the instant into a day and a time of day and writes them out by the
 * pattern. Both directions share the name tables, whose order supplies the weekday and month
 * numbers.
 */
#include "base/date_pattern.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>

#include "base/ascii.h"

namespace veldcast {

namespace {

// Errors travel as pointers to these constants, which live as long as the program, so readers can
// hand them on without allocating.
constexpr char kPrematureEnd[] = "premature end of input";
constexpr char kInvalidCharacters[] = "input contains invalid characters";
constexpr char kTrailingInput[] = "trailing input";
constexpr char kOutOfRange[] = "input is out of range";
constexpr char kImpossible[] = "no possible date and time matching input";

// Sunday comes first to match `weekday::c_encoding()`, where Sunday is 0. Names must be lower
// case, as only the input is folded, and their first three letters must differ within a table, as
// matching starts with those.
constexpr std::array<std::string_view, 7> kWeekdays{"sunday", "monday", "tuesday", "wednesday",
                                                    "thursday", "friday", "saturday"};
constexpr std::array<std::string_view, 12> kMonths{"january", "february", "march",     "april",
                                                   "may",     "june",     "july",      "august",
                                                   "september", "october", "november", "december"};

// The fields read so far; anything a pattern does not mention keeps its default.
struct Fields {
  // The default day is the epoch itself, so "01:30" read by "%H:%M" gives 5400.
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int offset_seconds = 0;
  // Left empty when the pattern has no %a, and then no weekday is checked.
  std::optional<unsigned> weekday;  // 0 = Sunday
};

// Consumes input left to right; every reader returns an error message or nothing.
class Scanner {
 public:
  // Holds a view, not a copy: the text must outlive the scanner.
  explicit Scanner(std::string_view text) : rest_(text) {}

  bool at_end() const { return rest_.empty(); }
  void skip_spaces() {
    while (!rest_.empty() && is_ascii_space(rest_.front())) rest_.remove_prefix(1);
  }

  // Whitespace first, then 1 to `max_digits` digits.
  std::optional<const char*> number(unsigned max_digits, int& value) {
    skip_spaces();
    if (rest_.empty()) return kPrematureEnd;
    if (!is_ascii_digit(rest_.front())) return kInvalidCharacters;
    value = 0;
    // Stopping at `max_digits` lets fields stand without separators: "20211204" by "%Y%m%d" splits
    // into 2021, 12 and 04. The limit also keeps `value` within an int.
    for (unsigned count = 0; count < max_digits && !rest_.empty() && is_ascii_digit(rest_.front());
         ++count) {
      value = value * 10 + (rest_.front() - '0');
      rest_.remove_prefix(1);
    }
    return std::nullopt;
  }

  // A three-letter English name, or the full name, in any case; returns its index.
  template <std::size_t N>
  std::optional<const char*> name(const std::array<std::string_view, N>& names, unsigned& index) {
    // The length is tested first, so two remaining letters count as a premature end even if no
    // name begins with them.
    if (rest_.size() < 3) return kPrematureEnd;
    for (unsigned i = 0; i < N; ++i) {
      if (!starts_with_folded(names[i].substr(0, 3))) continue;
      index = i;
      rest_.remove_prefix(3);
      // The rest of a name is taken only if it is there in full: "Tuesday" consumes seven letters,
      // "Tues" three, leaving the "s" to the next pattern element. For "may" the rest is empty and
      // nothing more is removed.
      if (starts_with_folded(names[i].substr(3))) rest_.remove_prefix(names[i].size() - 3);
      return std::nullopt;
    }
    return kInvalidCharacters;
  }

  // "+HHMM" or "+HH:MM" (also "-"), whitespace first.
  std::optional<const char*> offset(int& seconds) {
    skip_spaces();
    if (rest_.empty()) return kPrematureEnd;
    const char sign = rest_.front();
    if (sign != '+' && sign != '-') return kInvalidCharacters;
    rest_.remove_prefix(1);
    int hours = 0;
    int minutes = 0;
    if (auto error = two_digits(hours)) return error;
    if (!rest_.empty() && rest_.front() == ':') rest_.remove_prefix(1);
    if (auto error = two_digits(minutes)) return error;
    if (minutes > 59) return kOutOfRange;
    // Seconds east of UTC: "-05:30" gives (5 * 60 + 30) * 60 * -1 = -19800.
    seconds = (hours * 60 + minutes) * 60 * (sign == '-' ? -1 : 1);
    return std::nullopt;
  }

  // Compares exactly, with case, and skips no whitespace first.
  std::optional<const char*> literal(char expected) {
    if (rest_.empty()) return kPrematureEnd;
    if (rest_.front() != expected) return kInvalidCharacters;
    rest_.remove_prefix(1);
    return std::nullopt;
  }

 private:
  // `lower` must already be in lower case. An empty `lower` matches any input.
  bool starts_with_folded(std::string_view lower) const {
    if (rest_.size() < lower.size()) return false;
    for (std::size_t i = 0; i < lower.size(); ++i) {
      if (to_ascii_lower(rest_[i]) != lower[i]) return false;
    }
    return true;
  }

  // Unlike `number`, this wants exactly two digits and skips no spaces, so "+1" is a premature
  // end.
  std::optional<const char*> two_digits(int& value) {
    value = 0;
    for (int i = 0; i < 2; ++i) {
      if (rest_.empty()) return kPrematureEnd;
      if (!is_ascii_digit(rest_.front())) return kInvalidCharacters;
      value = value * 10 + (rest_.front() - '0');
      rest_.remove_prefix(1);
    }
    return std::nullopt;
  }

  std::string_view rest_;
};

std::optional<const char*> read_ranged(Scanner& scanner, unsigned max_digits, int low, int high,
                                       int& value) {
  if (auto error = scanner.number(max_digits, value)) return error;
  if (value < low || value > high) return kOutOfRange;
  return std::nullopt;
}

// Some fields are written before their range is checked, so after an error `fields` may hold a bad
// value; `parse_date_pattern` returns at once and never uses it.
std::optional<const char*> read_field(Scanner& scanner, char specifier, Fields& fields) {
  int value = 0;
  switch (specifier) {
    case 'Y':
      if (auto error = scanner.number(4, value)) return error;
      fields.year = value;
      return std::nullopt;
    case 'm':
      if (auto error = read_ranged(scanner, 2, 1, 12, value)) return error;
      fields.month = static_cast<unsigned>(value);
      return std::nullopt;
    case 'd':
      if (auto error = read_ranged(scanner, 2, 1, 31, value)) return error;
      fields.day = static_cast<unsigned>(value);
      return std::nullopt;
    case 'H': return read_ranged(scanner, 2, 0, 23, fields.hour);
    case 'M': return read_ranged(scanner, 2, 0, 59, fields.minute);
    // A leap second, written as 60, is out of range.
    case 'S': return read_ranged(scanner, 2, 0, 59, fields.second);
    case 'z': return scanner.offset(fields.offset_seconds);
    case 'a': {
      unsigned index = 0;
      if (auto error = scanner.name(kWeekdays, index)) return error;
      fields.weekday = index;
      return std::nullopt;
    }
    case 'b': {
      unsigned index = 0;
      if (auto error = scanner.name(kMonths, index)) return error;
      // The table counts from 0, months from 1: "Dec" has index 11 and gives 12.
      fields.month = index + 1;
      return std::nullopt;
    }
    default:
      return kInvalidCharacters;
  }
}

// "Tue" for "tuesday", "Dec" for "december".
void append_abbreviated_name(std::string& text, std::string_view name) {
  text += to_ascii_upper(name[0]);
  text += name.substr(1, 2);
}

// `value` in decimal, with zeros in front up to `width` digits. Feeds carry a
// date per item, so this is written out rather than left to snprintf.
void append_padded(std::string& text, long long value, int width) {
  // Negative years go through snprintf, because `value % 10` would be negative below and give no
  // digit. The width includes the sign: -5 at width 4 becomes "-005".
  if (value < 0) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%0*lld", width, value);
    text += digits;
    return;
  }
  // Digits are produced last to first, so they fill the buffer from its end. The do loop runs at
  // least once, so that 0 still gives a digit; 7 at width 2 becomes "07".
  char digits[24];
  char* const end = digits + sizeof digits;
  char* first = end;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (end - first < width) *--first = '0';
  text.append(first, end);
}

}  // namespace

std::expected<std::int64_t, std::string> parse_date_pattern(std::string_view text,
                                                            std::string_view pattern) {
  Scanner scanner(text);
  Fields fields;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    std::optional<const char*> error;
    // A lone '%' at the end of the pattern is treated as a literal character.
    if (c == '%' && i + 1 < pattern.size()) {
      error = read_field(scanner, pattern[++i], fields);
    } else if (is_ascii_space(c)) {
      scanner.skip_spaces();
    } else {
      error = scanner.literal(c);
    }
    if (error) return std::unexpected(*error);
  }
  // Trailing whitespace counts too, unless the pattern ends with a space.
  if (!scanner.at_end()) return std::unexpected(kTrailingInput);

  using namespace std::chrono;
  const year_month_day date{year{fields.year}, month{fields.month}, day{fields.day}};
  // %d accepts 31 for any month; this catches 31 April or 29 February in a common year. It must
  // come before the conversion, which would silently roll 31 April over to 1 May.
  if (!date.ok()) return std::unexpected(kOutOfRange);
  const sys_days day_point{date};
  // The weekday is compared before the offset is applied, since the text names the day in its own
  // time zone.
  if (fields.weekday && weekday{day_point}.c_encoding() != *fields.weekday) {
    return std::unexpected(kImpossible);
  }
  const std::int64_t days_since_epoch = day_point.time_since_epoch().count();
  // Local time less its offset is UTC: "04 Dec 2021 10:00:00 +0100" is day 18965, so 1638576000 +
  // 36000 - 3600 = 1638608400.
  return days_since_epoch * 86400 + fields.hour * 3600 + fields.minute * 60 + fields.second -
         fields.offset_seconds;
}

std::string format_date_pattern(std::int64_t unix_seconds, std::string_view pattern) {
  using namespace std::chrono;
  const sys_seconds instant{seconds{unix_seconds}};
  // `floor` rounds towards the past, so the time of day is never negative: -1 becomes 1969-12-31
  // 23:59:59.
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss time{instant - day};

  std::string text;
  text.reserve(2 * pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      text += pattern[i];
      continue;
    }
    switch (const char specifier = pattern[++i]) {
      case 'Y': append_padded(text, static_cast<int>(date.year()), 4); break;
      case 'm': append_padded(text, static_cast<unsigned>(date.month()), 2); break;
      case 'd': append_padded(text, static_cast<unsigned>(date.day()), 2); break;
      case 'H': append_padded(text, time.hours().count(), 2); break;
      case 'M': append_padded(text, time.minutes().count(), 2); break;
      case 'S': append_padded(text, time.seconds().count(), 2); break;
      case 'a': append_abbreviated_name(text, kWeekdays[weekday{day}.c_encoding()]); break;
      case 'b': append_abbreviated_name(text, kMonths[static_cast<unsigned>(date.month()) - 1]); break;
      case 'z': text += "+0000"; break;
      default:
        // An unknown specifier is copied with its '%', whereas parsing rejects it.
        text += '%';
        text += specifier;
    }
  }
  return text;
}

}  // namespace veldcast
