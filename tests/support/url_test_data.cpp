/*
 * Reads the URL test data, a JSON array, into a list of cases. read_url_test_data() loads the file
 * and hands the text to a DataReader, whose read() goes through the array, entry() through one
 * object and string() through one string. They all advance the same cursor, at_, so each must
 * leave it just behind what it consumed.
 */
#include "support/url_test_data.h"

#include <map>
#include <stdexcept>
#include <string_view>

#include "support/run_program.h"

namespace veldcast::testing {
namespace {

// The part of JSON that the data uses: arrays, objects, strings, null and
// booleans (numbers do not occur).
class DataReader {
 public:
  explicit DataReader(std::string text) : text_(std::move(text)) {}

  std::vector<UrlTestCase> read() {
    std::vector<UrlTestCase> cases;
    expect('[');
    while (true) {
      skip_space();
      if (peek() == ']') break;
      if (peek() == '"') {
        (void)string();  // a comment
      } else {
        cases.push_back(entry());
      }
      skip_space();
      // A comma is skipped where there is one; the closing bracket alone ends the loop, and text
      // behind it is not looked at.
      if (peek() == ',') ++at_;
    }
    return cases;
  }

 private:
  UrlTestCase entry() {
    // Values are gathered by key first, since the keys may come in any order.
    std::map<std::string, std::optional<std::string>> fields;
    bool failure = false;
    expect('{');
    while (true) {
      skip_space();
      if (peek() == '}') {
        ++at_;
        break;
      }
      const std::string key = string();
      expect(':');
      skip_space();
      if (peek() == '"') {
        fields[key] = string();
      } else if (text_.compare(at_, 4, "null") == 0) {
        at_ += 4;
        fields[key] = std::nullopt;
      } else if (text_.compare(at_, 4, "true") == 0) {
        at_ += 4;
        // Booleans under other keys are consumed and dropped.
        if (key == "failure") failure = true;
      } else if (text_.compare(at_, 5, "false") == 0) {
        at_ += 5;
      } else {
        throw std::runtime_error("unexpected value at byte " + std::to_string(at_));
      }
      skip_space();
      if (peek() == ',') ++at_;
    }
    UrlTestCase c;
    // An entry without an input throws here, as does one whose input is null.
    c.input = fields.at("input").value();
    // A null base and an absent one both become nullopt.
    c.base = fields.contains("base") ? fields.at("base") : std::nullopt;
    c.failure = failure;
    // A part that is absent or null becomes an empty string, as in entries that expect failure.
    auto field = [&](const char* name) { return fields.contains(name) ? fields.at(name).value_or("") : ""; };
    c.href = field("href");
    c.protocol = field("protocol");
    c.username = field("username");
    c.password = field("password");
    c.host = field("host");
    c.hostname = field("hostname");
    c.port = field("port");
    c.pathname = field("pathname");
    c.search = field("search");
    c.hash = field("hash");
    return c;
  }

  // Bytes other than escapes are copied as they are, so UTF-8 in the data passes through
  // unchanged.
  std::string string() {
    expect('"');
    std::string out;
    while (true) {
      const char c = next();
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      const char escape = next();
      switch (escape) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': append_utf8(out, code_point()); break;
        // Covers the escapes that stand for themselves: quote, backslash and slash.
        default: out += escape; break;
      }
    }
  }

  // After "\u": the code point of one escape or of a surrogate pair; a lone
  // surrogate is U+FFFD.
  char32_t code_point() {
    const unsigned first = hex4();
    if (first >= 0xD800 && first <= 0xDBFF && text_.compare(at_, 2, "\\u") == 0) {
      const std::size_t saved = at_;
      at_ += 2;
      const unsigned second = hex4();
      if (second >= 0xDC00 && second <= 0xDFFF) return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
      // The second escape was no low surrogate, so it is given back and string() reads it as a
      // character of its own.
      at_ = saved;
    }
    if (first >= 0xD800 && first <= 0xDFFF) return 0xFFFD;
    return first;
  }

  unsigned hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = next();
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
      else throw std::runtime_error("bad \\u escape at byte " + std::to_string(at_));
    }
    return value;
  }

  // Puts the leading bits in the first byte and six bits in each further one: U+263A becomes E2 98
  // BA.
  static void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  void skip_space() {
    while (at_ < text_.size() && std::string_view(" \n\r\t").find(text_[at_]) != std::string_view::npos) ++at_;
  }
  char peek() const {
    // Throwing at the end of the data is what stops the reading loops on a file that is cut short.
    if (at_ >= text_.size()) throw std::runtime_error("unexpected end of the data");
    return text_[at_];
  }
  char next() {
    const char c = peek();
    ++at_;
    return c;
  }
  // Skips white space before the character; next() has already moved on when the check fails,
  // hence at_ - 1 in the message.
  void expect(char c) {
    skip_space();
    if (next() != c) throw std::runtime_error(std::string("expected '") + c + "' at byte " + std::to_string(at_ - 1));
  }

  std::string text_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<UrlTestCase> read_url_test_data(const std::filesystem::path& path) {
  return DataReader(read_file(path)).read();
}

}  // namespace veldcast::testing
