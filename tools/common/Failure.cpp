/*
 * Prints a command's exception as one message and turns it into the error status.
 */
#include "common/Failure.h"

#include "common/ExitStatus.h"

#include <exception>
#include <new>
#include <ostream>

namespace orv::tools {

void printError(std::ostream& err, std::string_view message) {
  err << kProgramName << ": " << message << '\n';
}

// bad_alloc must be caught before its base, std::exception; other thrown types pass through.
int runReportingErrors(const std::function<int()>& command, std::ostream& err) {
  try {
    return command();
  } catch (const std::bad_alloc&) {
    printError(err, "out of memory");
  } catch (const std::exception& error) {
    printError(err, error.what());
  }
  return exit_status::kError;
}

}  // namespace orv::tools
