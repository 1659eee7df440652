// --format, the same way for every command: the names the user types, each
// with the value it stands for, the first name the default.
#ifndef ORV_TOOLS_CLI_FORMATOPTION_H_
#define ORV_TOOLS_CLI_FORMATOPTION_H_

#include <CLI/CLI.hpp>

#include <string>
#include <utility>
#include <vector>

namespace orv::tools {

template <typename Value>
using FormatNames = std::vector<std::pair<std::string, Value>>;

/// Adds --format to `command`: one of `names`, which sets `into` to its
/// value; `into` keeps its value (the first name's) when the option is not
/// given. A name not in the list is a usage error, told by CLI11.
template <typename Value>
CLI::Option* addFormatOption(CLI::App* command, const std::string& description,
                             FormatNames<Value> names, Value& into) {
  std::vector<std::string> words;
  for (const auto& [word, value] : names) words.push_back(word);
  into = names.front().second;
  const std::string fallback = words.front();
  return command
      ->add_option_function<std::string>(
          "--format",
          [names = std::move(names), &into](const std::string& name) {
            for (const auto& [word, value] : names) {
              if (word == name) into = value;
            }
          },
          description)
      ->check(CLI::IsMember(std::move(words)))
      ->default_str(fallback);
}

}  // namespace orv::tools

#endif  // ORV_TOOLS_CLI_FORMATOPTION_H_
