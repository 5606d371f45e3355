/*
 * Builds the help text from the same option table that parsing uses. Each option is sorted into
 * flags, named options or positionals, and section_options gathers one such group for both the
 * usage line and the sections below it. A section first renders all its labels, because the widest
 * one sets the column where help texts start, and then wraps each text into the space that
 * remains.
 */
#include "cli/cli_help.h"

#include <algorithm>
#include <vector>

namespace veldcast::cli {
namespace {

constexpr std::size_t kScreenWidth = 120;
constexpr std::string_view kIndent = "    ";

bool is_flag(const OptionDefinition& option) { return !is_positional(option) && !option.takes_value; }

bool is_named_option(const OptionDefinition& option) {
  return !is_positional(option) && option.takes_value;
}

std::string value_placeholder(const OptionDefinition& option) {
  return "<" + std::string(option.value_name) + ">";
}

// The left-hand side of an entry. A long form without a short one is pushed
// right by four so that the long forms of a section line up.
std::string entry_label(const OptionDefinition& option) {
  if (is_positional(option)) return value_placeholder(option);
  std::string label;
  if (option.short_form != '\0') {
    label = std::string("-") + option.short_form;
    if (!option.long_form.empty()) label += ", ";
  } else {
    // The indent doubles as filler here because it is as wide as "-i, "; giving kIndent another
    // width would put the long forms out of line.
    label = kIndent;
  }
  if (!option.long_form.empty()) label += "--" + std::string(option.long_form);
  if (option.takes_value) label += " " + value_placeholder(option);
  return label;
}

// Splits `text` between words into lines of at most `width` characters; a word
// longer than `width` stands alone on its line.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  // The bound includes text.size() so that a text ending in a space still yields its final empty
  // word; an empty text gives one empty line, so its option still gets an entry.
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    // The extra 1 is the space that would join the word to the line. An empty line takes any word,
    // which is what keeps an overlong word from looping or leaving a blank line before it.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      // A moved-from string has an unspecified value, so it is cleared before being filled again.
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    start = end + 1;
  }
  lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> help_lines(std::string_view help, std::size_t column) {
  if (column + help.size() < kScreenWidth) return {std::string(help)};
  // The difference is unsigned, so column must not exceed kScreenWidth.
  return wrap_words(help, kScreenWidth - column);
}

// One section: its title line and one entry per option, help texts aligned four
// columns after the widest label.
std::string section(std::string_view title, const std::vector<const OptionDefinition*>& options) {
  std::vector<std::string> labels;
  std::size_t widest = 0;
  for (const OptionDefinition* option : options) {
    labels.push_back(entry_label(*option));
    widest = std::max(widest, labels.back().size());
  }
  // The widest label "-i, --input <input>" has 19 characters, so help starts after 4 + 19 + 4 = 27
  // columns and wraps at 93.
  const std::size_t column = kIndent.size() + widest + kIndent.size();

  std::string text = std::string(title) + ":\n";
  for (std::size_t i = 0; i < options.size(); ++i) {
    std::string line = std::string(kIndent) + labels[i];
    for (const std::string& help_line : help_lines(options[i]->help, column)) {
      // Pads the label on the first pass; later passes start from the cleared line and get a
      // margin of blanks, which aligns the continuation lines.
      line.resize(column, ' ');
      text += line + help_line + "\n";
      line.clear();
    }
  }
  return text;
}

// The options that `belongs` selects; flags and named options are sorted by
// name with the help flag first, positionals stay in table order.
std::vector<const OptionDefinition*> section_options(const CommandDefinition& command,
                                               bool (*belongs)(const OptionDefinition&),
                                               bool sorted) {
  std::vector<const OptionDefinition*> options;
  // The help flag is not taken from the command's table, so it is added here and goes through the
  // same selection.
  if (belongs(kHelpOption)) options.push_back(&kHelpOption);
  for (const OptionDefinition& option : command.options) {
    if (belongs(option)) options.push_back(&option);
  }
  if (sorted) {
    std::stable_sort(options.begin(), options.end(), [](const OptionDefinition* a, const OptionDefinition* b) {
      // Answers false when both sides are the help flag, as a strict ordering must.
      if (a == &kHelpOption || b == &kHelpOption) return a == &kHelpOption && b != &kHelpOption;
      return a->name < b->name;
    });
  }
  return options;
}

}  // namespace

std::string usage_line(const CommandDefinition& command, std::string_view invoked_name) {
  std::string line(invoked_name);
  // Only whether a group is empty matters here, so no sorting is asked for. With the program's
  // table the line reads "veldcast [FLAGS] [OPTIONS] [output]".
  if (!section_options(command, is_flag, false).empty()) line += " [FLAGS]";
  if (!section_options(command, is_named_option, false).empty()) line += " [OPTIONS]";
  for (const OptionDefinition* positional : section_options(command, is_positional, false)) {
    line += " [" + std::string(positional->name) + "]";
  }
  return line;
}

std::string option_display_name(const OptionDefinition& option) {
  if (is_positional(option)) return value_placeholder(option);
  // Gives one form only, unlike entry_label, and prefers the long one: "--input <input>", but "-v"
  // where no long form exists.
  std::string name = option.long_form.empty() ? std::string("-") + option.short_form
                                              : "--" + std::string(option.long_form);
  if (option.takes_value) name += " " + value_placeholder(option);
  return name;
}

std::string help_screen(const CommandDefinition& command, std::string_view invoked_name) {
  std::string screen = std::string(command.program_name) + " " + std::string(command.version) + "\n";
  screen += std::string(command.about) + "\n\nUSAGE:\n";
  screen += std::string(kIndent) + usage_line(command, invoked_name) + "\n";

  struct Section {
    std::string_view title;
    bool (*belongs)(const OptionDefinition&);
    bool sorted;
  };
  const Section sections[] = {
      {"FLAGS", is_flag, true},
      {"OPTIONS", is_named_option, true},
      {"ARGS", is_positional, false},
  };
  for (const Section& s : sections) {
    std::vector<const OptionDefinition*> options = section_options(command, s.belongs, s.sorted);
    // The blank line belongs to the section that follows it, so an empty group leaves neither a
    // title nor a gap.
    if (!options.empty()) screen += "\n" + section(s.title, options);
  }
  return screen;
}

}  // namespace veldcast::cli
