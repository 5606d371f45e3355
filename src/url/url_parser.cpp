// The WHATWG URL Standard's basic URL parser, state by state, for every
// scheme: special ones (http, https, ws, wss, ftp and file, with its drive
// letters), others with a host or without, and opaque paths.

#include <algorithm>
#include <cstddef>
#include <string>

#include "url/code_points.h"
#include "url/percent_encoding.h"
#include "url/url.h"
#include "url/url_host.h"

namespace veldcast::url {
namespace {

// Stands for the end of the input, as the standard's EOF code point.
constexpr char32_t kEof = 0xFFFFFFFF;

// Each state has one handler in Parser, which looks at one code point and may choose the next
// state. A handler that wants its successor to see the same code point steps pointer_ back by one,
// because run() moves it forward again.
enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }
bool is_tab_or_newline(char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r'; }
bool is_slash(char32_t c) { return c == U'/' || c == U'\\'; }

// Folds `text` only, so `lower_case` has to be given in lower case already.
bool equals_ignoring_case(std::string_view text, std::string_view lower_case) {
  if (text.size() != lower_case.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<char>(ascii_lower(static_cast<unsigned char>(text[i]))) != lower_case[i]) {
      return false;
    }
  }
  return true;
}

bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || equals_ignoring_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || equals_ignoring_case(segment, ".%2e") ||
         equals_ignoring_case(segment, "%2e.") || equals_ignoring_case(segment, "%2e%2e");
}

// "C:" or "C|"; normalised, only "C:".
bool is_windows_drive_letter(std::string_view text, bool normalised = false) {
  return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) &&
         (text[1] == ':' || (!normalised && text[1] == '|'));
}

// A drive letter followed by nothing or by "/", "\", "?" or "#".
bool starts_with_windows_drive_letter(std::u32string_view text) {
  // What follows the letter decides: "C:" and "C|/x" qualify, while "C:x" is an ordinary segment.
  if (text.size() < 2 || !is_ascii_alpha(text[0]) || (text[1] != U':' && text[1] != U'|')) return false;
  return text.size() == 2 || is_slash(text[2]) || text[2] == U'?' || text[2] == U'#';
}

// The input clean-up: no leading or trailing C0 controls or spaces, and no
// tab or newline anywhere.
std::u32string clean_up(std::u32string_view input) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  std::u32string cleaned;
  cleaned.reserve(input.size());
  for (char32_t c : input) {
    if (!is_tab_or_newline(c)) cleaned += c;
  }
  return cleaned;
}

// Good for one run: run() moves url_ out, and neither the buffer nor the flags are reset for
// another. `base` is only pointed to, so it must outlive the parser; null means there is none.
class Parser {
 public:
  Parser(std::string_view text, const Url* base)
      : input_(clean_up(utf8_decode(text))), base_(base) {}

  std::expected<Url, std::string> run() {
    for (pointer_ = 0;; ++pointer_) {
      c_ = pointer_ < length() ? input_[static_cast<std::size_t>(pointer_)] : kEof;
      if (std::optional<std::string> failure = step()) return std::unexpected(std::move(*failure));
      if (pointer_ >= length()) return std::move(url_);
    }
  }

 private:
  using Failure = std::optional<std::string>;

  std::ptrdiff_t length() const { return static_cast<std::ptrdiff_t>(input_.size()); }

  // The input from the current code point on.
  std::u32string_view from_here() const {
    const std::size_t at = static_cast<std::size_t>(std::max<std::ptrdiff_t>(pointer_, 0));
    return std::u32string_view(input_).substr(std::min(at, input_.size()));
  }

  // Whether the code point after the current one is `c`.
  bool remaining_starts_with(char32_t c) const {
    return pointer_ + 1 < length() && input_[static_cast<std::size_t>(pointer_ + 1)] == c;
  }

  // Answers for the scheme stored in url_, so a handler must set the scheme before it asks about
  // separators, as relative() does.
  bool special() const { return url_.is_special(); }
  // "/", and for a special URL "\" too.
  bool is_path_separator(char32_t c) const { return c == U'/' || (special() && c == U'\\'); }
  // Where an authority, host or port ends.
  bool ends_authority(char32_t c) const {
    return c == kEof || is_path_separator(c) || c == U'?' || c == U'#';
  }

  Failure step() {
    switch (state_) {
      case State::kSchemeStart: return scheme_start();
      case State::kScheme: return scheme();
      case State::kNoScheme: return no_scheme();
      case State::kSpecialRelativeOrAuthority: return special_relative_or_authority();
      case State::kPathOrAuthority: return path_or_authority();
      case State::kRelative: return relative();
      case State::kRelativeSlash: return relative_slash();
      case State::kSpecialAuthoritySlashes: return special_authority_slashes();
      case State::kSpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes();
      case State::kAuthority: return authority();
      case State::kHost: return host();
      case State::kPort: return port();
      case State::kFile: return file();
      case State::kFileSlash: return file_slash();
      case State::kFileHost: return file_host();
      case State::kPathStart: return path_start();
      case State::kPath: return path();
      case State::kOpaquePath: return opaque_path();
      case State::kQuery: return query();
      case State::kFragment: return fragment();
    }
    return std::nullopt;
  }

  Failure scheme_start() {
    if (is_ascii_alpha(c_)) {
      buffer_ += ascii_lower(c_);
      state_ = State::kScheme;
    } else {
      state_ = State::kNoScheme;
      --pointer_;
    }
    return std::nullopt;
  }

  Failure scheme() {
    if (is_ascii_alphanumeric(c_) || c_ == U'+' || c_ == U'-' || c_ == U'.') {
      buffer_ += ascii_lower(c_);
    } else if (c_ == U':') {
      url_.scheme = utf8_encode(buffer_);
      buffer_.clear();
      if (url_.scheme == "file") {
        state_ = State::kFile;
      } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
        state_ = State::kSpecialRelativeOrAuthority;
      } else if (special()) {
        state_ = State::kSpecialAuthoritySlashes;
      } else if (remaining_starts_with(U'/')) {
        state_ = State::kPathOrAuthority;
        // Skips the slash just seen, so for "foo:/bar" path_or_authority() starts at "b".
        ++pointer_;
      } else {
        url_.opaque_path = "";
        state_ = State::kOpaquePath;
      }
    } else {
      // Not a scheme after all: read the whole input again as a reference.
      buffer_.clear();
      state_ = State::kNoScheme;
      // run() adds one, which restarts at index 0. At kEof this also keeps the loop from ending,
      // so a bare "foo" is still read as a reference.
      pointer_ = -1;
    }
    return std::nullopt;
  }

  // Past the first check base_ is not null, which relative(), relative_slash() and
  // take_authority_from_base() rely on. An opaque path has no segments to resolve against, so the
  // reference may only be a fragment, whose "#" is consumed here.
  Failure no_scheme() {
    if (base_ == nullptr) return "Relative URL without a base URL";
    if (base_->opaque_path) {
      if (c_ != U'#') return "Relative URL with a base URL that has an opaque path";
      url_.scheme = base_->scheme;
      url_.opaque_path = base_->opaque_path;
      url_.query = base_->query;
      url_.fragment = "";
      state_ = State::kFragment;
      return std::nullopt;
    }
    state_ = base_->scheme == "file" ? State::kFile : State::kRelative;
    --pointer_;
    return std::nullopt;
  }

  Failure special_relative_or_authority() {
    if (c_ == U'/' && remaining_starts_with(U'/')) {
      state_ = State::kSpecialAuthorityIgnoreSlashes;
      ++pointer_;
    } else {
      state_ = State::kRelative;
      --pointer_;
    }
    return std::nullopt;
  }

  Failure path_or_authority() {
    if (c_ == U'/') {
      state_ = State::kAuthority;
    } else {
      state_ = State::kPath;
      --pointer_;
    }
    return std::nullopt;
  }

  void take_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  // Drops the last segment, but never the drive letter that is the only
  // segment of a file URL.
  void shorten_path() {
    if (url_.scheme == "file" && url_.path.size() == 1 && is_windows_drive_letter(url_.path[0], true)) return;
    if (!url_.path.empty()) url_.path.pop_back();
  }

  // At "?" or "#": starts an empty query or fragment and moves to its state.
  // False, with nothing changed, at any other code point.
  bool start_query_or_fragment() {
    if (c_ == U'?') {
      url_.query = "";
      state_ = State::kQuery;
      return true;
    }
    if (c_ == U'#') {
      url_.fragment = "";
      state_ = State::kFragment;
      return true;
    }
    return false;
  }

  Failure relative() {
    url_.scheme = base_->scheme;
    if (is_path_separator(c_)) {
      state_ = State::kRelativeSlash;
      return std::nullopt;
    }
    take_authority_from_base();
    url_.path = base_->path;
    url_.query = base_->query;
    if (!start_query_or_fragment() && c_ != kEof) {
      url_.query.reset();
      shorten_path();
      state_ = State::kPath;
      --pointer_;
    }
    return std::nullopt;
  }

  Failure relative_slash() {
    if (special() && is_slash(c_)) {
      state_ = State::kSpecialAuthorityIgnoreSlashes;
    } else if (c_ == U'/') {
      state_ = State::kAuthority;
    } else {
      // A single slash keeps the base's authority but leaves url_.path empty, so the new path
      // replaces the base's whole path.
      take_authority_from_base();
      state_ = State::kPath;
      --pointer_;
    }
    return std::nullopt;
  }

  Failure special_authority_slashes() {
    if (c_ == U'/' && remaining_starts_with(U'/')) {
      ++pointer_;
    } else {
      --pointer_;
    }
    state_ = State::kSpecialAuthorityIgnoreSlashes;
    return std::nullopt;
  }

  Failure special_authority_ignore_slashes() {
    if (!is_slash(c_)) {
      state_ = State::kAuthority;
      --pointer_;
    }
    return std::nullopt;
  }

  // Everything up to the last "@" before the host is user name and password.
  Failure authority() {
    // The text gathered so far turns out to be credentials. A further "@" shows that the earlier
    // one belonged to them, so it is put back as "%40": "a@b@h" gives the user name "a%40b" and
    // the host "h".
    if (c_ == U'@') {
      if (at_sign_seen_) buffer_.insert(0, U"%40");
      at_sign_seen_ = true;
      for (char32_t code_point : buffer_) {
        // Only the first colon separates, and the flag lasts across a later "@": "u:p@q@h" has the
        // password "p%40q".
        if (code_point == U':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        append_percent_encoded(password_token_seen_ ? url_.password : url_.username, code_point,
                               EncodeSet::kUserinfo);
      }
      buffer_.clear();
    } else if (ends_authority(c_)) {
      if (at_sign_seen_ && buffer_.empty()) return "Credentials without a host";
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::kHost;
    } else {
      buffer_ += c_;
    }
    return std::nullopt;
  }

  // For a special URL the buffer must not be empty, as parse_host() demands; host() and
  // file_host() check that before they call.
  Failure set_host_from_buffer() {
    std::expected<std::string, std::string> parsed = special() ? parse_host(buffer_) : parse_opaque_host(buffer_);
    if (!parsed) return std::move(parsed.error());
    url_.host = std::move(*parsed);
    buffer_.clear();
    return std::nullopt;
  }

  Failure host() {
    // Inside brackets a colon is part of an IPv6 address: in "[::1]:80" only the one after "]"
    // starts the port.
    if (c_ == U':' && !inside_brackets_) {
      if (buffer_.empty()) return "Empty host";
      if (Failure failure = set_host_from_buffer()) return failure;
      state_ = State::kPort;
    } else if (ends_authority(c_)) {
      --pointer_;
      if (special() && buffer_.empty()) return "Empty host";
      if (Failure failure = set_host_from_buffer()) return failure;
      state_ = State::kPathStart;
    } else {
      if (c_ == U'[') inside_brackets_ = true;
      if (c_ == U']') inside_brackets_ = false;
      buffer_ += c_;
    }
    return std::nullopt;
  }

  Failure port() {
    if (is_ascii_digit(c_)) {
      buffer_ += c_;
      return std::nullopt;
    }
    if (!ends_authority(c_)) return "Port is not a decimal number";
    if (!buffer_.empty()) {
      std::uint32_t number = 0;
      for (char32_t digit : buffer_) {
        number = number * 10 + (digit - U'0');
        // Checked after each digit, so `number` is at most 65535 before the multiplication and
        // 655359 after it, and cannot overflow however many digits follow.
        if (number > 65535) return "Port number above 65535";
      }
      const auto value = static_cast<std::uint16_t>(number);
      url_.port = value == default_port(url_.scheme) ? std::nullopt : std::optional(value);
      buffer_.clear();
    }
    state_ = State::kPathStart;
    --pointer_;
    return std::nullopt;
  }

  Failure file() {
    url_.scheme = "file";
    url_.host = "";
    if (is_slash(c_)) {
      state_ = State::kFileSlash;
    } else if (base_ != nullptr && base_->scheme == "file") {
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (!start_query_or_fragment() && c_ != kEof) {
        url_.query.reset();
        if (starts_with_windows_drive_letter(from_here())) {
          url_.path.clear();
        } else {
          shorten_path();
        }
        state_ = State::kPath;
        --pointer_;
      }
    } else {
      state_ = State::kPath;
      --pointer_;
    }
    return std::nullopt;
  }

  Failure file_slash() {
    if (is_slash(c_)) {
      state_ = State::kFileHost;
      return std::nullopt;
    }
    if (base_ != nullptr && base_->scheme == "file") {
      url_.host = base_->host;
      if (!starts_with_windows_drive_letter(from_here()) && !base_->path.empty() &&
          is_windows_drive_letter(base_->path[0], true)) {
        url_.path.push_back(base_->path[0]);
      }
    }
    state_ = State::kPath;
    --pointer_;
    return std::nullopt;
  }

  Failure file_host() {
    if (!(c_ == kEof || is_slash(c_) || c_ == U'?' || c_ == U'#')) {
      buffer_ += c_;
      return std::nullopt;
    }
    --pointer_;
    if (buffer_.size() == 2 && is_windows_drive_letter(utf8_encode(buffer_))) {
      // "file://C:/x": the drive letter is the path's first segment, so the
      // buffer goes on into the path state as it is.
      state_ = State::kPath;
      return std::nullopt;
    }
    if (!buffer_.empty()) {
      if (Failure failure = set_host_from_buffer()) return failure;
      if (url_.host == "localhost") url_.host = "";
    }
    url_.host = url_.host.value_or("");
    buffer_.clear();
    state_ = State::kPathStart;
    return std::nullopt;
  }

  Failure path_start() {
    if (special()) {
      state_ = State::kPath;
      if (!is_slash(c_)) --pointer_;
    } else if (!start_query_or_fragment() && c_ != kEof) {
      state_ = State::kPath;
      if (c_ != U'/') --pointer_;
    }
    return std::nullopt;
  }

  // Collects one segment in the buffer; "." and ".." (also written with %2e)
  // are resolved when the segment ends.
  Failure path() {
    if (c_ == kEof || is_path_separator(c_) || c_ == U'?' || c_ == U'#') {
      std::string segment = utf8_encode(buffer_);
      buffer_.clear();
      const bool at_separator = is_path_separator(c_);
      if (is_double_dot_segment(segment)) {
        shorten_path();
        // A dot segment at the end leaves an empty segment behind, which keeps the trailing slash:
        // "/a/b/.." becomes "/a/".
        if (!at_separator) url_.path.emplace_back();
      } else if (is_single_dot_segment(segment)) {
        if (!at_separator) url_.path.emplace_back();
      } else {
        // shorten_path() knows a drive letter only by its colon, so without this rewriting a later
        // ".." would drop "C|".
        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(segment)) segment[1] = ':';
        url_.path.push_back(std::move(segment));
      }
      start_query_or_fragment();
    } else {
      // Encoded as it is read; the buffer holds ASCII from here on.
      std::string encoded;
      append_percent_encoded(encoded, c_, EncodeSet::kPath);
      for (const char byte : encoded) buffer_ += static_cast<char32_t>(static_cast<unsigned char>(byte));
    }
    return std::nullopt;
  }

  Failure opaque_path() {
    if (c_ == U'?' || c_ == U'#') {
      // Spaces that would end the path are dropped, as at the end of the input.
      std::string& path = *url_.opaque_path;
      while (path.ends_with(' ')) path.pop_back();
      start_query_or_fragment();
    } else if (c_ != kEof) {
      // Slashes and dots mean nothing here: "a:b/../c" keeps the path "b/../c".
      append_percent_encoded(*url_.opaque_path, c_, EncodeSet::kC0Control);
    }
    return std::nullopt;
  }

  Failure query() {
    if (c_ == U'#') {
      url_.fragment = "";
      state_ = State::kFragment;
    } else if (c_ != kEof) {
      // The query was set to an empty string on the way into this state, so there is one to append
      // to. A further "?" is ordinary text.
      append_percent_encoded(*url_.query, c_, special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
    }
    return std::nullopt;
  }

  Failure fragment() {
    // No code point leaves this state, so a second "#" is part of the fragment.
    if (c_ != kEof) append_percent_encoded(*url_.fragment, c_, EncodeSet::kFragment);
    return std::nullopt;
  }

  const std::u32string input_;
  const Url* const base_;
  Url url_;
  State state_ = State::kSchemeStart;
  // Signed, since a restart or a step back from index 0 makes it -1 until run() adds one.
  std::ptrdiff_t pointer_ = 0;
  char32_t c_ = kEof;
  // What the current state has gathered. It is emptied before a change of state, with two
  // exceptions: scheme_start() hands on the scheme's first letter and file_host() a drive letter.
  std::u32string buffer_;
  // Like password_token_seen_, not cleared once set: a parse enters the authority state at most
  // once.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

std::expected<Url, Error> parse_url(std::string_view text, const Url* base) {
  std::expected<Url, std::string> url = Parser(text, base).run();
  if (!url) return std::unexpected(Error::http(HttpErrorKind::kBuilder, std::move(url.error())));
  return std::move(*url);
}

}  // namespace

std::expected<Url, Error> Url::parse(std::string_view text) { return parse_url(text, nullptr); }

std::expected<Url, Error> Url::parse(std::string_view text, const Url& base) {
  return parse_url(text, &base);
}

}  // namespace veldcast::url
