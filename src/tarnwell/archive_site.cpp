#include "tarnwell/archive_site.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <limits>
#include <memory>
#include <utility>

#include "base/unsigned_decimal.h"
#include "settings.h"

namespace veldcast::tarnwell {

namespace {

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
using CompiledPattern = std::unique_ptr<pcre2_code, CodeFree>;

std::string pcre2_message(int error_code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(error_code, buffer, sizeof buffer) < 0) {
    return "regular expression error " + std::to_string(error_code);
  }
  return reinterpret_cast<const char*>(buffer);
}

Error regex_error(int error_code) {
  return Error::regex(pcre2_message(error_code));
}

// UTF mode with Unicode digits for \d; "." stops at a line feed only; "$" is
// the very end of the text, never before a final line feed. Invalid UTF-8 in a
// link simply does not match.
std::expected<CompiledPattern, Error> compile_episode_link_pattern() {
  std::unique_ptr<pcre2_compile_context, CompileContextFree> context(
      pcre2_compile_context_create(nullptr));
  if (!context) return std::unexpected(regex_error(PCRE2_ERROR_NOMEMORY));
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  CompiledPattern code(pcre2_compile(
      reinterpret_cast<PCRE2_SPTR>(EPISODE_LINK_PATTERN.data()), EPISODE_LINK_PATTERN.size(),
      PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF, &error_code,
      &error_offset, context.get()));
  if (!code) return std::unexpected(regex_error(error_code));
  return code;
}

// Compiled on first use, once per process.
const std::expected<CompiledPattern, Error>& episode_link_regex() {
  static const std::expected<CompiledPattern, Error> compiled = compile_episode_link_pattern();
  return compiled;
}

// The digits that `link` captures, or nothing when the link does not match.
std::expected<std::optional<std::string>, Error> episode_number_text(const std::string& link) {
  const auto& regex = episode_link_regex();
  if (!regex) return std::unexpected(regex.error());
  const pcre2_code* code = regex->get();
  std::unique_ptr<pcre2_match_data, MatchDataFree> match(
      pcre2_match_data_create_from_pattern(code, nullptr));
  if (!match) return std::unexpected(regex_error(PCRE2_ERROR_NOMEMORY));
  // The greedy ".*" backtracks once per character of a link that does not
  // match, so the default limit of ten million steps would turn a long link
  // into an error; the work stays linear in the link's length.
  std::unique_ptr<pcre2_match_context, MatchContextFree> context(
      pcre2_match_context_create(nullptr));
  if (!context) return std::unexpected(regex_error(PCRE2_ERROR_NOMEMORY));
  pcre2_set_match_limit(context.get(), std::numeric_limits<std::uint32_t>::max());
  const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(link.data()), link.size(), 0,
                                 0, match.get(), context.get());
  if (result == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (result < 0) return std::unexpected(regex_error(result));
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(match.get());
  return link.substr(offsets[2], offsets[3] - offsets[2]);
}

// The captured digits (or the default) as a number of at most 2^32 - 1.
std::expected<std::uint32_t, Error> parse_episode_number(std::string_view text) {
  auto number = parse_unsigned_decimal(text, std::numeric_limits<std::uint32_t>::max());
  if (!number) return std::unexpected(Error::integer_parse(number.error()));
  return static_cast<std::uint32_t>(*number);
}

}  // namespace

ArchiveSite ArchiveSite::built_in() { return ArchiveSite(ARCHIVE_BASE_URL); }

std::string ArchiveSite::record_address(std::uint32_t episode) const {
  return base_address_ + "/archives/show_data/" + std::to_string(episode);
}

std::string ArchiveSite::item_link(std::string_view record_link) const {
  std::string link = base_address_;
  link += record_link;
  return link;
}

std::expected<std::optional<std::uint32_t>, Error> ArchiveSite::episode_of_link(const std::string& link) const {
  auto captured = episode_number_text(link);
  if (!captured) return std::unexpected(std::move(captured.error()));
  if (!*captured) return std::nullopt;
  return parse_episode_number(**captured);
}

std::string ArchiveSite::episode_link_form() const { return base_address_ + "/archives/show/NUMBER/"; }

}  // namespace veldcast::tarnwell
