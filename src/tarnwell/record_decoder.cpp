/*
 * Decodes a record from a stream of JSON events, without building a document tree. read_json
 * drives RecordBuilder, whose replies let the reader go on, stop it with a message or ask for the
 * array to end. The first container opened fixes the form, after which keys or positions select
 * the field, and both forms store through take(). The record is moved out only when read_json
 * reports no error.
 */
#include "tarnwell/record_decoder.h"

#include <array>
#include <optional>
#include <string>

#include "json/float_text.h"
#include "json/json_reader.h"
#include "tarnwell/episode_fields.h"

namespace veldcast::tarnwell {

using json::JsonContainer;
using json::JsonError;
using json::JsonEvents;
using json::JsonNumberOutOfRange;
using json::kNumberOutOfRange;
using json::JsonReply;
using json::JsonScalar;
using json::read_json;
using json::shortest_float_text;

namespace {

// The fields of TarnwellData in order, and their keys.
enum Field : std::size_t {
  // The order is also the position in the array form and must match kFieldKeys: index 3 is kLink
  // and "link". kFieldCount must stay last, because it sizes the arrays and bounds the loops.
  kId, kTitle, kDate, kLink, kAbsFile, kAbsFileNext, kAbsImg, kDescription, kFieldCount
};
constexpr std::array<std::string_view, kFieldCount> kFieldKeys = {
    "id", "title", "date", "link", "abs_file", "abs_file_next", "abs_img", "description"};

std::optional<std::size_t> field_of_key(std::string_view key) {
  for (std::size_t field = 0; field < kFieldCount; ++field) {
    if (kFieldKeys[field] == key) return field;
  }
  return std::nullopt;
}

// What was found where a value of another type belongs, as the messages show it.
std::string describe(const JsonScalar& value) {
  struct Describer {
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool b) const { return b ? "boolean `true`" : "boolean `false`"; }
    std::string operator()(std::uint64_t n) const { return "integer `" + std::to_string(n) + "`"; }
    std::string operator()(std::int64_t n) const { return "integer `" + std::to_string(n) + "`"; }
    std::string operator()(double d) const { return "floating point `" + shortest_float_text(d) + "`"; }
    std::string operator()(std::string_view s) const { return "string " + quote_literal(s); }
    std::string operator()(JsonNumberOutOfRange) const { return kNumberOutOfRange; }
  };
  return std::visit(Describer{}, value);
}

std::string describe(JsonContainer container) {
  return container == JsonContainer::kObject ? "map" : "sequence";
}

JsonReply invalid_type(const std::string& found, std::string_view expected) {
  return JsonReply::fail("invalid type: " + found + ", expected " + std::string(expected));
}

constexpr std::string_view kRecordExpected = "struct TarnwellData";
constexpr std::string_view kFieldExpected = "a string";

// Builds the record from the document's events: the object form by key, the
// array form by position.
class RecordBuilder final : public JsonEvents {
 public:
  JsonReply on_open(JsonContainer container) override {
    // Inside a skipped member only the depth is tracked. For {"x":[{"a":1}]} it goes 1, 2, 1, 0,
    // and at 0 events belong to the record again.
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return JsonReply::proceed();
    }
    if (form_ == Form::kNone) {
      form_ = container == JsonContainer::kObject ? Form::kObject : Form::kArray;
      return JsonReply::proceed();
    }
    if (form_ == Form::kObject && !next_field_) {
      skip_depth_ = 1;  // the value of a member with another key
      return JsonReply::proceed();
    }
    // Reached when a container is the value of a known key or an element of the array form, where
    // only a string is accepted.
    return invalid_type(describe(container), kFieldExpected);
  }

  JsonReply on_close(JsonContainer) override {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return JsonReply::proceed();
    }
    // A short array is reported by its length before the loop below can call it a missing field:
    // three strings give "invalid length 3", where the loop would have named `link`.
    if (form_ == Form::kArray && elements_ < kFieldCount) {
      return JsonReply::fail("invalid length " + std::to_string(elements_) + ", expected " +
                             std::string(kRecordExpected) + " with 8 elements");
    }
    // Checked in field order, so the message names the first missing field whatever the order of
    // the keys in the body.
    for (std::size_t field = 0; field < kFieldCount; ++field) {
      if (!is_set_[field]) {
        return JsonReply::fail("missing field `" + std::string(kFieldKeys[field]) + "`");
      }
    }
    return JsonReply::proceed();
  }

  JsonReply on_key(std::string_view key) override {
    if (skip_depth_ > 0) return JsonReply::proceed();
    next_field_ = field_of_key(key);
    // A repeated known key fails here, before its second value is read, so a stored value is never
    // overwritten. Other keys have no field and may repeat.
    if (next_field_ && is_set_[*next_field_]) {
      return JsonReply::fail("duplicate field `" + std::string(key) + "`");
    }
    return JsonReply::proceed();
  }

  JsonReply on_scalar(const JsonScalar& value) override {
    if (skip_depth_ > 0) return JsonReply::proceed();
    // Must come before the range check, so that a number too large to hold does not fail the
    // record when it sits under a key that is ignored.
    if (form_ == Form::kObject && !next_field_) return JsonReply::proceed();  // another key
    // A number whose value cannot be held is refused before its type is judged.
    if (std::holds_alternative<JsonNumberOutOfRange>(value)) {
      return JsonReply::fail(kNumberOutOfRange);
    }
    switch (form_) {
      // The whole document is a bare scalar, so the message expects the record and not a string.
      case Form::kNone:
        return invalid_type(describe(value), kRecordExpected);
      case Form::kObject:
        return take(*next_field_, value);
      case Form::kArray: {
        // The old count is the field index and the new one the number of elements read: the eighth
        // value is stored at index 7 and leaves 8, which asks for the array's end before an index
        // could pass kFieldCount.
        JsonReply reply = take(elements_++, value);
        if (reply.kind() == JsonReply::Kind::kProceed && elements_ == kFieldCount) {
          return JsonReply::close_array();
        }
        return reply;
      }
    }
    return JsonReply::proceed();
  }

  // Leaves the builder's record moved from, so call it once, after read_json has succeeded; until
  // then fields may be unset.
  TarnwellData take_record() { return std::move(record_); }

 private:
  enum class Form { kNone, kObject, kArray };

  JsonReply take(std::size_t field, const JsonScalar& value) {
    const auto* text = std::get_if<std::string_view>(&value);
    if (!text) return invalid_type(describe(value), kFieldExpected);
    // The field is marked as set only after its text has been converted and stored, so is_set_
    // never vouches for a value that was refused.
    if (auto failure = store(field, *text)) return JsonReply::fail(std::move(*failure));
    is_set_[field] = true;
    return JsonReply::proceed();
  }

  // Stores the text of `field`; returns the conversion's message if it fails.
  std::optional<std::string> store(std::size_t field, std::string_view text) {
    switch (field) {
      case kId: {
        auto id = parse_episode_id(text);
        if (!id) return id.error();
        record_.id = *id;
        return std::nullopt;
      }
      case kDate: {
        auto date = parse_episode_date(text);
        if (!date) return date.error();
        record_.date = *date;
        return std::nullopt;
      }
      default:
        // Text fields are copied, since `text` is only a view; they are not validated, and an
        // empty string counts as present.
        text_field(field) = text;
        return std::nullopt;
    }
  }

  std::string& text_field(std::size_t field) {
    switch (field) {
      case kTitle: return record_.title;
      case kLink: return record_.link;
      case kAbsFile: return record_.abs_file;
      case kAbsFileNext: return record_.abs_file_next;
      case kAbsImg: return record_.abs_img;
      // Stands for kDescription. kId and kDate are handled in store() and must not get here, or
      // their text would land in the description.
      default: return record_.description;
    }
  }

  TarnwellData record_;
  std::array<bool, kFieldCount> is_set_{};
  Form form_ = Form::kNone;
  std::optional<std::size_t> next_field_;  // field of the member being read; none for other keys
  std::size_t elements_ = 0;               // elements read in the array form
  std::size_t skip_depth_ = 0;             // open containers inside a skipped member
};

}  // namespace

std::expected<TarnwellData, Error> decode_tarnwell_data(std::string_view body) {
  RecordBuilder builder;
  // The message comes from the builder or from the reader itself, and the reader adds the line and
  // column.
  if (auto error = read_json(body, builder)) {
    return std::unexpected(Error::record_decode(std::move(error->message), error->line, error->column));
  }
  return builder.take_record();
}

}  // namespace veldcast::tarnwell
