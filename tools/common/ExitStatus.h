// The exit statuses of orv-localize, the same for every command. The
// commands' run* functions return one of them, and main passes it on.
#ifndef ORV_TOOLS_COMMON_EXITSTATUS_H_
#define ORV_TOOLS_COMMON_EXITSTATUS_H_

namespace orv::tools::exit_status {

/// Done, nothing found.
inline constexpr int kSuccess = 0;
/// The answer is "no": has found no key; check or compare found problems;
/// import skipped stale units.
inline constexpr int kNo = 1;
/// Bad use or an error, a failed write of the output included.
inline constexpr int kError = 2;

}  // namespace orv::tools::exit_status

#endif  // ORV_TOOLS_COMMON_EXITSTATUS_H_
