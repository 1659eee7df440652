// Assertion reporting as a build without NDEBUG compiles it, whatever this
// build's type.
#undef NDEBUG
// The point is to compile the unit again under other macros.
#include "../../platform/assert/Assert.cpp"  // NOLINT(bugprone-suspicious-include)
