// Assertion reporting as a build with NDEBUG compiles it, whatever this
// build's type.
#ifndef NDEBUG
#define NDEBUG
#endif
// The point is to compile the unit again under other macros.
#include "../../platform/assert/Assert.cpp"  // NOLINT(bugprone-suspicious-include)
