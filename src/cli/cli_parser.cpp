/*
 * Turns argument strings into a ParsedArguments or a ParseExit in two passes. The Tokenizer reads
 * the strings left to right into a list of occurrences and enters errors in that list instead of
 * stopping at them. parse_arguments searches the finished list for the help flag, then walks it in
 * order, stops at the first error, hands positionals to their definitions and records the rest.
 * Occurrences point at the option definitions, so the command's table has to stay alive until
 * parsing ends.
 */
#include "cli/cli_parser.h"

#include <algorithm>
#include <cstddef>

#include "base/utf8.h"
#include "cli/cli_help.h"

namespace veldcast::cli {

unsigned ParsedArguments::count(std::string_view name) const {
  auto found = counts_.find(name);
  return found == counts_.end() ? 0 : found->second;
}

// A flag given without a value is counted but has no entry here, so presence has to be asked
// through count or present.
std::optional<std::string> ParsedArguments::value(std::string_view name) const {
  auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

// Each call raises the count, but a later value replaces the earlier one: for a repeatable option,
// "-i a -i b" leaves count 2 and value "b".
void ParsedArguments::record(std::string_view name, std::optional<std::string> value) {
  auto [entry, inserted] = counts_.try_emplace(std::string(name), 0);
  ++entry->second;
  if (value) values_.insert_or_assign(std::string(name), std::move(*value));
}

namespace {

// One piece of the command line as the tokenizer reads it.
struct Occurrence {
  enum class Kind { kOption, kPositional, kUnexpected, kMissingValue };
  Kind kind;
  const OptionDefinition* option;          // kOption, kMissingValue
  std::optional<std::string> value;  // kOption with a value, kPositional
  std::string argument;              // kUnexpected: the argument as reported

  static Occurrence of_option(const OptionDefinition& option, std::optional<std::string> value = {}) {
    return {Kind::kOption, &option, std::move(value), {}};
  }
  static Occurrence positional(std::string value) { return {Kind::kPositional, nullptr, std::move(value), {}}; }
  static Occurrence unexpected(std::string argument) {
    return {Kind::kUnexpected, nullptr, std::nullopt, std::move(argument)};
  }
  static Occurrence missing_value(const OptionDefinition& option) {
    return {Kind::kMissingValue, &option, std::nullopt, {}};
  }
};

// Splits the arguments into options, values and positionals. Errors become
// occurrences too, so that a help flag after them is still seen.
class Tokenizer {
 public:
  Tokenizer(std::span<const OptionDefinition* const> options, std::span<const std::string> args)
      : options_(options), args_(args) {}

  std::vector<Occurrence> run() {
    bool options_ended = false;
    // The loop has no step of its own: next_ is a member because take_value_from_next also
    // advances it when an option uses up the following argument.
    for (next_ = 0; next_ < args_.size();) {
      const std::string& arg = args_[next_++];
      // A lone "-" is an ordinary value. After "--" everything is positional, even "--help" or a
      // second "--".
      if (options_ended || arg == "-" || !arg.starts_with('-')) {
        occurrences_.push_back(Occurrence::positional(arg));
      } else if (arg == "--") {
        options_ended = true;
      } else if (arg.starts_with("--")) {
        read_long(arg);
      } else {
        read_short_group(arg);
      }
    }
    // Moves the list out of the member, so a Tokenizer is good for one run.
    return std::move(occurrences_);
  }

 private:
  // The first match in table order wins; null when nothing matches.
  const OptionDefinition* find(auto matches) const {
    auto found = std::find_if(options_.begin(), options_.end(),
                              [&](const OptionDefinition* option) { return matches(*option); });
    return found == options_.end() ? nullptr : *found;
  }

  void unexpected(std::string argument) {
    occurrences_.push_back(Occurrence::unexpected(std::move(argument)));
  }

  // The value of `option` from the next argument; a following option (anything
  // starting with '-' but "-" itself) leaves the value missing.
  void take_value_from_next(const OptionDefinition& option) {
    // On a missing value next_ stays put, so the following argument is still read as an option: in
    // "--input --help" the help flag is found.
    if (next_ < args_.size() && (args_[next_] == "-" || !args_[next_].starts_with('-'))) {
      occurrences_.push_back(Occurrence::of_option(option, args_[next_++]));
    } else {
      occurrences_.push_back(Occurrence::missing_value(option));
    }
  }

  // --name, --name=value or --name value. Long names are matched whole.
  void read_long(const std::string& arg) {
    // Only the first "=" separates: "--name=a=b" has equals at 6, name "name" and value "a=b".
    // "--name=" gives an empty value, which is not a missing one.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionDefinition* option =
        find([&](const OptionDefinition& o) { return !o.long_form.empty() && o.long_form == name; });
    // The name is reported without its value, so that suggestion compares the name alone; "--=x"
    // has no name and is reported whole.
    if (option == nullptr) return unexpected(name.empty() ? arg : "--" + name);
    if (equals != std::string::npos) {
      if (!option->takes_value) return unexpected(arg);
      occurrences_.push_back(Occurrence::of_option(*option, arg.substr(equals + 1)));
    } else if (option->takes_value) {
      take_value_from_next(*option);
    } else {
      occurrences_.push_back(Occurrence::of_option(*option));
    }
  }

  // -abc: a run of short flags; an option that takes a value ends the run and
  // takes the rest of it (-iVALUE, -i=VALUE) or the next argument.
  void read_short_group(const std::string& arg) {
    for (std::size_t i = 1; i < arg.size(); ++i) {
      const char letter = arg[i];
      const OptionDefinition* option = find([&](const OptionDefinition& o) { return o.short_form == letter; });
      if (option == nullptr) {
        // Scanning goes on after an unknown letter, so the "h" in "-xh" still asks for help.
        unexpected(std::string("-") + letter);
        continue;
      }
      if (!option->takes_value) {
        occurrences_.push_back(Occurrence::of_option(*option));
        continue;
      }
      std::string_view rest = std::string_view(arg).substr(i + 1);
      if (rest.starts_with('=')) rest.remove_prefix(1);
      // An empty rest has two meanings. In "-i" the option ends the argument and the value comes
      // from the next one; in "-i=" the index i + 1 is 2 but the size is 3, so the value is the
      // empty string.
      if (rest.empty() && i + 1 == arg.size()) {
        take_value_from_next(*option);
      } else {
        occurrences_.push_back(Occurrence::of_option(*option, std::string(rest)));
      }
      return;
    }
  }

  std::span<const OptionDefinition* const> options_;
  std::span<const std::string> args_;
  std::size_t next_ = 0;
  std::vector<Occurrence> occurrences_;
};

// Levenshtein distance kept in a single row: after round i, row[j] is the distance between the
// first i characters of a and the first j of b. Swapped neighbours cost two edits, so "hlep" is 2
// away from "help".
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is the diagonal neighbour of the next column and has to be saved before it
      // is overwritten.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A hint for a mistyped long option: the declared long option that it begins
// or that is at most two edits away, if there is one.
std::string suggestion(std::span<const OptionDefinition* const> options, std::string_view argument) {
  // A bare "--" is excluded because every long form begins with the empty string. Short options
  // get no hint.
  if (!argument.starts_with("--") || argument.size() < 3) return "";
  const std::string_view typed = argument.substr(2);
  // The first option that fits is suggested, not the nearest one.
  for (const OptionDefinition* option : options) {
    if (option->long_form.empty()) continue;
    if (option->long_form.starts_with(typed) || edit_distance(typed, option->long_form) <= 2) {
      return "\n\tDid you mean '--" + std::string(option->long_form) + "'?";
    }
  }
  return "";
}

// Puts the same frame around every error description; the usage line is built once, on
// construction.
class ErrorReporter {
 public:
  ErrorReporter(const CommandDefinition& command, std::string_view invoked_name)
      : usage_(usage_line(command, invoked_name)) {}

  ParseExit operator()(const std::string& description) const {
    return {"error: " + description + "\n\nUSAGE:\n    " + usage_ + "\n\nFor more information try --help\n",
            false, 1};
  }

 private:
  std::string usage_;
};

std::string quoted(const OptionDefinition& option) { return "'" + option_display_name(option) + "'"; }

}  // namespace

std::expected<ParsedArguments, ParseExit> parse_arguments(const CommandDefinition& command,
                                                          std::string_view invoked_name,
                                                          std::span<const std::string> args) {
  // The built-in help flag comes first, so find picks it for -h and --help even if the command
  // declares the same forms.
  std::vector<const OptionDefinition*> options{&kHelpOption};
  std::vector<const OptionDefinition*> positionals;
  for (const OptionDefinition& option : command.options) {
    (is_positional(option) ? positionals : options).push_back(&option);
  }

  const std::vector<Occurrence> occurrences = Tokenizer(options, args).run();
  const bool help_requested = std::any_of(occurrences.begin(), occurrences.end(), [](const auto& o) {
    // Help is recognised by the address of kHelpOption, which an inline constexpr variable shares
    // across the whole program, so a declared option merely named "help" does not count.
    return o.kind == Occurrence::Kind::kOption && o.option == &kHelpOption;
  });
  if (help_requested) {
    return std::unexpected(ParseExit{help_screen(command, invoked_name), true, 0});
  }

  const ErrorReporter report(command, invoked_name);
  ParsedArguments parsed;
  std::size_t positionals_taken = 0;
  // Errors surface in command-line order and the first one ends parsing. A positional that was not
  // given is no error here; the caller sees it as an absent value.
  for (const Occurrence& occurrence : occurrences) {
    const OptionDefinition* option = occurrence.option;
    switch (occurrence.kind) {
      case Occurrence::Kind::kUnexpected:
        return std::unexpected(report("Found argument '" + occurrence.argument +
                                      "' which wasn't expected, or isn't valid in this context" +
                                      suggestion(options, occurrence.argument)));
      case Occurrence::Kind::kMissingValue:
        return std::unexpected(
            report("The argument " + quoted(*option) + " requires a value but none was supplied"));
      case Occurrence::Kind::kPositional:
        if (positionals_taken == positionals.size()) {
          return std::unexpected(report("Found argument '" + *occurrence.value +
                                        "' which wasn't expected, or isn't valid in this context"));
        }
        // Each positional definition takes one value, in table order; may_repeat is not consulted
        // for them. Setting option here gives the shared code below the switch a definition to
        // work with.
        option = positionals[positionals_taken++];
        break;
      case Occurrence::Kind::kOption:
        // Looks at what earlier occurrences recorded, so it has to run before record counts this
        // one.
        if (!option->may_repeat && parsed.present(option->name)) {
          return std::unexpected(report("The argument " + quoted(*option) +
                                        " was provided more than once, but cannot be used multiple times"));
        }
        break;
    }
    if (occurrence.value && !is_valid_utf8(*occurrence.value)) {
      return std::unexpected(report("The value of " + quoted(*option) + " is not valid UTF-8"));
    }
    parsed.record(option->name, occurrence.value);
  }
  return parsed;
}

}  // namespace veldcast::cli
