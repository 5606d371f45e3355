#include "xml/xml_escape.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "xml/byte_scan.h"

namespace veldcast::xml {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// The most an escaped text grows: a byte becomes at most six ("&quot;").
constexpr std::size_t kMaxEscapedGrowth = 6;
// Text escaped at a time, so that the room made for it stays small.
constexpr std::size_t kEscapeSegment = 64 * 1024;

constexpr std::string_view text_entity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    default: return {};
  }
}

constexpr std::string_view attribute_entity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '\n': return "&#xA;";
    case '\r': return "&#xD;";
    default: return {};
  }
}

constexpr bool is_forbidden_control(unsigned char byte) {
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

bool is_noncharacter(std::string_view sequence) {
  return sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF";  // U+FFFE, U+FFFF
}

// What escaping does with one byte. Runs of kCopy bytes are appended whole.
enum class ByteAction : std::uint8_t {
  kCopy,
  kEntity,         // the entity that names the character
  kReplace,        // a control character that XML cannot carry: U+FFFD
  kCheckSequence,  // the first byte of a non-ASCII character: kept if well-formed
  kCdataEnd,       // '>' in text: an entity only where it would complete "]]>"
};

using ByteActions = std::array<ByteAction, 256>;

constexpr ByteActions byte_actions(std::string_view (*entity_for)(char)) {
  ByteActions actions{};
  for (std::size_t byte = 0; byte < actions.size(); ++byte) {
    const char c = static_cast<char>(byte);
    if (byte >= 0x80) {
      actions[byte] = ByteAction::kCheckSequence;
    } else if (!entity_for(c).empty()) {
      actions[byte] = ByteAction::kEntity;
    } else if (is_forbidden_control(static_cast<unsigned char>(byte))) {
      actions[byte] = ByteAction::kReplace;
    } else if (c == '>') {
      actions[byte] = ByteAction::kCdataEnd;
    }
  }
  return actions;
}

// How text content and attribute values are escaped.
enum class Context { kText, kAttribute };

constexpr ByteActions kTextActions = byte_actions(text_entity);
constexpr ByteActions kAttributeActions = byte_actions(attribute_entity);

template <Context context>
constexpr const ByteActions& actions_of() {
  return context == Context::kText ? kTextActions : kAttributeActions;
}

template <Context context>
constexpr std::string_view entity_of(char c) {
  return context == Context::kText ? text_entity(c) : attribute_entity(c);
}

// The first index at or after `from` whose byte may need more than a copy, or
// the size of `raw`: every control character, non-ASCII byte and character
// with an entity is found (tab, line feed and carriage return too, where they
// are copied after all).
template <Context context>
std::size_t next_candidate(std::string_view raw, std::size_t from) {
  const char* begin = raw.data();
  const char* end = begin + raw.size();
  const char* found = context == Context::kText
                          ? find_special(begin + from, end, '&', '<', '>')
                          : find_special(begin + from, end, '&', '<', '>', '"', '\'');
  return static_cast<std::size_t>(found - begin);
}

char* put(char* out, std::string_view text) {
  if (text.empty()) return out;  // an empty view may hold no pointer at all
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Writes `raw` escaped for `context` at `out`: runs of bytes that need nothing
// are copied whole, each other character becomes its entity or its replacement.
// What XML cannot carry becomes U+FFFD, and a '>' that would complete "]]>"
// (never allowed in content) becomes "&gt;". `raw` must not end inside a
// well-formed character. Writes at most kMaxEscapedGrowth bytes per byte of `raw`.
template <Context context>
char* put_escaped(char* out, const char* output_begin, std::string_view raw) {
  const ByteActions& actions = actions_of<context>();
  std::size_t copied = 0;  // raw[copied, i) is still to be copied as it is
  std::size_t i = 0;
  const auto replace = [&](std::string_view replacement, std::size_t replaced_length) {
    out = put(out, raw.substr(copied, i - copied));
    out = put(out, replacement);
    i += replaced_length;
    copied = i;
  };
  while ((i = next_candidate<context>(raw, i)) < raw.size()) {
    const char c = raw[i];
    switch (actions[static_cast<unsigned char>(c)]) {
      case ByteAction::kCopy:
        ++i;
        break;
      case ByteAction::kEntity:
        replace(entity_of<context>(c), 1);
        break;
      case ByteAction::kReplace:
        replace(kReplacementCharacter, 1);
        break;
      case ByteAction::kCheckSequence: {
        const std::size_t length = utf8_sequence_length(raw.substr(i));
        if (length == 0) {
          replace(kReplacementCharacter, 1);
        } else if (is_noncharacter(raw.substr(i, length))) {
          replace(kReplacementCharacter, length);
        } else {
          i += length;
        }
        break;
      }
      case ByteAction::kCdataEnd:
        // The "]]" before it may stand in an earlier text, so the output decides.
        out = put(out, raw.substr(copied, i - copied));
        copied = i;
        if (out - output_begin >= 2 && out[-1] == ']' && out[-2] == ']') {
          replace("&gt;", 1);
        } else {
          ++i;
        }
        break;
    }
  }
  return put(out, raw.substr(copied));
}

constexpr bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the part of `raw` to escape next: all of it when short, else
// about kEscapeSegment bytes, cut where no well-formed character is split (before
// a byte that continues none; four bytes back there is always one, or the byte
// at the cut belongs to no character).
std::size_t segment_length(std::string_view raw) {
  if (raw.size() <= kEscapeSegment) return raw.size();
  for (std::size_t cut = kEscapeSegment; cut + 3 >= kEscapeSegment; --cut) {
    if (!is_continuation_byte(raw[cut])) return cut;
  }
  return kEscapeSegment;
}

// Room for the worst case is made at the end of the output once per segment,
// filled through a pointer and cut back to what was written.
template <Context context>
void append_escaped(std::string& output, std::string_view raw) {
  while (!raw.empty()) {
    const std::string_view segment = raw.substr(0, segment_length(raw));
    const std::size_t size = output.size();
    output.resize_and_overwrite(size + kMaxEscapedGrowth * segment.size(), [&](char* data, std::size_t) {
      return static_cast<std::size_t>(put_escaped<context>(data + size, data, segment) - data);
    });
    raw.remove_prefix(segment.size());
  }
}

}  // namespace

void append_escaped_text(std::string& output, std::string_view raw) { append_escaped<Context::kText>(output, raw); }

void append_escaped_attribute_value(std::string& output, std::string_view raw) {
  append_escaped<Context::kAttribute>(output, raw);
}

}  // namespace veldcast::xml
