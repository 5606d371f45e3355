/*
 * Feeds JSON bodies to decode_tarnwell_data and compares either the decoded TarnwellData or the
 * exact error text with its line and column. A record may come as an object with named members or
 * as an array in field order, and both forms of the same record go through one shared check.
 * Failures pass through display_of, which also confirms the error kind. The long table fixes
 * messages and positions to the byte, so a change in when the reader consumes a character shows up
 * as a shifted column.
 */
#include "tarnwell/record_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace veldcast::tarnwell {
namespace {

// A single line of ASCII, so its size is also the column of its closing brace, which some expected
// positions rely on. The id is a JSON string because the decoder refuses a bare number there.
const std::string kRecord =
    R"({"id":"1235","title":"Ulvane Tarnwell 1235","date":"2021-11-02",)"
    R"("link":"/archives/show/1235","abs_file":"https://media.example/1235-1.mp3",)"
    R"("abs_file_next":"https://media.example/1235-2.mp3",)"
    R"("abs_img":"https://img.example/1235.jpg","description":"Songs & stories"})";

// The values of kRecord without their names: position alone picks the field, so two swapped
// elements would fail the shared check.
const std::string kRecordArray =
    R"(["1235","Ulvane Tarnwell 1235","2021-11-02","/archives/show/1235",)"
    R"("https://media.example/1235-1.mp3","https://media.example/1235-2.mp3",)"
    R"("https://img.example/1235.jpg","Songs & stories"])";

void expect_record_1235(const TarnwellData& record) {
  EXPECT_EQ(record.id, 1235);
  EXPECT_EQ(record.title, "Ulvane Tarnwell 1235");
  // The date text becomes seconds since 1970 at midnight UTC: 2021-11-02 is day 18933, and 18933 *
  // 86400 = 1635811200.
  EXPECT_EQ(record.date, 1635811200);
  EXPECT_EQ(record.link, "/archives/show/1235");
  EXPECT_EQ(record.abs_file, "https://media.example/1235-1.mp3");
  EXPECT_EQ(record.abs_file_next, "https://media.example/1235-2.mp3");
  EXPECT_EQ(record.abs_img, "https://img.example/1235.jpg");
  EXPECT_EQ(record.description, "Songs & stories");
}

// Returns a marker on success, so a body that decodes unexpectedly shows up as a text mismatch and
// error() is never read on a value. The kind check is an EXPECT because ASSERT macros cannot be
// used in a function that returns a value.
std::string display_of(std::string_view body) {
  auto decoded = decode_tarnwell_data(body);
  if (decoded) return "(decoded)";
  EXPECT_EQ(decoded.error().kind(), Error::Kind::kDecode);
  return decoded.error().display();
}

TEST(DecodeTarnwellData, ReadsTheObjectForm) {
  auto decoded = decode_tarnwell_data(kRecord);
  ASSERT_TRUE(decoded) << decoded.error().display();
  expect_record_1235(*decoded);
}

TEST(DecodeTarnwellData, ReadsTheArrayFormInFieldOrder) {
  auto decoded = decode_tarnwell_data(kRecordArray);
  ASSERT_TRUE(decoded) << decoded.error().display();
  expect_record_1235(*decoded);
}

TEST(DecodeTarnwellData, SkipsOtherMembersOfAnyTypeAnywhere) {
  // Names are compared exactly, so "Title" and "id " with its trailing space are foreign members
  // and do not count as duplicates. Skipped numbers are checked for form but not for range: 1e400
  // and the 401-digit integer pass here, while the same kind of number in a field's place is an
  // error in the table below. White space around the whole body is allowed.
  const std::string body =
      " \t\r\n{\"before\": {\"a\": [1, -2.5e3, true, false, null, \"s\", {}, []]},"
      R"("id":"1235","Title":7,"title":"Ulvane Tarnwell 1235","date":"2021-11-02",)"
      R"("link":"/archives/show/1235","between":18446744073709551616123,)"
      R"("abs_file":"https://media.example/1235-1.mp3","tiny":1e-999,"zero":0e999,"zeros":-0.000e99,)"
      R"("huge":1e400,"below":-1e400,"long":1)" + std::string(400, '9') + R"(,"inside":[{"n":1e999}],)"
      R"("abs_file_next":"https://media.example/1235-2.mp3","id ":null,)"
      R"("abs_img":"https://img.example/1235.jpg","description":"Songs & stories",)"
      R"("after":[[[{"deep":"\ud83d\ude00"}]]]})"
      "\r\n";
  auto decoded = decode_tarnwell_data(body);
  ASSERT_TRUE(decoded) << decoded.error().display();
  expect_record_1235(*decoded);
}

TEST(DecodeTarnwellData, ResolvesEscapesAndKeepsTextsAsTheyCome) {
  auto decoded = decode_tarnwell_data(
      R"({"id":"0042","title":"Caf\u00e9 \"Live\"\n\/\ud83c\udfb5","date":"1970-01-01",)"
      R"("link":"","abs_file":" a ","abs_file_next":"b","abs_img":"","description":"\t"})");
  ASSERT_TRUE(decoded) << decoded.error().display();
  EXPECT_EQ(decoded->id, 42);
  EXPECT_EQ(decoded->title, "Caf\xc3\xa9 \"Live\"\n/\xf0\x9f\x8e\xb5");
  EXPECT_EQ(decoded->date, 0);
  EXPECT_EQ(decoded->link, "");
  EXPECT_EQ(decoded->abs_file, " a ");
  EXPECT_EQ(decoded->abs_img, "");
  EXPECT_EQ(decoded->description, "\t");
}

// Deep nesting inside a skipped member costs heap, not stack.
TEST(DecodeTarnwellData, SkipsAMemberNested100000Deep) {
  const std::size_t depth = 100000;
  std::string nested = std::string(depth, '[') + std::string(depth, ']');
  std::string body = kRecord;
  // Position 1 is just after the opening brace, so the nested member comes first and must be
  // skipped before any field is read.
  body.insert(1, "\"nested\":" + nested + ",");
  auto decoded = decode_tarnwell_data(body);
  ASSERT_TRUE(decoded) << decoded.error().display();
  expect_record_1235(*decoded);

  // Input that stops inside the nesting is reported at its last byte, so the column equals the
  // size. After an open bracket the reader is inside a list; in the object variant below each
  // level ends in a colon, so a value is what it lacks.
  const std::string unclosed = "{\"nested\":" + std::string(depth, '[');
  EXPECT_EQ(display_of(unclosed),
            "EOF while parsing a list at line 1 column " + std::to_string(unclosed.size()));
  const std::string objects = "{\"nested\":" + [&] {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    return text;
  }();
  EXPECT_EQ(display_of(objects),
            "EOF while parsing a value at line 1 column " + std::to_string(objects.size()));
}

// Shared by the two table tests: the first compares display with the display() text, the second
// with the debug() text.
struct Case {
  std::string body;
  std::string display;
};

// The member must occur in the body: erase throws when find returns npos. Callers include the
// trailing comma in it, so that what remains is still valid JSON.
std::string without(std::string body, std::string_view member) {
  body.erase(body.find(member), member.size());
  return body;
}

// Columns count bytes from 1 and start again after a line feed. A wrong scalar is reported at its
// last byte: in {"id":42} the 2 is byte 8. A string that fails conversion is reported at its
// closing quote: in {"id":"65536"} that is byte 13, and 65536 is 2^16, one too many for the id. A
// list or map in a field's place is reported one byte earlier, before its bracket is consumed:
// {"id":"7","title":[]} has the bracket at byte 19 and gives column 18.
TEST(DecodeTarnwellData, ReportsWhyABodyIsNotARecord) {
  // With two fields absent the error names date, the earlier in field order, and points at the
  // closing brace, since absence is known only once the object ends.
  const std::string kWithoutDateAndLink =
      without(without(kRecord, R"("date":"2021-11-02",)"), R"("link":"/archives/show/1235",)");
  const Case cases[] = {
      // Bodies that are no record at all.
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \t\r\n ", "EOF while parsing a value at line 1 column 0"},
      {"<!DOCTYPE html><html></html>", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF" + kRecord, "expected value at line 1 column 1"},
      {"\f" + kRecord, "expected value at line 1 column 1"},
      {"\xC2\xA0" + kRecord, "expected value at line 1 column 1"},
      {R"("x\"y")", R"(invalid type: string "x\"y", expected struct TarnwellData at line 1 column 6)"},
      {"true", "invalid type: boolean `true`, expected struct TarnwellData at line 1 column 4"},
      {"-12", "invalid type: integer `-12`, expected struct TarnwellData at line 1 column 3"},
      {"2.50", "invalid type: floating point `2.5`, expected struct TarnwellData at line 1 column 4"},
      {"null", "invalid type: null, expected struct TarnwellData at line 1 column 4"},

      // The object form.
      {"{}", "missing field `id` at line 1 column 2"},
      {kWithoutDateAndLink,
       "missing field `date` at line 1 column " + std::to_string(kWithoutDateAndLink.size())},
      {R"({"id":"7","title":"a","title":"a"})", "duplicate field `title` at line 1 column 29"},
      {R"({"id":"7","id":"8"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":42})", "invalid type: integer `42`, expected a string at line 1 column 8"},
      {R"({"id":"7","title":true})",
       "invalid type: boolean `true`, expected a string at line 1 column 22"},
      {R"({"id":"7","title":false})",
       "invalid type: boolean `false`, expected a string at line 1 column 23"},
      {R"({"id":"7","title":7})", "invalid type: integer `7`, expected a string at line 1 column 19"},
      {R"({"id":"7","title":1.5})",
       "invalid type: floating point `1.5`, expected a string at line 1 column 21"},
      {R"({"id":"7","title":-0})",
       "invalid type: floating point `-0.0`, expected a string at line 1 column 20"},
      {R"({"id":"7","title":0e999})",
       "invalid type: floating point `0.0`, expected a string at line 1 column 23"},
      {R"({"id":"7","title":-0.00e30})",
       "invalid type: floating point `-0.0`, expected a string at line 1 column 26"},
      {R"({"id":"7","title":1)" + std::string(400, '0') + "e-390}",
       "invalid type: floating point `10000000000.0`, expected a string at line 1 column 424"},
      {R"({"id":"7","title":null})", "invalid type: null, expected a string at line 1 column 22"},
      {R"({"id":"7","title":[]})", "invalid type: sequence, expected a string at line 1 column 18"},
      {R"({"id":"7","title":{"a":1}})", "invalid type: map, expected a string at line 1 column 18"},
      {R"({"id":"x"})", "invalid digit found in string at line 1 column 9"},
      {R"({"id":"65536"})", "number too large to fit in target type at line 1 column 13"},
      {R"({"id":""})", "cannot parse integer from empty string at line 1 column 8"},
      {R"({"id":"1","date":"2021-02-30"})", "input is out of range at line 1 column 29"},
      {R"({"id":"1","date":"2021-06"})", "premature end of input at line 1 column 26"},
      {kRecord + "\n{}", "trailing characters at line 2 column 1"},
      {kRecord + " x", "trailing characters at line 1 column " + std::to_string(kRecord.size() + 2)},
      {"{\n  \"id\": \"7\",\n  \"title\": 7\n}",
       "invalid type: integer `7`, expected a string at line 3 column 12"},

      // The array form.
      {"[]", "invalid length 0, expected struct TarnwellData with 8 elements at line 1 column 2"},
      {R"(["1","t","2021-01-01","l","a","b","i"])",
       "invalid length 7, expected struct TarnwellData with 8 elements at line 1 column 38"},
      {R"(["1","t","2021-01-01","l","a","b","i","d","e"])", "trailing characters at line 1 column 43"},
      {R"(["1","t","2021-01-01","l","a","b","i","d",)", "trailing characters at line 1 column 42"},
      {R"(["1","t","2021-01-01","l","a","b","i","d" , ])", "trailing comma at line 1 column 45"},
      {R"(["1","t","2021-01-01","l","a","b","i","d" "e"])", "expected `,` or `]` at line 1 column 43"},
      {R"(["1","t","2021-01-01","l","a","b","i","d")", "EOF while parsing a list at line 1 column 41"},
      {R"(["+x","t"])", "invalid digit found in string at line 1 column 5"},
      {R"(["1",["t"]])", "invalid type: sequence, expected a string at line 1 column 5"},
      {R"(["1",5])", "invalid type: integer `5`, expected a string at line 1 column 6"},

      // Text that is not JSON, one case per message of the reader.
      {"[", "EOF while parsing a list at line 1 column 1"},
      {R"({"id":"7")", "EOF while parsing an object at line 1 column 9"},
      {R"({"title":"Ulvane)", "EOF while parsing a string at line 1 column 16"},
      {R"({"id":)", "EOF while parsing a value at line 1 column 6"},
      {R"({"x":tru)", "EOF while parsing a value at line 1 column 8"},
      {R"({"id" "7"})", "expected `:` at line 1 column 7"},
      {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
      {R"({"id":"7" "title":"t"})", "expected `,` or `}` at line 1 column 11"},
      {R"({"x":nul})", "expected ident at line 1 column 9"},
      {R"({"x":trUe})", "expected ident at line 1 column 8"},
      {R"({"x":})", "expected value at line 1 column 6"},
      {R"({"title":"a\qb"})", "invalid escape at line 1 column 13"},
      {R"({"title":"\u12G4"})", "invalid escape at line 1 column 15"},
      {R"({"x":01})", "invalid number at line 1 column 7"},
      {R"({"x":1.})", "invalid number at line 1 column 8"},
      {R"({"x":-})", "invalid number at line 1 column 7"},
      // A number beyond a double's range, where a field's value belongs.
      {R"({"id":1e400})", "number out of range at line 1 column 11"},
      {R"({"id":"7","title":-1e400})", "number out of range at line 1 column 24"},
      {R"(["1",1)" + std::string(400, '0') + "])", "number out of range at line 1 column 406"},
      {"1e400", "number out of range at line 1 column 5"},
      {"{\"title\":\"caf\xE9\"}", "invalid unicode code point at line 1 column 15"},
      {"{\"title\":\"\xED\xA0\x80\"}", "invalid unicode code point at line 1 column 14"},
      {"{\"title\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
      {std::string("{\"title\":\"a\0b\"}", 15),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
      {R"({id:"7"})", "key must be a string at line 1 column 2"},
      {R"({"title":"\uDC00"})", "lone leading surrogate in hex escape at line 1 column 16"},
      {R"({"title":"\uD83D\u0041"})", "lone leading surrogate in hex escape at line 1 column 22"},
      {R"({"id":"7",})", "trailing comma at line 1 column 11"},
      {R"({"x":[1,]})", "trailing comma at line 1 column 9"},
      {R"({"title":"\uD83Dx"})", "unexpected end of hex escape at line 1 column 17"},
      {std::string("{\"id\":\"7\"\0}", 11), "expected `,` or `}` at line 1 column 10"},
      // In a string the first error in reading order wins; UTF-8 is judged at its end.
      {"{\"title\":\"\xFF\\q\"}", "invalid escape at line 1 column 13"},
      {"{\"title\":\"\xFF", "EOF while parsing a string at line 1 column 11"},
  };
  // A failed comparison does not stop the loop, so one run lists every case that differs, each
  // labelled with its body.
  for (const Case& c : cases) EXPECT_EQ(display_of(c.body), c.display) << c.body;
}

TEST(DecodeTarnwellData, DebugRenderingQuotesTheMessage) {
  // debug() keeps the message apart from the line and column, and quotes it: a quote inside gains
  // a backslash, and the single backslash that display() shows before u0000 is doubled.
  const Case cases[] = {
      {"{}", R"(Error(Json(Error("missing field `id`", line: 1, column: 2))))"},
      {"\"a\"", R"(Error(Json(Error("invalid type: string \"a\", expected struct TarnwellData", line: 1, column: 3))))"},
      {"{\"title\":\"\x01\"}",
       R"(Error(Json(Error("control character (\\u0000-\\u001F) found while parsing a string", line: 1, column: 11))))"},
  };
  for (const Case& c : cases) {
    auto decoded = decode_tarnwell_data(c.body);
    // Must hold before error() is read below, which is valid only when decoding failed.
    ASSERT_FALSE(decoded) << c.body;
    EXPECT_EQ(decoded.error().debug(), c.display) << c.body;
  }
}

}  // namespace
}  // namespace veldcast::tarnwell
