// Running the translation tools of the trade (gettext, the translate-toolkit,
// Python) from a test, through the shell, with their output in a log file.
#ifndef ORV_TESTS_EXTERNALTOOL_H_
#define ORV_TESTS_EXTERNALTOOL_H_

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orv::test {

/// `path` quoted for the shell (the tests' temporary paths hold no quote).
inline std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

/// Runs `command` with its output in `log`; returns its exit status.
inline int run(const std::string& command, const std::filesystem::path& log) {
  return std::system((command + " >" + quoted(log) + " 2>&1").c_str());
}

}  // namespace orv::test

#endif  // ORV_TESTS_EXTERNALTOOL_H_
