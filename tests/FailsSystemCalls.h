// Whether a test binary may replace system calls (open, read, fsync,
// fclose, rename) with its own, which fail on request: on Linux without a
// sanitizer, whose runtimes intercept these calls themselves. Defines
// ORV_TEST_FAILS_SYSTEM_CALLS where it may.
#ifndef ORV_TESTS_FAILSSYSTEMCALLS_H_
#define ORV_TESTS_FAILSSYSTEMCALLS_H_

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORV_TEST_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define ORV_TEST_UNDER_SANITIZER 1
#endif
#endif
#if defined(__linux__) && !defined(ORV_TEST_UNDER_SANITIZER)
#define ORV_TEST_FAILS_SYSTEM_CALLS 1
#endif

#endif  // ORV_TESTS_FAILSSYSTEMCALLS_H_
