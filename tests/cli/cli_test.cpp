/*
 * Checks the command line at two levels. Accepted arguments go straight to parse_command_line and
 * the resulting fields are compared, and strip_file_url is called on its own. The version flag
 * runs the real program instead, because its output stream, exit status and untouched working
 * directory show only from outside. Parsing merely records that flag, as the first test expects
 * version to be true in a successful result.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/text_shape.h"

namespace veldcast::cli {
namespace {

using testing::ProgramResult;
using testing::TemporaryDirectory;
using testing::run_veldcast;

// Puts a program name in front, as parse_command_line takes the full argv; the rows list only what
// follows it.
std::expected<CommandLine, ParseExit> parse(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/veldcast"};
  argv.insert(argv.end(), args.begin(), args.end());
  return parse_command_line(argv);
}

TEST(ParseCommandLine, AcceptsTheWrittenForms) {
  struct Case {
    std::vector<std::string> args;
    unsigned verbosity;
    bool quiet;
    bool version;
    // Optional, to tell an option that was not given from one given as empty: "--input=" must
    // yield "", not nullopt.
    std::optional<std::string> input;
    std::optional<std::string> output;
  };
  // Each v counts, across clusters and arguments: "-vv -v -vvvv" gives 2 + 1 + 4 = 7. An i in a
  // cluster takes the rest as its value, so "-vqiold.xml" is v, q and input old.xml. Only the
  // first equals sign separates, hence "--input=a=b" gives "a=b". A lone "-" is a value, and after
  // the first "--" a second one is itself the output.
  const Case cases[] = {
      {{}, 0, false, false, {}, {}},
      {{"-vvv"}, 3, false, false, {}, {}},
      {{"-v", "-v"}, 2, false, false, {}, {}},
      {{"-vv", "-v", "-vvvv"}, 7, false, false, {}, {}},
      {{"-qv"}, 1, true, false, {}, {}},
      {{"-vqv"}, 2, true, false, {}, {}},
      {{"--version", "-q", "out.xml"}, 0, true, true, {}, "out.xml"},
      {{"-i", "old.xml"}, 0, false, false, "old.xml", {}},
      {{"--input", "old.xml"}, 0, false, false, "old.xml", {}},
      {{"--input=old.xml"}, 0, false, false, "old.xml", {}},
      {{"--input=a=b"}, 0, false, false, "a=b", {}},
      {{"-iold.xml"}, 0, false, false, "old.xml", {}},
      {{"-i=old.xml"}, 0, false, false, "old.xml", {}},
      {{"-vqiold.xml"}, 1, true, false, "old.xml", {}},
      {{"-qi", "old.xml"}, 0, true, false, "old.xml", {}},
      {{"-i", "-"}, 0, false, false, "-", {}},
      {{"--input="}, 0, false, false, "", {}},
      {{"-i", ""}, 0, false, false, "", {}},
      {{"new.xml", "-i", "old.xml"}, 0, false, false, "old.xml", "new.xml"},
      {{"-"}, 0, false, false, {}, "-"},
      {{""}, 0, false, false, {}, ""},
      {{"--", "-v"}, 0, false, false, {}, "-v"},
      {{"-v", "--", "--"}, 1, false, false, {}, "--"},
      {{"caf\xc3\xa9.xml"}, 0, false, false, {}, "caf\xc3\xa9.xml"},
  };
  for (const Case& c : cases) {
    std::string line;
    // Brackets keep empty arguments visible in a failure message: "-i" with an empty value shows
    // as " [-i] []".
    for (const std::string& arg : c.args) line += " [" + arg + "]";
    auto parsed = parse(c.args);
    // Must be an ASSERT: it leaves the test before the fields of a failed result are read. The
    // error text is evaluated only on failure, when there is one.
    ASSERT_TRUE(parsed.has_value()) << line << "\n" << parsed.error().text;
    EXPECT_EQ(parsed->verbosity, c.verbosity) << line;
    EXPECT_EQ(parsed->quiet, c.quiet) << line;
    EXPECT_EQ(parsed->version, c.version) << line;
    EXPECT_EQ(parsed->input, c.input) << line;
    EXPECT_EQ(parsed->output, c.output) << line;
  }
}

TEST(StripFileUrl, RemovesExactlyOneLowerCasePrefix) {
  const std::pair<std::string, std::string> cases[] = {
      {"file:///srv/feeds/tarnwell.xml", "/srv/feeds/tarnwell.xml"},
      {"file://tarnwell.xml", "tarnwell.xml"},
      {"file://-", "-"},
      {"file://", ""},
      {"file://file://x.xml", "file://x.xml"},
      {"FILE:///tmp/tarnwell.xml", "FILE:///tmp/tarnwell.xml"},
      {"file:/x.xml", "file:/x.xml"},
      {"tarnwell.xml", "tarnwell.xml"},
      {"", ""},
  };
  for (const auto& [value, path] : cases) EXPECT_EQ(strip_file_url(value), path) << value;
}

TEST(VersionFlag, PrintsTheVersionLineOnStandardErrorWithStatusOne) {
  // Neither -q nor a high verbosity alters the version line, and the last row must neither fail on
  // the absent old.xml nor create new.xml.
  const std::vector<std::string> command_lines[] = {
      {"--version"}, {"-q", "--version"}, {"-vvv", "--version", "-i", "old.xml", "new.xml"},
  };
  for (const auto& args : command_lines) {
    TemporaryDirectory directory;
    const ProgramResult result = run_veldcast(args, directory.path());
    // Matched by shape, since the bracketed part and the timestamp are not fixed text.
    EXPECT_TRUE(testing::has_shape(result.err, "veldcast 0.1.1 [**********] ####-##-## ##:##:## UTC\n"))
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
  }
}

}  // namespace
}  // namespace veldcast::cli
