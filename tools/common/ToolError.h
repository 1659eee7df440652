// The one kind of error a command ends with when its input or its use is
// wrong: a folder that is not there, a file that does not parse, a text a
// format cannot carry. Each room derives its own (CompareError,
// ExchangeError, EditError) so that a reader sees where it comes from;
// the command line prints every one the same way, "orv-localize: what()",
// and exits with exit_status::kError.
#ifndef ORV_TOOLS_COMMON_TOOLERROR_H_
#define ORV_TOOLS_COMMON_TOOLERROR_H_

#include <stdexcept>

namespace orv::tools {

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_TOOLERROR_H_
