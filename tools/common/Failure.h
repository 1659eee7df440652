// How a command's failures reach the user, the same for every command:
// one message form and one mapping from errors to exit statuses.
#ifndef ORV_TOOLS_COMMON_FAILURE_H_
#define ORV_TOOLS_COMMON_FAILURE_H_

#include <functional>
#include <iosfwd>
#include <string_view>

namespace orv::tools {

/// The program's name, which begins every message of its own.
inline constexpr std::string_view kProgramName = "orv-localize";

/// Writes "orv-localize: MESSAGE" and a line end to `err`: the one form of
/// every message the tool says in its own name (not a problem found in a
/// file, which is said as "PATH:LINE: ...").
void printError(std::ostream& err, std::string_view message);

/// Runs `command` and returns the exit status it returns. An exception it
/// throws is printed with printError and ends as exit_status::kError: bad
/// use or bad input (ToolError), a failed read or write (std::system_error),
/// memory that ran out, whatever else went wrong. The one place that maps
/// errors to exit statuses.
int runReportingErrors(const std::function<int()>& command, std::ostream& err);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_FAILURE_H_
