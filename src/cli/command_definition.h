#pragma once

#include <span>
#include <string_view>

namespace veldcast::cli {

// One declared command-line option. An option with neither a short nor a long
// form is a positional argument; positionals take their values in table order.
struct OptionDefinition {
  std::string_view name;        // the key under which the parsed result is asked
  char short_form = '\0';       // '\0': no short form
  std::string_view long_form;   // empty: no long form
  bool takes_value = false;
  bool may_repeat = false;      // false: a second occurrence is an error
  std::string_view help;
  std::string_view value_name;  // shown as <value_name>
};

inline bool is_positional(const OptionDefinition& option) {
  return option.short_form == '\0' && option.long_form.empty();
}

// A program's command line: its identity and its declared options. The parser
// adds its own help flag (-h, --help) to these.
struct CommandDefinition {
  std::string_view program_name;
  std::string_view version;
  std::string_view about;
  std::span<const OptionDefinition> options;
};

// The built-in help flag, sorted and shown like any declared flag.
inline constexpr OptionDefinition kHelpOption{"help", 'h', "help", false, false, "Prints help information", ""};

}  // namespace veldcast::cli
