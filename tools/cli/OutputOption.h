// -o/--output, the same way for every command that writes a file of its
// own: a name that may not be empty (an empty one names no file; it is bad
// use, not standard output).
#ifndef ORV_TOOLS_CLI_OUTPUTOPTION_H_
#define ORV_TOOLS_CLI_OUTPUTOPTION_H_

#include <CLI/CLI.hpp>

#include <string>

namespace orv::tools {

/// Adds -o/--output to `command`, which fills `into` (a path, or an
/// optional one).
template <typename Path>
CLI::Option* addOutputOption(CLI::App* command, Path& into, const std::string& description) {
  return command->add_option("-o,--output", into, description)
      ->check(CLI::Validator(
          [](const std::string& name) { return name.empty() ? "an empty name" : std::string(); },
          ""));
}

}  // namespace orv::tools

#endif  // ORV_TOOLS_CLI_OUTPUTOPTION_H_
