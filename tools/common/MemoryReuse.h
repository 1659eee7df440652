// How the tool's allocator treats memory it is given back.
#ifndef ORV_TOOLS_COMMON_MEMORYREUSE_H_
#define ORV_TOOLS_COMMON_MEMORYREUSE_H_

namespace orv::tools {

/// Asks the C library's allocator to keep freed memory for the next
/// allocation rather than hand it back to the system, where the allocator
/// can be told so (glibc); elsewhere does nothing. Call it before any thread
/// starts.
///
/// `check` and `compare` read thousands of files one after another on each
/// thread, and each file's parse frees what the next one needs again. By
/// default glibc returns the top of a heap once 128 KiB of it are free and
/// maps larger blocks on their own, so every file costs fresh pages, and
/// their faults queue on the process's one memory map: at 8 threads that
/// cost more than the parsing gained.
void keepFreedMemoryForReuse() noexcept;

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_MEMORYREUSE_H_
