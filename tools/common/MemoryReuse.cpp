#include "common/MemoryReuse.h"

#include <cstdlib>  // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orv::tools {

void keepFreedMemoryForReuse() noexcept {
#if defined(__GLIBC__)
  // A heap gives memory back only beyond 256 MiB free at its top, more than
  // any one file's parse frees; blocks below 32 MiB (glibc's largest
  // threshold) come from the heaps, so that they are reused too.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace orv::tools
