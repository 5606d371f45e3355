// Our URL parser against the URL class of Node.js, which follows the WHATWG URL
// Standard, over generated inputs. Skipped where no Node.js with that parser
// is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "url/url.h"
#include "support/json_text.h"
#include "support/run_program.h"

namespace veldcast::url {
namespace {

using testing::json_string;

struct PipeClose {
  void operator()(std::FILE* pipe) const { pclose(pipe); }
};

// The standard output of `command`, run by the shell.
std::string output_of(const std::string& command) {
  std::unique_ptr<std::FILE, PipeClose> pipe(popen(command.c_str(), "r"));
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
    output.append(buffer, read);
  }
  return output;
}

// A Node.js whose URL class is its WHATWG-conformant parser (ada, from
// version 18 on), or nothing.
std::optional<std::string> find_node() {
  for (const char* name : {"node", "nodejs"}) {
    std::string path = output_of(std::string("command -v ") + name + " 2>/dev/null");
    while (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.empty()) continue;
    const std::string has_ada =
        output_of(path + " -e \"process.stdout.write(process.versions.ada ? 'yes' : 'no')\"");
    if (has_ada == "yes") return path;
  }
  return std::nullopt;
}

struct Case {
  std::string input;
  std::string base;  // empty: none
};

// Inputs built from pieces that exercise each rule of the parser: schemes and
// slashes, credentials, hosts of every kind, ports, dot segments, characters
// of every percent-encode set, queries, fragments, and white space to clean up.
class CaseGenerator {
 public:
  explicit CaseGenerator(std::uint32_t seed) : random_(seed) {}

  Case next() {
    Case c;
    const std::string start = pick(kStarts);
    const bool relative = start.empty() || start[0] == '/' || start[0] == '\\';
    if (relative || chance(3)) c.base = pick(kBases);
    std::string text = start;
    if (start.size() >= 2) text += authority();  // not a path alone: "", "/", "\\"
    text += path() + pick(kQueries) + pick(kFragments);
    c.input = with_white_space(text);
    return c;
  }

 private:
  static constexpr const char* kStarts[] = {
      "http://", "https://", "HTTP://", "hTtPs://", "http:", "https:", "http:/", "http:\\\\",
      "https:\\/", "http:///", "https://\\\\", "", "/", "//", "\\\\", "/\\", "\\"};
  static constexpr const char* kBases[] = {
      "http://example.com/a/b?q#f", "https://u:p@h.example:8443/x/y/", "http://[::1]:8080/",
      "http://127.0.0.1/dir/file", "https://xn--bcher-kva.example/"};
  static constexpr const char* kCredentials[] = {
      "user@", "user:pass@", ":@", ":pw@", "a@b@", "us er:p\"w@", "%41:%zz@", "\xc3\xa9@",
      "u:p:q@", "a<b>`{}|[]^;=@", "@"};
  static constexpr const char* kLabels[] = {
      "example", "EXAMPLE", "a", "0x7f", "1", "256", "0", "09", "4294967295", "0x", "0X1F",
      "b\xc3\xbc" "cher", "B\xc3\x9c" "CHER", "fa\xc3\x9f", "xn--bcher-kva", "XN--BCHER-KVA",
      "ex%41mple", "%30", "\xef\xbc\xa1\xef\xbc\xa2", "a_b", "a%2", "", "a b", "a^b", "\xc3\xa9",
      "xn--zz", "a%2Eb", "%C3%A9", "localhost", "%00", "a*b", "a%25b", "a\xef\xbc\x8f" "b", "017",
      "0.0", "a|b", "~", "%7F"};
  static constexpr const char* kIpv6[] = {
      "[::1]", "[0:0::1]", "[1:2:3:4:5:6:7:8]", "[::ffff:127.0.0.1]", "[1::]", "[::]",
      "[1:0:0:2::3:0]", "[0:f:0:0:f:f:0:0]", "[1::1::1]", "[::1", "[FFFF::1]", "[1:2:3:4:5:6:7]",
      "[::127.0.0.1]", "[1:2::3:4:5:6:7:8]", "[::1.2.3]", "[::01.2.3.4]", "[x]", "[]", "[0:0::1%5D",
      "[1:2:3:4:5:6:1.2.3.4]"};
  static constexpr const char* kPorts[] = {
      ":", ":80", ":443", ":8080", ":0", ":65535", ":65536", ":08", ":x", ":99999999999999",
      ":1:2", ":0443"};
  static constexpr const char* kSegments[] = {
      "a", ".", "..", "%2e", "%2E%2e", ".%2E", "%2e.", "b c", "\xc3\xa9", "a<b>", "\"", "`{}",
      "^|", "%zz", "%41", "...", "", "[]", "\x01", "\x7f", "?", "#", "'", "\\", ";=@:"};
  static constexpr const char* kQueries[] = {
      "", "", "?", "?a=b c", "?'\"<>`{}", "?\xc3\xa9", "?%zz", "?a=1&b=%2", "?\\|^", "?\x01\x7f"};
  static constexpr const char* kFragments[] = {
      "", "", "#", "#f g", "#`\"<>'", "#\xc3\xa9", "#%zz#?", "#\x01\x7f"};

  template <std::size_t N>
  std::string pick(const char* const (&pieces)[N]) {
    return pieces[std::uniform_int_distribution<std::size_t>(0, N - 1)(random_)];
  }
  bool chance(int one_in) { return std::uniform_int_distribution<int>(1, one_in)(random_) == 1; }

  std::string host() {
    if (chance(5)) return pick(kIpv6);
    std::string host = pick(kLabels);
    for (int labels = std::uniform_int_distribution<int>(0, 3)(random_); labels > 0; --labels) {
      host += "." + std::string(pick(kLabels));
    }
    return host;
  }

  std::string authority() {
    std::string text;
    if (chance(4)) text += pick(kCredentials);
    text += host();
    if (chance(3)) text += pick(kPorts);
    return text;
  }

  std::string path() {
    std::string text;
    for (int segments = std::uniform_int_distribution<int>(0, 4)(random_); segments > 0;
         --segments) {
      text += chance(6) ? "\\" : "/";
      text += pick(kSegments);
    }
    return text;
  }

  // Spaces and controls around the text, tabs and newlines inside it, never
  // inside a UTF-8 sequence.
  std::string with_white_space(std::string text) {
    if (chance(8)) text = " \t\x01" + text;
    if (chance(8)) text += "\n \x1f";
    if (chance(6) && !text.empty()) {
      std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random_);
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
      text.insert(at, chance(2) ? "\t" : "\n");
    }
    return text;
  }

  std::mt19937 random_;
};

// Whether the oracle leaves "^" in a path as it is: the standard added it to
// the path percent-encode set in 2024, after the parser of Node.js 20.
bool leaves_caret_in_paths(const std::string& node, const testing::TemporaryDirectory& directory) {
  const auto file = directory / "caret.json";
  testing::write_file(file, R"([["http://h/^",""]])");
  const std::string oracle = std::string(VELDCAST_SOURCE_DIR) + "/tests/url/url_oracle.js";
  return output_of(node + " '" + oracle + "' '" + file.string() + "'").starts_with("=http://h/^");
}

// Our href as such an oracle writes it.
std::string href_with_caret_in_path(Url url) {
  for (std::string& segment : url.path) {
    for (std::size_t at; (at = segment.find("%5E")) != std::string::npos;) {
      segment.replace(at, 3, "^");
    }
  }
  return url.href();
}

std::string describe(const std::expected<Url, Error>& url) {
  return url ? "=" + url->href() : "! " + url.error().display();
}

TEST(UrlDifferential, AgreesWithNodeOverGeneratedInputs) {
  const std::optional<std::string> node = find_node();
  if (!node) GTEST_SKIP() << "no Node.js with a WHATWG URL parser installed";

  constexpr int kCases = 4000;
  CaseGenerator generator(20250811);
  std::vector<Case> cases;
  std::string json = "[";
  for (int i = 0; i < kCases; ++i) {
    cases.push_back(generator.next());
    json += std::string(i ? ",\n" : "") + "[" + json_string(cases.back().input) + "," +
            json_string(cases.back().base) + "]";
  }
  json += "]";
  testing::TemporaryDirectory directory;
  const auto file = directory / "cases.json";
  testing::write_file(file, json);
  const std::string oracle = std::string(VELDCAST_SOURCE_DIR) + "/tests/url/url_oracle.js";
  const std::vector<std::string> answers =
      [&] {
        std::vector<std::string> lines;
        std::string output = output_of(*node + " '" + oracle + "' '" + file.string() + "'");
        std::size_t start = 0;
        for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
          lines.push_back(output.substr(start, end - start));
        }
        return lines;
      }();
  ASSERT_EQ(answers.size(), cases.size()) << "the oracle did not answer every case";
  const bool caret_in_paths = leaves_caret_in_paths(*node, directory);

  int disagreements = 0;
  int parsed = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::expected<Url, Error> ours = c.base.empty() ? Url::parse(c.input) : [&] {
      auto base = Url::parse(c.base);
      return Url::parse(c.input, *base);
    }();
    const std::string& theirs = answers[i];
    const std::size_t tab = theirs.find('\t');
    const std::string href = theirs.starts_with('=') ? theirs.substr(1, tab - 1) : "";
    const std::string protocol = tab == std::string::npos ? "" : theirs.substr(tab + 1);
    bool agree = false;
    if (!ours) {
      agree = theirs == "!";
    } else {
      agree = theirs.starts_with('=') && protocol == ours->scheme + ":" &&
              href == (caret_in_paths ? href_with_caret_in_path(*ours) : ours->href());
      ++parsed;
    }
    if (!agree && ++disagreements <= 20) {
      ADD_FAILURE() << ::testing::PrintToString(c.input) << " against "
                    << ::testing::PrintToString(c.base) << ": ours " << describe(ours)
                    << ", Node.js " << theirs;
    }
  }
  EXPECT_EQ(disagreements, 0);
  // The inputs must exercise the parser, not only its refusals.
  EXPECT_GT(parsed, kCases / 4);
}

}  // namespace
}  // namespace veldcast::url
